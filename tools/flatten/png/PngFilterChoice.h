#pragma once
// The filter libpng's adaptive heuristic gives a row: the smallest sum of byte magnitudes
// (v < 128 ? v : 256 - v) over None, Sub, Up, Average and Paeth, the first of them on a tie.
// libpng works it out byte by byte, filter after filter; here it is one pass of vectors over
// the row, and libpng is then told the filter, so its bytes stay its own.
#include <cstddef>
#include <cstdint>

#include "flatten/png/PngDeflate.h"

namespace flatten {

// `row` and `up` (the raw row above, zeros for the first) hold `n` bytes of `bpp`-byte pixels.
RowFilter ChooseRowFilter(const uint8_t* row, const uint8_t* up, size_t n, size_t bpp);
// The same, byte by byte: the reference the vectors are tested against.
RowFilter ChooseRowFilterScalar(const uint8_t* row, const uint8_t* up, size_t n, size_t bpp);

}  // namespace flatten
