#pragma once
// --help in groups, laid out within 100 columns.
#include <CLI/CLI.hpp>

namespace aseflatten {

inline constexpr size_t kHelpWidth = 100;

// Puts every declared option into its group (an option no group names stays under
// "Other options") and sets the formatter that wraps descriptions. Call after the last option.
void FormatHelp(CLI::App& app);

}  // namespace aseflatten
