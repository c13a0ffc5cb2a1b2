#pragma once
// A 5x7 bitmap font (uppercase letters, digits, space, '%') for labelling the sample.
#include <cstdint>
#include <string_view>

namespace asesample {

constexpr int kGlyphWidth = 5, kGlyphHeight = 7;

// Seven rows of five columns; bit 4 is the leftmost column. Unknown characters are blank.
const uint8_t* GlyphRows(char c);

// Width in pixels of `text` drawn at `scale`, one blank column between glyphs.
int TextWidth(std::string_view text, int scale);

}  // namespace asesample
