/*
 * Hands an exception's type name and message to the host's Abort service, then traps.
 */
#include "Runtime/Abort.h"

#include "entry/ServiceSlots.h"

namespace korro {

void Abort(const char* typeName, const char* message) {
    using AbortFn = void (*)(const char*, const char*);
    ServiceFunction<AbortFn>(Service::Abort)(typeName, message);
    __builtin_trap();
}

}  // namespace korro
