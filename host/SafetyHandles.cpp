/*
 * Issues handles that each point at a version word owned here, and judges access by comparing the
 * handle's version with that word. Tests change the word to withdraw or restore access, and the
 * check services throw when the comparison fails. The mutex covers issuing only; the words
 * themselves are read and written atomically.
 */
#include "host/SafetyHandles.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>

#include "host/Exceptions.h"

namespace host {

namespace {

std::mutex handleMutex;
// A deque never moves its elements, so issued cells stay valid; they are never reused.
std::deque<uint32_t> versionWords;
// Steps of 8 keep the three low bits of every issued version clear, free for the access bits in
// the word.
uint32_t nextVersion = 8;
int32_t nextHostTag = 1;

// Needs a handle with a word: versionCell is dereferenced without a test.
std::atomic_ref<uint32_t> Word(const AtomicSafetyHandle& handle) { return std::atomic_ref<uint32_t>(*handle.versionCell); }

// The caller holds handleMutex. It is not recursive, so code already under the lock must call this
// and not IssueHandle.
AtomicSafetyHandle IssueLocked() {
    versionWords.push_back(nextVersion);
    AtomicSafetyHandle handle{&versionWords.back(), nextVersion, nextHostTag};
    nextVersion += 8;
    ++nextHostTag;
    return handle;
}

// The first request issues the handle, again under the caller's lock, and uses up a version and a
// tag. If it comes before any other, it takes version 8 and the next handle gets version 16 and
// tag 2.
const AtomicSafetyHandle& TempHandleLocked() {
    static const AtomicSafetyHandle temp = [] {
        AtomicSafetyHandle issued = IssueLocked();
        issued.hostTag = kTempMemoryHostTag;
        return issued;
    }();
    return temp;
}

// The mask applies to the word only, so the handle's version must have its low bits clear to pass.
// With version 8, DenyRead makes the word 9: the read test keeps bit 0 and compares 8 with 9,
// while the write test clears it and passes.
bool Passes(const AtomicSafetyHandle* handle, uint32_t mask) {
    return handle && handle->versionCell && handle->version == (Word(*handle).load() & mask);
}

}  // namespace

AtomicSafetyHandle IssueHandle() {
    std::lock_guard lock(handleMutex);
    return IssueLocked();
}

AtomicSafetyHandle TempMemoryHandle() {
    std::lock_guard lock(handleMutex);
    return TempHandleLocked();
}

void DenyRead(const AtomicSafetyHandle& handle) { SetWordBits(handle, kDenyReadBit); }
void DenyWrite(const AtomicSafetyHandle& handle) { SetWordBits(handle, kDenyWriteBit); }
void SetNeutralBit(const AtomicSafetyHandle& handle) { SetWordBits(handle, kNeutralBit); }
// An atomic or, so bits set by two threads at once are both kept.
void SetWordBits(const AtomicSafetyHandle& handle, uint32_t bits) { Word(handle).fetch_or(bits); }
void Grant(const AtomicSafetyHandle& handle) { Word(handle).store(handle.version); }
// Computed from the handle and not from the word, so repeating it changes nothing: version 8 gives
// word 16 each time.
void Invalidate(const AtomicSafetyHandle& handle) { Word(handle).store((handle.version & ~7u) + 8); }
uint32_t VersionWord(const AtomicSafetyHandle& handle) { return Word(handle).load(); }
void SetVersionWord(const AtomicSafetyHandle& handle, uint32_t word) { Word(handle).store(word); }

bool ReadAllowed(const AtomicSafetyHandle* handle) { return Passes(handle, korro::kReadTestMask); }
bool WriteAllowed(const AtomicSafetyHandle* handle) { return Passes(handle, korro::kWriteTestMask); }
bool DeallocateAllowed(const AtomicSafetyHandle* handle) { return Passes(handle, korro::kValidityTestMask); }

void RefuseCheck(korro::Service check, const AtomicSafetyHandle* handle) {
    const char* text = "The host refuses access to the container.";
    switch (check) {
        case korro::Service::CheckRead:
            text = "The host refuses read access to the container (its safety handle forbids reading).";
            break;
        case korro::Service::CheckWrite:
            text = "The host refuses write access to the container (its safety handle forbids writing).";
            break;
        case korro::Service::CheckDeallocate:
            text = "The host refuses to deallocate the container (its safety handle forbids it).";
            break;
        default: break;
    }
    // A null handle is reported as an empty one, so the exception can be built for it too.
    throw HostSafetyException(check, handle ? *handle : AtomicSafetyHandle{}, text);
}

bool IsDefaultValue(AtomicSafetyHandle* handle) {
    static const AtomicSafetyHandle zero{};
    return std::memcmp(handle, &zero, sizeof zero) == 0;
}

void CreateInjected(AtomicSafetyHandle* handle) { *handle = IssueHandle(); }

void GetTempMemoryHandleInjected(AtomicSafetyHandle* handle) { *handle = TempMemoryHandle(); }

void SetNestedContainerInjected(AtomicSafetyHandle*, bool) {}

void CheckDeallocateAndThrowInjected(AtomicSafetyHandle* handle) {
    if (!DeallocateAllowed(handle)) RefuseCheck(korro::Service::CheckDeallocate, handle);
}

bool IsTempMemoryHandleInjected(AtomicSafetyHandle* handle) {
    std::lock_guard lock(handleMutex);
    // Compares the word's address, so a copy counts as temporary whatever its version or tag says.
    return handle->versionCell == TempHandleLocked().versionCell;
}

// A handle without a word is left alone. TempMemoryHandle takes handleMutex itself, so this must
// not run with the lock held.
void ReleaseInjected(AtomicSafetyHandle* handle) {
    // The shared temporary-memory handle outlives every release of it.
    if (handle->versionCell && handle->versionCell != TempMemoryHandle().versionCell) Invalidate(*handle);
}

void CheckReadAndThrowNoEarlyOutInjected(AtomicSafetyHandle* handle) {
    if (!ReadAllowed(handle)) RefuseCheck(korro::Service::CheckRead, handle);
}

void CheckWriteAndThrowNoEarlyOutInjected(AtomicSafetyHandle* handle) {
    if (!WriteAllowed(handle)) RefuseCheck(korro::Service::CheckWrite, handle);
}

}  // namespace host
