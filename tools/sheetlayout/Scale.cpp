/*
 * Enlarges pixels by drawing each source row once, scaled across, then copying that finished row
 * down the rest of its block; ScaleImage runs this over a whole frame into a buffer of its own.
 */
#include "sheetlayout/Scale.h"

#include <algorithm>
#include <cstring>

namespace sheetlayout {

void DrawScaled(asefile::Rgba* dest, uint32_t destWidth, uint32_t x0, uint32_t y0, const FrameView& frame, const Rect& source,
                uint32_t s) {
    using asefile::Rgba;
    for (uint32_t y = 0; y < source.h; ++y) {
        const Rgba* from = frame.pixels + (size_t(source.y) + y) * frame.width + source.x;
        Rgba* first = dest + (size_t(y0) + size_t(y) * s) * destWidth + x0;
        if (s == 1) {
            std::memcpy(first, from, size_t(source.w) * sizeof(Rgba));
            continue;
        }
        for (uint32_t x = 0; x < source.w; ++x) std::fill_n(first + size_t(x) * s, s, from[x]);
        // Starts at 1 because the row itself is already drawn; only the rectangle's span is
        // copied, leaving pixels beside it alone.
        for (uint32_t copy = 1; copy < s; ++copy)
            std::memcpy(first + size_t(copy) * destWidth, first, size_t(source.w) * s * sizeof(Rgba));
    }
}

std::vector<asefile::Rgba> ScaleImage(const FrameView& frame, uint32_t s) {
    std::vector<asefile::Rgba> scaled(size_t(frame.width) * s * frame.height * s);
    DrawScaled(scaled.data(), frame.width * s, 0, 0, frame, {0, 0, frame.width, frame.height}, s);
    return scaled;
}

}  // namespace sheetlayout
