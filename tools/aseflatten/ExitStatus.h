#pragma once
// How an export's failure ends the command line: one exit status per kind of error, and
// the one line that says it.
#include <string>

#include "flatten/Export.h"

namespace aseflatten {

enum ExitStatus { kExitSuccess = 0, kExitFailure = 1, kExitUsage = 2 };

struct ExportOutcome {
    int status = kExitSuccess;
    std::string message;  // the error's line, without the tool's name and the input it is about
};

// flatten::Export, with what it throws turned into an exit status: a UsageError is the
// command line's fault, a limit passed says which option moves it, anything else is a failure.
ExportOutcome ExportForCommandLine(const flatten::ExportRequest& request, flatten::ExportReport& report);

}  // namespace aseflatten
