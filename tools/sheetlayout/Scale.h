#pragma once
// Whole-pixel scaling: every pixel an s x s block (nearest neighbour, no new colours).
#include <vector>

#include "sheetlayout/SheetLayout.h"

namespace sheetlayout {

// The `source` part of `frame`, scaled, with its top-left at (x0, y0) of an image
// `destWidth` pixels wide that has room for it.
void DrawScaled(asefile::Rgba* dest, uint32_t destWidth, uint32_t x0, uint32_t y0, const FrameView& frame, const Rect& source,
                uint32_t s);

// A whole frame scaled: (width * s) x (height * s) pixels.
std::vector<asefile::Rgba> ScaleImage(const FrameView& frame, uint32_t s);

}  // namespace sheetlayout
