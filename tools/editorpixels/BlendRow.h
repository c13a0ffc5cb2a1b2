#pragma once
// Rows of source pixels composited onto rows of the canvas: the unit the frame is built
// from. Sources equal to the mask colour (0, 0, 0, 0) leave the canvas pixel as it is.
#include <cstddef>
#include <cstdint>

#include "editorpixels/BlendRules.h"

namespace editorpixels {

// Pixel by pixel through Blend: the reference every faster form must equal byte for byte.
void BlendRowScalar(int mode, Rgba* row, const Rgba* source, size_t count, int opacity, SaturationRule rule);

// The fastest form this processor runs: vectors of the best processor target built (Highway's
// run-time dispatch, which tests may restrict), the same bytes as BlendRowScalar.
void BlendRow(int mode, Rgba* row, const Rgba* source, size_t count, int opacity, SaturationRule rule);
// `rows` rows of `count` pixels, each `rowStride` and `sourceStride` pixels after the last:
// one dispatch for a whole cel.
void BlendRows(int mode, Rgba* row, size_t rowStride, const Rgba* source, size_t sourceStride, size_t count, size_t rows,
               int opacity, SaturationRule rule);
// The Highway target BlendRow runs now (one HWY_* bit).
int64_t BlendRowTarget();

void BlendRowGrey(int mode, Grey* row, const Grey* source, size_t count, int opacity);

}  // namespace editorpixels
