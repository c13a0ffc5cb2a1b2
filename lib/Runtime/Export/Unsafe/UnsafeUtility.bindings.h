#pragma once
// Calls into the host's tracking allocator.
#include <cstdint>

namespace korro::UnsafeUtility {

void* MallocTracked(int64_t size, int32_t alignment, int32_t allocator, int32_t callstacksToSkip);
void FreeTracked(void* memory, int32_t allocator);

}  // namespace korro::UnsafeUtility
