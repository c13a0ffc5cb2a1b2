#pragma once
// The part of a frame that trimming keeps.
#include "sheetlayout/SheetLayout.h"

namespace sheetlayout {

// The smallest rectangle holding every pixel with alpha above 0; w = h = 0 when there is none.
Rect VisibleBounds(const FrameView& frame);

// The smallest rectangle holding both; an empty one (w or h 0) adds nothing.
Rect UniteRects(const Rect& a, const Rect& b);

// `bounds` widened outward to whole cells of the grid, then cut to the frame. Empty stays
// empty; a grid without size leaves the bounds as they are.
Rect WidenToGrid(const Rect& bounds, const TrimGrid& grid, uint32_t frameWidth, uint32_t frameHeight);

}  // namespace sheetlayout
