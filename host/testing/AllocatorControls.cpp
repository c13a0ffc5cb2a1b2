#include "host/testing/AllocatorControls.h"

#include <atomic>
#include <cstring>

#include "host/testing/RecordedServices.h"
#include "host/testing/Recorder.h"

namespace host {

namespace {

constexpr int64_t kFillLimit = int64_t(16) << 20;
std::atomic<int> failingAllocations{0};

bool TakeForcedFailure() {
    int left = failingAllocations.load();
    while (left > 0)
        if (failingAllocations.compare_exchange_weak(left, left - 1)) return true;
    return false;
}

}  // namespace

namespace recorded {

void* MallocTracked(int64_t size, int32_t alignment, int32_t label, int32_t fourth) {
    void* block = size >= 0 && TakeForcedFailure() ? nullptr : host::MallocTracked(size, alignment, label, fourth);
    if (block && size <= kFillLimit) std::memset(block, kFreshBlockFill, size_t(size > 0 ? size : 1));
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
    host::FreeTracked(block, label);
}

}  // namespace recorded

void FailNextAllocations(int count) { failingAllocations = count; }

uint64_t AllocationMark() { return NextBlockSerial(); }

std::vector<LiveBlock> LiveBlocksSince(uint64_t mark) {
    std::vector<LiveBlock> blocks;
    for (const LiveBlock& block : LiveBlocks())
        if (block.serial >= mark) blocks.push_back(block);
    return blocks;
}

void ReleaseLiveBlocksSince(uint64_t mark) {
    for (const LiveBlock& block : LiveBlocksSince(mark)) FreeIfLive(block.address, block.serial);
}

void ResetAllocator() {
    failingAllocations = 0;
    SetAllocationLimit(kDefaultAllocationLimit);
    ClearAllocatorErrors();
}

}  // namespace host
