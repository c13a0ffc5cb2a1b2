#include "host/Allocator.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

#include "host/Recorder.h"

namespace host {

namespace {

constexpr int64_t kDefaultAllocationLimit = int64_t(2) << 30;
constexpr int64_t kFillLimit = int64_t(16) << 20;

std::mutex allocatorMutex;
std::unordered_map<void*, LiveBlock> liveBlocks;
std::unordered_set<void*> freedAddresses;  // for telling double frees from unknown blocks
std::vector<AllocatorError> errors;
uint64_t nextSerial = 1;
int failingAllocations = 0;
int64_t allocationLimit = kDefaultAllocationLimit;

size_t EffectiveAlignment(int32_t alignment) {
    size_t effective = alignof(std::max_align_t);
    while (effective < size_t(alignment > 0 ? alignment : 1)) effective <<= 1;
    return effective;
}

void* Allocate(int64_t size, int32_t alignment, int32_t label, bool viaService) {
    {
        std::lock_guard lock(allocatorMutex);
        if (size < 0) {
            errors.push_back({AllocatorErrorKind::NegativeSize, nullptr, label, 0, size});
            return nullptr;
        }
        if (viaService && failingAllocations > 0) {
            --failingAllocations;
            return nullptr;
        }
        if (viaService && size > allocationLimit) return nullptr;
    }
    void* block = nullptr;
    // Zero-size requests still get a distinct block, as a host allocator would give.
    size_t bytes = size > 0 ? size_t(size) : 1;
    if (posix_memalign(&block, EffectiveAlignment(alignment), bytes) != 0) return nullptr;
    if (size <= kFillLimit) std::memset(block, kFreshBlockFill, bytes);
    std::lock_guard lock(allocatorMutex);
    liveBlocks[block] = LiveBlock{block, size, alignment, label, nextSerial++, viaService};
    freedAddresses.erase(block);
    return block;
}

}  // namespace

void* MallocTracked(int64_t size, int32_t alignment, int32_t label, int32_t fourth) {
    void* block = Allocate(size, alignment, label, true);
    ServiceCall call;
    call.service = Service::MallocTracked;
    call.address = block;
    call.size = size;
    call.alignment = alignment;
    call.label = label;
    call.fourth = fourth;
    Record(std::move(call));
    return block;
}

void FreeTracked(void* block, int32_t label) {
    ServiceCall call;
    call.service = Service::FreeTracked;
    call.address = block;
    call.label = label;
    Record(std::move(call));

    std::unique_lock lock(allocatorMutex);
    auto live = liveBlocks.find(block);
    if (live == liveBlocks.end()) {
        bool twice = freedAddresses.count(block) != 0;
        errors.push_back({twice ? AllocatorErrorKind::DoubleFree : AllocatorErrorKind::UnknownBlock, block, label});
        return;
    }
    if (live->second.label != label)
        errors.push_back({AllocatorErrorKind::LabelMismatch, block, label, live->second.label});
    liveBlocks.erase(live);
    freedAddresses.insert(block);
    lock.unlock();
    std::free(block);
}

void* AllocateUnrecorded(int64_t size, int32_t alignment, int32_t label) {
    return Allocate(size, alignment, label, false);
}

bool FreeIfLive(void* block, uint64_t serial) {
    std::unique_lock lock(allocatorMutex);
    auto live = liveBlocks.find(block);
    if (live == liveBlocks.end() || live->second.serial != serial) return false;
    liveBlocks.erase(live);
    freedAddresses.insert(block);
    lock.unlock();
    std::free(block);
    return true;
}

bool FreeServiceBlockIfNewer(void* block, uint64_t serial) {
    std::unique_lock lock(allocatorMutex);
    auto live = liveBlocks.find(block);
    if (live == liveBlocks.end() || !live->second.viaService || live->second.serial <= serial) return false;
    liveBlocks.erase(live);
    freedAddresses.insert(block);
    lock.unlock();
    std::free(block);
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

std::vector<LiveBlock> LiveBlocks() { return LiveBlocksSince(0); }

uint64_t AllocationMark() {
    std::lock_guard lock(allocatorMutex);
    return nextSerial;
}

std::vector<LiveBlock> LiveBlocksSince(uint64_t mark) {
    std::lock_guard lock(allocatorMutex);
    std::vector<LiveBlock> blocks;
    for (const auto& [address, block] : liveBlocks)
        if (block.serial >= mark) blocks.push_back(block);
    std::sort(blocks.begin(), blocks.end(), [](const LiveBlock& a, const LiveBlock& b) { return a.serial < b.serial; });
    return blocks;
}

void ReleaseLiveBlocksSince(uint64_t mark) {
    for (const LiveBlock& block : LiveBlocksSince(mark)) FreeIfLive(block.address, block.serial);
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
    out << "block " << block.address << " of " << block.size << " bytes, align " << block.alignment << ", label "
        << block.label << ", serial " << block.serial << (block.viaService ? ", from MallocTracked" : ", host-side");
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
            out << "free of " << error.address << " with label " << error.label << ", allocated with label "
                << error.blockLabel;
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

void FailNextAllocations(int count) {
    std::lock_guard lock(allocatorMutex);
    failingAllocations = count;
}

void SetAllocationLimit(int64_t bytes) {
    std::lock_guard lock(allocatorMutex);
    allocationLimit = bytes;
}

void ResetAllocator() {
    std::lock_guard lock(allocatorMutex);
    failingAllocations = 0;
    allocationLimit = kDefaultAllocationLimit;
    errors.clear();
}

}  // namespace host
