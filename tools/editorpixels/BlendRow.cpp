/*
 * Composites a row in place, one pixel after another, through Blend or BlendGrey, passing over
 * mask-coloured sources.
 */
#include "editorpixels/BlendRow.h"

#include <cstdint>
#include <cstring>

namespace editorpixels {

namespace {

// Alpha 0 alone is not enough: a clear pixel that still carries colour, such as (10, 0, 0, 0),
// goes through Blend.
bool IsMaskColour(const Rgba& p) { return p.r == 0 && p.g == 0 && p.b == 0 && p.a == 0; }

}  // namespace

void BlendRowScalar(int mode, Rgba* row, const Rgba* source, size_t count, int opacity, SaturationRule rule) {
    for (size_t i = 0; i < count; ++i)
        if (!IsMaskColour(source[i])) row[i] = Blend(mode, row[i], source[i], opacity, rule);
}

void BlendRowGrey(int mode, Grey* row, const Grey* source, size_t count, int opacity) {
    for (size_t i = 0; i < count; ++i)
        if (source[i].v != 0 || source[i].a != 0) row[i] = BlendGrey(mode, row[i], source[i], opacity);
}

}  // namespace editorpixels
