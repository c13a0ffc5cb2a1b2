#pragma once
// Blend colours that depend on one backdrop and one source byte only, computed once by
// the scalar rule into a table.
#include <cstdint>

namespace editorpixels {

// Soft Light's blend colour of one channel (the double-precision rule, tabulated).
// Soft Light's blend colour of one channel (the double-precision rule, tabulated): entry
// backdrop · 256 + source.
const uint8_t* SoftLightTable();

}  // namespace editorpixels
