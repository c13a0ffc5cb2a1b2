#pragma once
#include <cstdint>
#include <string>

namespace asefile {

// "Normal", "Multiply", ... as the editor names them; "Unknown(n)" above 18.
std::string BlendModeName(uint16_t mode);

// "normal", "multiply", "color_dodge", "hsl_hue", ...: the identifiers the editor writes in
// its JSON; "unknown" above 18.
std::string BlendModeEditorId(uint16_t mode);

}  // namespace asefile
