#pragma once
// The tracking allocator behind MallocTracked and FreeTracked: honours alignment, keeps
// size and label per block, and reports leaks, double frees and frees of unknown blocks
// (recorded, never fatal). Thread-safe.
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct LiveBlock {
    void* address = nullptr;
    int64_t size = 0;
    int32_t alignment = 0;
    int32_t label = 0;
    uint64_t serial = 0;  // increases with every allocation; see AllocationMark()
    bool viaService = false;  // allocated by the library through MallocTracked
};

enum class AllocatorErrorKind { DoubleFree, UnknownBlock, LabelMismatch, NegativeSize };

struct AllocatorError {
    AllocatorErrorKind kind{};
    void* address = nullptr;
    int32_t label = 0;        // the label passed to FreeTracked (or MallocTracked)
    int32_t blockLabel = 0;   // LabelMismatch: the label the block was allocated with
    int64_t size = 0;         // NegativeSize
};

// The services as the resolver hands them out.
void* MallocTracked(int64_t size, int32_t alignment, int32_t label, int32_t fourth);
void FreeTracked(void* block, int32_t label);

// Host-side allocation and release that the call recorder does not see (for memory the
// host hands to the library, e.g. HostArray buffers).
void* AllocateUnrecorded(int64_t size, int32_t alignment, int32_t label);
// Frees the block only if the live block at this address is the one with this serial
// (the library may have freed it already and the address may have been reused).
bool FreeIfLive(void* block, uint64_t serial);
uint64_t SerialOf(void* block);  // 0 when not live
// Frees the block if it is live, came from MallocTracked and is younger than the serial:
// an array the library created and put into a host record.
bool FreeServiceBlockIfNewer(void* block, uint64_t serial);
// Changes the label a live block is tracked under (the label its free must name).
void RelabelBlock(void* block, uint64_t serial, int32_t label);

std::vector<LiveBlock> LiveBlocks();
// Serial of the next allocation: blocks with serial >= mark were allocated after it.
uint64_t AllocationMark();
std::vector<LiveBlock> LiveBlocksSince(uint64_t mark);
// Frees every live block allocated since the mark, e.g. blocks a refused call abandoned.
void ReleaseLiveBlocksSince(uint64_t mark);

std::vector<AllocatorError> AllocatorErrors();
void ClearAllocatorErrors();

std::string Describe(const LiveBlock& block);
std::string Describe(const std::vector<LiveBlock>& blocks);
std::string Describe(const AllocatorError& error);
std::string Describe(const std::vector<AllocatorError>& errors);

// The next count calls of MallocTracked return null (recorded as usual).
void FailNextAllocations(int count);
// MallocTracked returns null for requests above this many bytes (default 2 GiB), so that a
// huge request fails like a host out of memory instead of exhausting the machine.
void SetAllocationLimit(int64_t bytes);
// Uncleared blocks up to 16 MiB are filled with this byte, so missing clearing shows.
inline constexpr unsigned char kFreshBlockFill = 0xA5;

// Restores the defaults above and clears the error list; live blocks stay.
void ResetAllocator();

}  // namespace host
