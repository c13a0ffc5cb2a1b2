#pragma once
#include <cstdint>
#include <string>

namespace asefile {

// "Normal", "Multiply", ... as the editor names them; "Unknown(n, drawn as Normal)" past the
// table of modes.
std::string BlendModeName(uint16_t mode);

// "normal", "multiply", "color_dodge", "hsl_hue", ... as the editor's data export writes
// them; "unknown" past the table of modes.
std::string BlendModeEditorId(uint16_t mode);

}  // namespace asefile
