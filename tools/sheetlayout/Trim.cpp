/*
 * Finds the visible part of a frame and joins or widens such rectangles, treating zero width or
 * height as empty throughout.
 */
#include "sheetlayout/Trim.h"

#include <algorithm>

namespace sheetlayout {

namespace {

bool RowHasVisible(const asefile::Rgba* row, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x)
        if (row[x].a != 0) return true;
    return false;
}

// Rounds toward minus infinity for b > 0, where plain division rounds toward zero: -3 over 8 gives
// -(10 / 8) = -1, not 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

Rect VisibleBounds(const FrameView& frame) {
    const auto row = [&](uint32_t y) { return frame.pixels + size_t(y) * frame.width; };
    uint32_t top = 0;
    while (top < frame.height && !RowHasVisible(row(top), frame.width)) ++top;
    if (top == frame.height) return {};
    // Needs no lower limit: the row at top has a visible pixel and stops the loop.
    uint32_t bottom = frame.height;
    while (!RowHasVisible(row(bottom - 1), frame.width)) --bottom;
    uint32_t left = frame.width, right = 0;
    // Each row is searched only outside the span found so far, where it can still widen it.
    for (uint32_t y = top; y < bottom; ++y) {
        const asefile::Rgba* pixels = row(y);
        for (uint32_t x = 0; x < left; ++x)
            if (pixels[x].a != 0) {
                left = x;
                break;
            }
        for (uint32_t x = frame.width; x > right; --x)
            if (pixels[x - 1].a != 0) {
                right = x;
                break;
            }
    }
    return {left, top, right - left, bottom - top};
}

Rect UniteRects(const Rect& a, const Rect& b) {
    if (a.w == 0 || a.h == 0) return b;
    if (b.w == 0 || b.h == 0) return a;
    const uint32_t x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.x + a.w, b.x + b.w) - x, std::max(a.y + a.h, b.y + b.h) - y};
}

Rect WidenToGrid(const Rect& bounds, const TrimGrid& grid, uint32_t frameWidth, uint32_t frameHeight) {
    if (bounds.w == 0 || bounds.h == 0 || grid.w == 0 || grid.h == 0) return bounds;
    // Begin 5, end 17, origin 1 and cell 8 give 1 to 17: the - 1 keeps an end lying on a grid line
    // from taking another cell. Origin 3 with begin 1 gives first = -5, hence the signed math and
    // the cut at 0.
    const auto widen = [](int64_t begin, int64_t end, int64_t origin, int64_t cell, int64_t limit) {
        int64_t first = origin + FloorDiv(begin - origin, cell) * cell;
        int64_t last = origin + (FloorDiv(end - origin - 1, cell) + 1) * cell;
        return std::pair{uint32_t(std::max<int64_t>(first, 0)), uint32_t(std::min(last, limit))};
    };
    auto [x0, x1] = widen(bounds.x, int64_t(bounds.x) + bounds.w, grid.x, grid.w, frameWidth);
    auto [y0, y1] = widen(bounds.y, int64_t(bounds.y) + bounds.h, grid.y, grid.h, frameHeight);
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace sheetlayout
