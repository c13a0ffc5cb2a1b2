#include "host/RecordedServices.h"

#include <string>

#include "host/Abort.h"
#include "host/Jobs.h"
#include "host/Recorder.h"

namespace host {

namespace {
template <class Fn>
void* Address(Fn* function) {
    return reinterpret_cast<void*>(function);
}
}  // namespace

void* ServiceAddress(korro::Service service) {
    using korro::Service;
    switch (service) {
        case Service::Abort: return Address(&recorded::KorroAbort);
        case Service::MallocTracked: return Address(&recorded::MallocTracked);
        case Service::IsDefaultValue: return Address(&recorded::IsDefaultValue);
        case Service::FreeTracked: return Address(&recorded::FreeTracked);
        case Service::IsExecutingJob: return Address(&recorded::IsExecutingJob);
        case Service::CreateHandle: return Address(&recorded::CreateInjected);
        case Service::GetTempMemoryHandle: return Address(&recorded::GetTempMemoryHandleInjected);
        case Service::SetNestedContainer: return Address(&recorded::SetNestedContainerInjected);
        case Service::CheckDeallocate: return Address(&recorded::CheckDeallocateAndThrowInjected);
        case Service::IsTempMemoryHandle: return Address(&recorded::IsTempMemoryHandleInjected);
        case Service::Release: return Address(&recorded::ReleaseInjected);
        case Service::CheckRead: return Address(&recorded::CheckReadAndThrowNoEarlyOutInjected);
        case Service::CheckWrite: return Address(&recorded::CheckWriteAndThrowNoEarlyOutInjected);
    }
    return nullptr;
}

namespace recorded {

void KorroAbort(const char* typeName, const char* message) {
    ServiceCall call;
    call.service = Service::Abort;
    call.typeName = typeName ? typeName : "";
    call.message = message ? message : "";
    // Recorded first because the host's abort does not return; null texts were stored as empty,
    // since std::string cannot be built from null.
    Record(std::move(call));
    host::KorroAbort(typeName, message);
}

bool IsExecutingJob() {
    ServiceCall call;
    call.service = Service::IsExecutingJob;
    // Asked before recording, so that the record carries the answer.
    call.answer = host::IsExecutingJob();
    Record(call);
    return call.answer;
}

}  // namespace recorded
}  // namespace host
