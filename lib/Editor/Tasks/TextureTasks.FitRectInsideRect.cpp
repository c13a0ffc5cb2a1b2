#include "Editor/Tasks/TextureTasks.h"

namespace korro {

// Low edges first, so the high edges are measured from the x and y they may have moved.
// rectToFitIn is read afresh at each step: it may be baseRect itself.
void TextureTasks::FitRectInsideRect(RectInt& baseRect, const RectInt& rectToFitIn) {
    if (xMin(baseRect) > xMin(rectToFitIn)) set_xMin(baseRect, xMin(rectToFitIn));
    if (yMin(baseRect) > yMin(rectToFitIn)) set_yMin(baseRect, yMin(rectToFitIn));
    if (xMax(baseRect) < xMax(rectToFitIn)) set_xMax(baseRect, xMax(rectToFitIn));
    if (yMax(baseRect) < yMax(rectToFitIn)) set_yMax(baseRect, yMax(rectToFitIn));
}

}  // namespace korro
