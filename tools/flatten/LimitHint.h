#pragma once
// How a user raises the limit a refusal passed: the command line's own words, kept out of the
// reader.
#include <string>

#include "asefile/ReadError.h"

namespace flatten {

// The aseflatten option that sets the limit ("--max-work").
const char* LimitOption(asefile::LimitKind kind);

// The refusal's message with the option that raises its limit:
// "... above the limit of 100 (raise it with --max-work)".
std::string WithLimitHint(const asefile::LimitError& error);

}  // namespace flatten
