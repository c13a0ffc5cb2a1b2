/*
 * Hands type name and message to the host's abort service, trapping if it returns.
 */
#include "Runtime/Abort.h"

#include "entry/ServiceSlots.h"

namespace korro {

void Abort(const char* typeName, const char* message) {
    ServiceFunction<Service::Abort>()(typeName, message);
    __builtin_trap();
}

}  // namespace korro
