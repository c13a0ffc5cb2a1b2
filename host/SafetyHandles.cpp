#include "host/SafetyHandles.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>

#include "host/Exceptions.h"
#include "host/Recorder.h"

namespace host {

namespace {

std::mutex handleMutex;
// A deque never moves its elements, so issued cells stay valid; they are never reused.
std::deque<uint32_t> versionWords;
uint32_t nextVersion = 8;
int32_t nextHostTag = 1;
std::set<const uint32_t*> tempMemoryCells;
std::atomic<CheckAnswer> readAnswer{CheckAnswer::Judge};
std::atomic<CheckAnswer> writeAnswer{CheckAnswer::Judge};
std::atomic<CheckAnswer> deallocateAnswer{CheckAnswer::Allow};

std::atomic_ref<uint32_t> Word(const AtomicSafetyHandle& handle) { return std::atomic_ref<uint32_t>(*handle.versionCell); }

AtomicSafetyHandle IssueLocked() {
    versionWords.push_back(nextVersion);
    AtomicSafetyHandle handle{&versionWords.back(), nextVersion, nextHostTag};
    nextVersion += 8;
    ++nextHostTag;
    return handle;
}

const AtomicSafetyHandle& TempHandleLocked() {
    static const AtomicSafetyHandle temp = [] {
        AtomicSafetyHandle issued = IssueLocked();
        issued.hostTag = kTempMemoryHostTag;
        return issued;
    }();
    return temp;
}

bool Passes(const AtomicSafetyHandle& handle, uint32_t mask) {
    return handle.versionCell && handle.version == (Word(handle).load() & mask);
}

ServiceCall HandleCall(Service service, const AtomicSafetyHandle* handle) {
    ServiceCall call;
    call.service = service;
    call.address = handle;
    if (handle) call.handle = *handle;
    return call;
}

void Check(Service service, AtomicSafetyHandle* handle, CheckAnswer answer, uint32_t mask, const char* refusal) {
    ServiceCall call = HandleCall(service, handle);
    bool allow = answer == CheckAnswer::Allow || (answer == CheckAnswer::Judge && handle && Passes(*handle, mask));
    call.refused = !allow;
    Record(std::move(call));
    if (!allow) throw HostSafetyException(service, handle ? *handle : AtomicSafetyHandle{}, refusal);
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
void SetWordBits(const AtomicSafetyHandle& handle, uint32_t bits) { Word(handle).fetch_or(bits); }
void Grant(const AtomicSafetyHandle& handle) { Word(handle).store(handle.version); }
void Invalidate(const AtomicSafetyHandle& handle) { Word(handle).store((handle.version & ~7u) + 8); }
uint32_t VersionWord(const AtomicSafetyHandle& handle) { return Word(handle).load(); }
void SetVersionWord(const AtomicSafetyHandle& handle, uint32_t word) { Word(handle).store(word); }

void MarkAsTempMemory(const AtomicSafetyHandle& handle) {
    std::lock_guard lock(handleMutex);
    tempMemoryCells.insert(handle.versionCell);
}

void SetReadCheckAnswer(CheckAnswer answer) { readAnswer = answer; }
void SetWriteCheckAnswer(CheckAnswer answer) { writeAnswer = answer; }
void SetDeallocateCheckAnswer(CheckAnswer answer) { deallocateAnswer = answer; }

bool IsDefaultValue(AtomicSafetyHandle* handle) {
    static const AtomicSafetyHandle zero{};
    ServiceCall call = HandleCall(Service::IsDefaultValue, handle);
    call.answer = std::memcmp(handle, &zero, sizeof zero) == 0;
    bool answer = call.answer;
    Record(std::move(call));
    return answer;
}

void CreateInjected(AtomicSafetyHandle* handle) {
    *handle = IssueHandle();
    Record(HandleCall(Service::CreateHandle, handle));
}

void GetTempMemoryHandleInjected(AtomicSafetyHandle* handle) {
    *handle = TempMemoryHandle();
    Record(HandleCall(Service::GetTempMemoryHandle, handle));
}

void SetNestedContainerInjected(AtomicSafetyHandle* handle, bool) {
    Record(HandleCall(Service::SetNestedContainer, handle));
}

void CheckDeallocateAndThrowInjected(AtomicSafetyHandle* handle) {
    Check(Service::CheckDeallocate, handle, deallocateAnswer, ~7u,
          "The host refuses to deallocate the container (its safety handle forbids it).");
}

bool IsTempMemoryHandleInjected(AtomicSafetyHandle* handle) {
    ServiceCall call = HandleCall(Service::IsTempMemoryHandle, handle);
    {
        std::lock_guard lock(handleMutex);
        call.answer = handle->versionCell == TempHandleLocked().versionCell ||
                      tempMemoryCells.count(handle->versionCell) != 0;
    }
    bool answer = call.answer;
    Record(std::move(call));
    return answer;
}

void ReleaseInjected(AtomicSafetyHandle* handle) {
    Record(HandleCall(Service::Release, handle));
    // The shared temporary-memory handle outlives every release of it.
    if (handle->versionCell && handle->versionCell != TempMemoryHandle().versionCell) Invalidate(*handle);
}

void CheckReadAndThrowNoEarlyOutInjected(AtomicSafetyHandle* handle) {
    Check(Service::CheckRead, handle, readAnswer, korro::kReadTestMask,
          "The host refuses read access to the container (its safety handle forbids reading).");
}

void CheckWriteAndThrowNoEarlyOutInjected(AtomicSafetyHandle* handle) {
    Check(Service::CheckWrite, handle, writeAnswer, korro::kWriteTestMask,
          "The host refuses write access to the container (its safety handle forbids writing).");
}

void ResetSafetyHandles() {
    std::lock_guard lock(handleMutex);
    tempMemoryCells.clear();
    readAnswer = CheckAnswer::Judge;
    writeAnswer = CheckAnswer::Judge;
    deallocateAnswer = CheckAnswer::Allow;
}

}  // namespace host
