#pragma once
// The sheet's pixels from a plan: each place drawn once from its first frame, scaled by
// whole pixels, inside its inner padding, with its edges extruded.
#include <vector>

#include "flatten/layout/SheetPlan.h"

namespace flatten::layout {

// Rows top to bottom, clear wherever no frame is. `frames` as given to PlanSheet.
std::vector<asefile::Rgba> DrawSheet(const SheetPlan& plan, const std::vector<FrameView>& frames);

// Draws frame `index` into `sheet` (plan.width x plan.height) when it is the first frame of
// its place, and does nothing otherwise: lets a caller release each frame once drawn.
void DrawFrameInto(std::vector<asefile::Rgba>& sheet, const SheetPlan& plan, size_t index, const FrameView& frame);

}  // namespace flatten::layout
