#pragma once
// The testing host's controls on the allocator: forced failures, fresh blocks filled so that missing
// clearing shows, and marks for the blocks a test left behind.
#include <cstdint>
#include <vector>

#include "host/Allocator.h"

namespace host {

// The next count calls of MallocTracked return null (recorded as usual).
void FailNextAllocations(int count);
// Blocks the library gets through MallocTracked, up to 16 MiB, are filled with this byte.
inline constexpr unsigned char kFreshBlockFill = 0xA5;

// Serial of the next allocation: blocks with serial >= mark were allocated after it.
uint64_t AllocationMark();
std::vector<LiveBlock> LiveBlocksSince(uint64_t mark);
// Frees every live block allocated since the mark, e.g. blocks a refused call abandoned.
void ReleaseLiveBlocksSince(uint64_t mark);

// No forced failures, the default allocation limit, the error list cleared; live blocks stay.
void ResetAllocator();

}  // namespace host
