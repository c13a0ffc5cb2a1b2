#pragma once
// The whole command line, from the words typed to a request checked as far as it can be
// before any file is read.
#include <optional>
#include <string>
#include <vector>

#include "flatten/plan/ExportRequest.h"

namespace aseflatten {

struct CommandLine {
    flatten::ExportRequest request;
    std::optional<double> timeout;  // --timeout SECONDS
};

// Parses and checks the arguments (argv[0] is the program). Returns an exit status when the
// run ends here (--help and --version, printed); throws flatten::UsageError with the one
// line to print for a wrong command line.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, CommandLine& line);
// The same for the arguments alone (no program name), as tests give them.
std::optional<int> ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& line);

}  // namespace aseflatten
