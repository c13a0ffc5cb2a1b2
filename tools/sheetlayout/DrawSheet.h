#pragma once
// The sheet's pixels from its layout: each place drawn once from its first frame, scaled by
// whole pixels, inside its inner padding, with its edges extruded.
#include <vector>

#include "sheetlayout/SheetLayout.h"

namespace sheetlayout {

// Rows top to bottom, clear wherever no frame is. `frames` as given to LayOutFrames.
std::vector<asefile::Rgba> DrawSheet(const SheetLayout& sheetLayout, const std::vector<FrameView>& frames);

// Draws frame `index` into `sheet` (sheetLayout.width x sheetLayout.height) when it is the first frame of
// its place, and does nothing otherwise: lets a caller release each frame once drawn.
void DrawFrameInto(std::vector<asefile::Rgba>& sheet, const SheetLayout& sheetLayout, size_t index, const FrameView& frame);

}  // namespace sheetlayout
