#pragma once
// Frames packed tightly with the skyline packer of stb_rect_pack (Debian's libstb-dev):
// bottom-left and best-fit placement both tried, boxes taken tallest first, ties in input
// order, so the same boxes always give the same sheet.
#include <optional>

#include "sheetlayout/Placement.h"

namespace sheetlayout {

// Packed into a strip `width` wide (every box must fit it); the extent's height is what the
// boxes need. The better of the packer's two heuristics.
Placed PackInWidth(const std::vector<Size>& boxes, uint64_t width, uint64_t gap);

// The smallest sheet over a spread of strip widths around the square of the boxes' total
// area (sheets from about 1:2 to 2:1), and of the sheets within 1% of that area the
// squarest; with `maxHeight` only sheets within it count, widening the strip up to one row
// when none does. Empty when even one row is higher than `maxHeight`.
std::optional<Placed> PackSmallest(const std::vector<Size>& boxes, uint64_t gap, uint64_t maxHeight = 0);

}  // namespace sheetlayout
