#pragma once
// Frames whose kept pixels are the same, byte for byte.
#include <cstddef>
#include <vector>

#include "sheetlayout/SheetLayout.h"

namespace sheetlayout {

// For every frame, the first frame whose pixels inside its kept rectangle equal this one's
// (same size, same bytes); itself when there is none. Frames with an empty rectangle are
// their own. A hash finds candidates, a comparison decides.
std::vector<size_t> FirstWithSamePixels(const std::vector<FrameView>& frames, const std::vector<Rect>& kept);

}  // namespace sheetlayout
