#pragma once
// What a sheet's layout options ask of the frames before it can be made.
#include "sheetlayout/SheetLayout.h"

namespace flatten {

// Whether laying out needs the frames' pixels, or their sizes are enough.
bool LayoutReadsPixels(const sheetlayout::LayoutOptions& options);

}  // namespace flatten
