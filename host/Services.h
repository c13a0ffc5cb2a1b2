#pragma once
// The production services as the resolver hands them out, declared from the service table:
// Abort.cpp, Allocator.cpp, Jobs.cpp and SafetyHandles.cpp define them.
#include <cstdint>

#include "korro/Records.h"

namespace host {

using korro::AtomicSafetyHandle;

#define KORRO_SERVICE(number, service, function, name, returns, parameters, ...) __VA_ARGS__ returns function parameters;
#include "korro/Services.def"
#undef KORRO_SERVICE

}  // namespace host
