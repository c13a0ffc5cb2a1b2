#include "host/Allocator.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include <sys/mman.h>

namespace host {

namespace {

std::mutex allocatorMutex;
std::unordered_map<void*, LiveBlock> liveBlocks;
std::unordered_set<void*> freedAddresses;  // for telling double frees from unknown blocks
std::vector<AllocatorError> errors;
// Starts at 1 so that SerialOf can return 0 for a block that is not live.
uint64_t nextSerial = 1;
std::atomic<int64_t> allocationLimit{kDefaultAllocationLimit};

// The C library maps blocks of 32 MiB and more afresh for every allocation, where smaller
// ones come back warm from its heap: such a block starts on a huge page and asks for huge
// pages, or a new large image takes a page fault every 4 KiB, a large part of the merge that
// fills it. Smaller blocks keep the plain alignment, which lets the heap hand them back.
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kFreshlyMappedBlock = size_t(32) << 20;

// Doubling keeps the result a power of two and, from this start, a multiple of the pointer size,
// as posix_memalign requires. With a start of 16, a request for 24 gives 32; zero or negative
// requests keep the start.
size_t EffectiveAlignment(int32_t alignment, size_t bytes) {
    size_t effective = bytes >= kFreshlyMappedBlock ? kHugePage : alignof(std::max_align_t);
    while (effective < size_t(alignment > 0 ? alignment : 1)) effective <<= 1;
    return effective;
}

// Advice only: where the system has no huge pages the block keeps small ones.
void AskForHugePages(void* block, size_t bytes) {
    // Rounds the length down to whole 2 MiB pages: of 33 MiB, the first 32 are advised. The result
    // is ignored, since a refusal leaves the block usable.
    if (bytes >= kFreshlyMappedBlock) madvise(block, bytes & ~(kHugePage - 1), MADV_HUGEPAGE);
}

void* Allocate(int64_t size, int32_t alignment, int32_t label, bool viaService) {
    if (size < 0) {
        std::lock_guard lock(allocatorMutex);
        errors.push_back({AllocatorErrorKind::NegativeSize, nullptr, label, 0, size});
        return nullptr;
    }
    // The limit binds only requests through the service; a host-side block of the same size is
    // still tried. Unlike a negative size, this refusal and a failed posix_memalign return null
    // without an error entry.
    if (viaService && size > allocationLimit.load(std::memory_order_relaxed)) return nullptr;
    void* block = nullptr;
    // Zero-size requests still get a distinct block, as a host allocator would give.
    size_t bytes = size > 0 ? size_t(size) : 1;
    if (posix_memalign(&block, EffectiveAlignment(alignment, bytes), bytes) != 0) return nullptr;
    AskForHugePages(block, bytes);
    std::lock_guard lock(allocatorMutex);
    liveBlocks[block] = LiveBlock{block, size, alignment, label, nextSerial++, viaService};
    freedAddresses.erase(block);
    return block;
}

// Takes the block out of the books and frees it; the lock is held on entry.
void Drop(std::unique_lock<std::mutex>& lock, std::unordered_map<void*, LiveBlock>::iterator live) {
    void* block = live->first;
    // The books change before the memory is freed: once free has run, another thread may get the
    // same address and enter it, and a later erase would remove that new entry.
    liveBlocks.erase(live);
    freedAddresses.insert(block);
    lock.unlock();
    std::free(block);
}

}  // namespace

void* MallocTracked(int64_t size, int32_t alignment, int32_t label, int32_t) { return Allocate(size, alignment, label, true); }

void FreeTracked(void* block, int32_t label) {
    std::unique_lock lock(allocatorMutex);
    auto live = liveBlocks.find(block);
    if (live == liveBlocks.end()) {
        bool twice = freedAddresses.count(block) != 0;
        errors.push_back({twice ? AllocatorErrorKind::DoubleFree : AllocatorErrorKind::UnknownBlock, block, label});
        return;
    }
    if (live->second.label != label) errors.push_back({AllocatorErrorKind::LabelMismatch, block, label, live->second.label});
    Drop(lock, live);
}

void* AllocateHostBlock(int64_t size, int32_t alignment, int32_t label) { return Allocate(size, alignment, label, false); }

// The serial guards against a reused address: if serial 5 was freed and the address came back as
// serial 9, asking for 5 returns false and leaves the new block alone.
bool FreeIfLive(void* block, uint64_t serial) {
    std::unique_lock lock(allocatorMutex);
    auto live = liveBlocks.find(block);
    if (live == liveBlocks.end() || live->second.serial != serial) return false;
    Drop(lock, live);
    return true;
}

// Frees only blocks from MallocTracked that are strictly newer than the given serial; host-side
// and older blocks survive.
bool FreeServiceBlockIfNewer(void* block, uint64_t serial) {
    std::unique_lock lock(allocatorMutex);
    auto live = liveBlocks.find(block);
    if (live == liveBlocks.end() || !live->second.viaService || live->second.serial <= serial) return false;
    Drop(lock, live);
    return true;
}

uint64_t SerialOf(void* block) {
    std::lock_guard lock(allocatorMutex);
    auto live = liveBlocks.find(block);
    return live == liveBlocks.end() ? 0 : live->second.serial;
}

void RelabelBlock(void* block, uint64_t serial, int32_t label) {
    std::lock_guard lock(allocatorMutex);
    auto live = liveBlocks.find(block);
    if (live != liveBlocks.end() && live->second.serial == serial) live->second.label = label;
}

uint64_t NextBlockSerial() {
    std::lock_guard lock(allocatorMutex);
    return nextSerial;
}

std::vector<LiveBlock> LiveBlocks() {
    std::vector<LiveBlock> blocks;
    {
        std::lock_guard lock(allocatorMutex);
        blocks.reserve(liveBlocks.size());
        for (const auto& [address, block] : liveBlocks) blocks.push_back(block);
    }
    // The map has no useful order; sorting by serial gives allocation order, and it works on the
    // copy after the lock is released.
    std::sort(blocks.begin(), blocks.end(), [](const LiveBlock& a, const LiveBlock& b) { return a.serial < b.serial; });
    return blocks;
}

std::vector<AllocatorError> AllocatorErrors() {
    std::lock_guard lock(allocatorMutex);
    return errors;
}

void ClearAllocatorErrors() {
    std::lock_guard lock(allocatorMutex);
    errors.clear();
}

std::string Describe(const LiveBlock& block) {
    std::ostringstream out;
    out << "block " << block.address << " of " << block.size << " bytes, align " << block.alignment << ", label " << block.label
        << ", serial " << block.serial << (block.viaService ? ", from MallocTracked" : ", host-side");
    return out.str();
}

std::string Describe(const std::vector<LiveBlock>& blocks) {
    std::string text;
    for (const LiveBlock& block : blocks) text += "  " + Describe(block) + "\n";
    return text;
}

std::string Describe(const AllocatorError& error) {
    std::ostringstream out;
    switch (error.kind) {
        case AllocatorErrorKind::DoubleFree: out << "double free of " << error.address; break;
        case AllocatorErrorKind::UnknownBlock: out << "free of unknown block " << error.address; break;
        case AllocatorErrorKind::LabelMismatch:
            out << "free of " << error.address << " with label " << error.label << ", allocated with label " << error.blockLabel;
            return out.str();
        case AllocatorErrorKind::NegativeSize: out << "allocation of negative size " << error.size; break;
    }
    out << " (label " << error.label << ")";
    return out.str();
}

std::string Describe(const std::vector<AllocatorError>& list) {
    std::string text;
    for (const AllocatorError& error : list) text += "  " + Describe(error) + "\n";
    return text;
}

// Affects later requests only. Relaxed order is enough because no other data is published through
// this value.
void SetAllocationLimit(int64_t bytes) { allocationLimit.store(bytes, std::memory_order_relaxed); }
int64_t AllocationLimit() { return allocationLimit.load(std::memory_order_relaxed); }

}  // namespace host
