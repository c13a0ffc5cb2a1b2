/*
 * Maps each service to its recording wrapper and defines two of the wrappers, which note the call
 * and hand on to the production function of the same name.
 */
#include "host/testing/RecordedServices.h"

#include <string>

#include "host/Abort.h"
#include "host/Jobs.h"
#include "host/testing/Recorder.h"

namespace host {

namespace {
template <class Fn>
void* Address(Fn* function) {
    return reinterpret_cast<void*>(function);
}
}  // namespace

void* ServiceAddress(korro::Service service) {
    switch (service) {
#define KORRO_SERVICE(number, service, function, ...) \
    case korro::Service::service:                     \
        return Address(&recorded::function);
#include "korro/Services.def"
#undef KORRO_SERVICE
    }
    return nullptr;
}

namespace recorded {

void KorroAbort(const char* typeName, const char* message) {
    ServiceCall call;
    call.service = Service::Abort;
    call.typeName = typeName ? typeName : "";
    call.message = message ? message : "";
    // Recorded first, so the call is kept even if host::KorroAbort leaves by an exception.
    Record(std::move(call));
    host::KorroAbort(typeName, message);
}

bool IsExecutingJob() {
    ServiceCall call;
    call.service = Service::IsExecutingJob;
    // Asked once, so the recorded answer is the one the caller gets.
    call.answer = host::IsExecutingJob();
    Record(call);
    return call.answer;
}

}  // namespace recorded
}  // namespace host
