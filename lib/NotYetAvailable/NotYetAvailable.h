#pragma once
// Methods that are not built yet raise instead of returning a made-up result. Each file
// beside this one holds the placeholders of one area and is deleted once the area is built.
#include "Runtime/Abort.h"

namespace korro {
[[noreturn]] inline void NotAvailable(const char*) {
    Abort(ExceptionType::InvalidOperation, "This method is not available in this build of the library.");
}
}  // namespace korro
