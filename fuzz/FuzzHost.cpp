/*
 * Plays the host for the library: Resolve hands it the service functions, which work on one
 * process-wide state and log their calls there. Blocks sit between guard bytes and stay in a live
 * map until freed; handles point at version cells inside the state. A broken contract ends in
 * Fail, while aborts and configured refusals leave as C++ exceptions. InitializeLibraryOnce has to
 * run before library calls; since the services read the state afresh, the binding outlives each
 * ResetHost.
 */
#include "fuzz/FuzzHost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "korro/HostedEntry.h"

namespace korro::fuzz {

namespace {

HostState state;

void Note(Service service) { state.calls.push_back(service); }

// Lays out front guard, block, back guard. For size 10 that is 74 bytes, with the block at raw +
// 32 and the back guard at raw + 42. The caller must pass a non-negative size and register the
// block itself.
uint8_t* NewRaw(int64_t size) {
    auto* raw = new uint8_t[size_t(size) + 2 * kGuardBytes];
    std::memset(raw, kGuardByte, kGuardBytes);
    std::memset(raw + kGuardBytes, kFreshByte, size_t(size));
    std::memset(raw + kGuardBytes + size, kGuardByte, kGuardBytes);
    return raw;
}

int CellOf(const AtomicSafetyHandle* handle) {
    int index = CellIndex(*handle);
    if (index < 0) Fail("a handle service got a handle whose version cell the host never issued");
    return index;
}

[[noreturn]] void Abort(const char* typeName, const char* message) {
    Note(Service::Abort);
    // Tested first because building a std::string from null is undefined. The exception then owns
    // copies, so the texts may die with the frames it unwinds.
    if (!typeName || !message) Fail("abort with a null text");
    throw AbortRaised{typeName, message};
}

void* MallocTracked(int64_t size, int32_t alignment, int32_t label, int32_t fourth) {
    Note(Service::MallocTracked);
    if (size < 0) Fail("MallocTracked asked for a negative size");
    if (fourth != 0) Fail("MallocTracked's last argument is not 0");
    void* block = nullptr;
    // With the default cap a request of 1048576 bytes succeeds and 1048577 gives null. A null
    // result is logged below but never enters the live map.
    if (size <= state.allocationCap && !(size == 0 && state.zeroSizeGivesNull)) {
        uint8_t* raw = NewRaw(size);
        block = raw + kGuardBytes;
        state.live[block] = Block{raw, size, alignment, label};
    }
    state.allocated.push_back(block);
    return block;
}

void FreeTracked(void* memory, int32_t label) {
    Note(Service::FreeTracked);
    state.freed.push_back(memory);
    auto found = state.live.find(memory);
    if (found == state.live.end()) Fail("FreeTracked of a block the host did not hand out or already freed");
    if (found->second.label != label) Fail("FreeTracked with another label than the block was allocated with");
    // Has to come before the delete, as it reads the guards in the raw allocation.
    if (!GuardsIntact(found->second)) Fail("guard bytes around a host block were overwritten");
    delete[] found->second.raw;
    state.live.erase(found);
}

bool IsDefaultValue(AtomicSafetyHandle* handle) {
    Note(Service::IsDefaultValue);
    return handle->versionCell == nullptr && handle->version == 0;
}

bool IsExecutingJob() {
    Note(Service::IsExecutingJob);
    return state.executingJob;
}

void CreateHandle(AtomicSafetyHandle* handle) {
    Note(Service::CreateHandle);
    *handle = NewHandle();
    // NewHandle left the low three bits clear in both, so version and word can be given different
    // bits. Cell 3 starts at 24; version bits of 1 make the version 25 and leave the word alone.
    handle->version |= state.createdVersionBits;
    *handle->versionCell |= state.createdWordBits;
    state.lastCreated = *handle;
}

void GetTempMemoryHandle(AtomicSafetyHandle* handle) {
    Note(Service::GetTempMemoryHandle);
    *handle = AtomicSafetyHandle{&state.cells[0], state.cells[0] & ~7u, kTempTag};
}

void SetNestedContainer(AtomicSafetyHandle*, bool) { Fail("SetNestedContainer is never called by the library"); }

void CheckDeallocate(AtomicSafetyHandle* handle) {
    Note(Service::CheckDeallocate);
    // The call is logged before the throw, so refused calls count too.
    if (state.refuseDeallocate[CellOf(handle)]) throw HostRefused{Service::CheckDeallocate};
}

bool IsTempMemoryHandle(AtomicSafetyHandle* handle) {
    Note(Service::IsTempMemoryHandle);
    // Called for its check alone; the index is not needed.
    CellOf(handle);
    return handle->hostTag == kTempTag;
}

void Release(AtomicSafetyHandle* handle) {
    Note(Service::Release);
    // Moving the word invalidates every copy of the handle.
    state.cells[CellOf(handle)] += 8;
}

void CheckRead(AtomicSafetyHandle* handle) {
    Note(Service::CheckRead);
    if (state.refuseChecks[CellOf(handle)]) throw HostRefused{Service::CheckRead};
}

void CheckWrite(AtomicSafetyHandle* handle) {
    Note(Service::CheckWrite);
    if (state.refuseChecks[CellOf(handle)]) throw HostRefused{Service::CheckWrite};
}

void* Resolve(const char* name) {
    // Each service by its enumerator's name, checked against the table's signature.
    static void* const services[] = {
        nullptr,
#define KORRO_SERVICE(number, service, hostFunction, name, Returns, parameters, ...) \
    reinterpret_cast<void*>(static_cast<Returns(*) parameters>(&service)),
#include "korro/Services.def"
#undef KORRO_SERVICE
    };
    // Slot 0 is a null filler, so a service's number is its index and the loop runs from 1 through
    // kServiceCount.
    for (int service = 1; service <= kServiceCount; ++service)
        if (std::strcmp(name, kServiceNames[service]) == 0) return services[service];
    Fail(std::string("the library asked for an unknown service: ") + name);
}

}  // namespace

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "\n*** entries fuzz check failed: %s\n", what.c_str());
    std::abort();
}

HostState& Host() { return state; }

// The map holds raw pointers, so the blocks must be deleted before the state is destroyed.
// Rebuilding in place keeps the cells' addresses, but handles and blocks from the previous run
// must not be used again.
void ResetHost() {
    for (auto& [address, block] : state.live) delete[] block.raw;
    state.~HostState();
    new (&state) HostState();
    state.cells[0] = 8;
}

void InitializeLibraryOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    ResetHost();
    korro_Initialize(&Resolve);
}

// Cells are handed out from 1 to 63, so a run gets at most 63 handles. The index shifted by three
// gives each cell its own starting version: cell 5 starts at 40.
AtomicSafetyHandle NewHandle(int32_t hostTag) {
    if (state.nextCell >= kCellCount) Fail("the fuzz host ran out of version cells");
    int index = state.nextCell++;
    state.cells[index] = uint32_t(index) << 3;
    return AtomicSafetyHandle{&state.cells[index], state.cells[index], hostTag};
}

int CellIndex(const AtomicSafetyHandle& handle) {
    ptrdiff_t index = handle.versionCell - state.cells;
    return index >= 0 && index < kCellCount ? int(index) : -1;
}

// Skips the cap and the call log, yet registers the block, so FreeTracked accepts it under the
// same label and ResetHost reclaims it.
void* HostAllocate(int64_t size, int32_t label) {
    uint8_t* raw = NewRaw(size);
    void* block = raw + kGuardBytes;
    state.live[block] = Block{raw, size, 4, label};
    return block;
}

bool GuardsIntact(const Block& block) {
    for (size_t i = 0; i < kGuardBytes; ++i)
        if (block.raw[i] != kGuardByte || block.raw[kGuardBytes + block.size + i] != kGuardByte) return false;
    return true;
}

int CountCalls(Service service) {
    int count = 0;
    for (Service call : state.calls) count += call == service;
    return count;
}

}  // namespace korro::fuzz
