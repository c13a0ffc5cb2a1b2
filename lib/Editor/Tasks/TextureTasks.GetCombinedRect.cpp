#include "Editor/Tasks/TextureTasks.h"

namespace korro {

// An empty array fails on the read of element 0, before combinedRect is touched.
void TextureTasks::GetCombinedRect(const NativeArray& rects, RectInt& combinedRect) {
    combinedRect = ReadElement<RectInt>(rects, 0);
    const int32_t count = Length(rects);
    for (int32_t i = 1; i < count; ++i) {
        const RectInt rect = ReadElement<RectInt>(rects, i);
        FitRectInsideRect(combinedRect, rect);
    }
}

}  // namespace korro
