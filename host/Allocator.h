#pragma once
// The allocator behind MallocTracked and FreeTracked: honours alignment, keeps size and
// label per live block, and notes double frees, frees of unknown blocks, frees under
// another label and negative sizes (kept in a list, never fatal). Thread-safe.
#include <cstdint>
#include <string>
#include <vector>

#include "host/Services.h"

namespace host {

struct LiveBlock {
    void* address = nullptr;
    int64_t size = 0;
    int32_t alignment = 0;
    int32_t label = 0;
    uint64_t serial = 0;      // increases with every allocation, from 1
    bool viaService = false;  // allocated by the library through MallocTracked
};

enum class AllocatorErrorKind { DoubleFree, UnknownBlock, LabelMismatch, NegativeSize };

struct AllocatorError {
    AllocatorErrorKind kind{};
    void* address = nullptr;
    int32_t label = 0;       // the label passed to FreeTracked (or MallocTracked)
    int32_t blockLabel = 0;  // LabelMismatch: the label the block was allocated with
    int64_t size = 0;        // NegativeSize
};

// The services MallocTracked and FreeTracked are declared in Services.h. MallocTracked
// answers null for a negative size, above the allocation limit, or when the system has no
// memory.

// Host-side allocation the library did not ask for (memory the host hands to the library,
// e.g. HostArray buffers); freed with FreeTracked or FreeIfLive. No limit applies.
void* AllocateHostBlock(int64_t size, int32_t alignment, int32_t label);
// Frees the block only if the live block at this address is the one with this serial
// (the library may have freed it already and the address may have been reused).
bool FreeIfLive(void* block, uint64_t serial);
uint64_t SerialOf(void* block);  // 0 when not live
// Frees the block if it is live, came from MallocTracked and is younger than the serial:
// an array the library created and put into a host record.
bool FreeServiceBlockIfNewer(void* block, uint64_t serial);
// Changes the label a live block is tracked under (the label its free must name).
void RelabelBlock(void* block, uint64_t serial, int32_t label);
// The serial the next allocation will get.
uint64_t NextBlockSerial();

// Every live block, oldest first.
std::vector<LiveBlock> LiveBlocks();
std::vector<AllocatorError> AllocatorErrors();
void ClearAllocatorErrors();

std::string Describe(const LiveBlock& block);
std::string Describe(const std::vector<LiveBlock>& blocks);
std::string Describe(const AllocatorError& error);
std::string Describe(const std::vector<AllocatorError>& errors);

// MallocTracked answers null for requests above this many bytes, so that a huge request
// fails like a host out of memory instead of exhausting the machine.
inline constexpr int64_t kDefaultAllocationLimit = int64_t(2) << 30;
void SetAllocationLimit(int64_t bytes);
int64_t AllocationLimit();

}  // namespace host
