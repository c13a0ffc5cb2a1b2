#include "host/testing/HandleControls.h"

#include <atomic>
#include <mutex>
#include <set>

#include "host/testing/RecordedServices.h"
#include "host/testing/Recorder.h"

namespace host {

namespace {

std::mutex markMutex;
std::set<const uint32_t*> tempMemoryCells;
std::atomic<CheckAnswer> readAnswer{CheckAnswer::Judge};
std::atomic<CheckAnswer> writeAnswer{CheckAnswer::Judge};
std::atomic<CheckAnswer> deallocateAnswer{CheckAnswer::Allow};

ServiceCall HandleCall(Service service, const AtomicSafetyHandle* handle) {
    ServiceCall call;
    call.service = service;
    call.address = handle;
    if (handle) call.handle = *handle;
    return call;
}

void Check(Service service, AtomicSafetyHandle* handle, CheckAnswer answer, bool (*judge)(const AtomicSafetyHandle*)) {
    ServiceCall call = HandleCall(service, handle);
    bool allow = answer == CheckAnswer::Allow || (answer == CheckAnswer::Judge && judge(handle));
    call.refused = !allow;
    Record(std::move(call));
    if (!allow) RefuseCheck(service, handle);
}

}  // namespace

void MarkAsTempMemory(const AtomicSafetyHandle& handle) {
    std::lock_guard lock(markMutex);
    tempMemoryCells.insert(handle.versionCell);
}

void SetReadCheckAnswer(CheckAnswer answer) { readAnswer = answer; }
void SetWriteCheckAnswer(CheckAnswer answer) { writeAnswer = answer; }
void SetDeallocateCheckAnswer(CheckAnswer answer) { deallocateAnswer = answer; }

void ResetSafetyHandles() {
    std::lock_guard lock(markMutex);
    tempMemoryCells.clear();
    readAnswer = CheckAnswer::Judge;
    writeAnswer = CheckAnswer::Judge;
    deallocateAnswer = CheckAnswer::Allow;
}

namespace recorded {

bool IsDefaultValue(AtomicSafetyHandle* handle) {
    ServiceCall call = HandleCall(Service::IsDefaultValue, handle);
    call.answer = host::IsDefaultValue(handle);
    Record(call);
    return call.answer;
}

void CreateInjected(AtomicSafetyHandle* handle) {
    host::CreateInjected(handle);
    Record(HandleCall(Service::CreateHandle, handle));
}

void GetTempMemoryHandleInjected(AtomicSafetyHandle* handle) {
    host::GetTempMemoryHandleInjected(handle);
    Record(HandleCall(Service::GetTempMemoryHandle, handle));
}

void SetNestedContainerInjected(AtomicSafetyHandle* handle, bool nested) {
    host::SetNestedContainerInjected(handle, nested);
    Record(HandleCall(Service::SetNestedContainer, handle));
}

void CheckDeallocateAndThrowInjected(AtomicSafetyHandle* handle) {
    Check(Service::CheckDeallocate, handle, deallocateAnswer, &DeallocateAllowed);
}

bool IsTempMemoryHandleInjected(AtomicSafetyHandle* handle) {
    ServiceCall call = HandleCall(Service::IsTempMemoryHandle, handle);
    call.answer = host::IsTempMemoryHandleInjected(handle);
    if (!call.answer) {
        std::lock_guard lock(markMutex);
        call.answer = tempMemoryCells.count(handle->versionCell) != 0;
    }
    Record(call);
    return call.answer;
}

void ReleaseInjected(AtomicSafetyHandle* handle) {
    Record(HandleCall(Service::Release, handle));
    host::ReleaseInjected(handle);
}

void CheckReadAndThrowNoEarlyOutInjected(AtomicSafetyHandle* handle) {
    Check(Service::CheckRead, handle, readAnswer, &ReadAllowed);
}

void CheckWriteAndThrowNoEarlyOutInjected(AtomicSafetyHandle* handle) {
    Check(Service::CheckWrite, handle, writeAnswer, &WriteAllowed);
}

}  // namespace recorded
}  // namespace host
