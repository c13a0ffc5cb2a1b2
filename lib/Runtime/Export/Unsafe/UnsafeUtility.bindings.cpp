/*
 * Forwards allocation and release to the host by fetching each service's function pointer and
 * calling it with the arguments unchanged.
 */
#include "Runtime/Export/Unsafe/UnsafeUtility.bindings.h"

#include "entry/ServiceSlots.h"

namespace korro::UnsafeUtility {

void* MallocTracked(int64_t size, int32_t alignment, int32_t allocator, int32_t callstacksToSkip) {
    using MallocFn = void* (*)(int64_t, int32_t, int32_t, int32_t);
    // The host's answer, null included, is returned unchecked.
    return ServiceFunction<MallocFn>(Service::MallocTracked)(size, alignment, allocator, callstacksToSkip);
}

void FreeTracked(void* memory, int32_t allocator) {
    using FreeFn = void (*)(void*, int32_t);
    ServiceFunction<FreeFn>(Service::FreeTracked)(memory, allocator);
}

}  // namespace korro::UnsafeUtility
