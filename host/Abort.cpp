#include "host/Abort.h"

#include <string>

namespace host {

void KorroAbort(const char* typeName, const char* message) {
    // The message may live on the failing call's stack: copy before unwinding it.
    throw AbortException(typeName ? typeName : "", message ? message : "");
}

}  // namespace host
