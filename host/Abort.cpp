#include "host/Abort.h"

#include "host/Recorder.h"

namespace host {

void KorroAbort(const char* typeName, const char* message) {
    // The message may live on the failing call's stack: copy before unwinding it.
    std::string type = typeName ? typeName : "";
    std::string text = message ? message : "";
    ServiceCall call;
    call.service = Service::Abort;
    call.typeName = type;
    call.message = text;
    Record(std::move(call));
    throw AbortException(std::move(type), std::move(text));
}

}  // namespace host
