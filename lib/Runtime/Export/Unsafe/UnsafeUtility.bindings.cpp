/*
 * Passes tracked allocation and release straight to the host; a null block is returned as it is,
 * and CreateNativeArray refuses it for non-zero lengths.
 */
#include "Runtime/Export/Unsafe/UnsafeUtility.bindings.h"

#include "entry/ServiceSlots.h"

namespace korro::UnsafeUtility {

void* MallocTracked(int64_t size, int32_t alignment, int32_t allocator, int32_t callstacksToSkip) {
    return ServiceFunction<Service::MallocTracked>()(size, alignment, allocator, callstacksToSkip);
}

void FreeTracked(void* memory, int32_t allocator) { ServiceFunction<Service::FreeTracked>()(memory, allocator); }

}  // namespace korro::UnsafeUtility
