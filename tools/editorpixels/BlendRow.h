#pragma once
// Rows of source pixels composited onto rows of the canvas: the unit the frame is built
// from. Sources equal to the mask colour (0, 0, 0, 0) leave the canvas pixel as it is.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "editorpixels/BlendRules.h"

namespace editorpixels {

// Pixel by pixel through Blend: the reference every faster form must equal byte for byte.
void BlendRowScalar(int mode, Rgba* row, const Rgba* source, size_t count, int opacity, SaturationRule rule);

// The fastest form this processor runs: vectors of the best processor target built (chosen
// once a few thousand pixels have gone through the build that needs no processor check, or
// as forced by a test), the same bytes as BlendRowScalar.
void BlendRow(int mode, Rgba* row, const Rgba* source, size_t count, int opacity, SaturationRule rule);
// `rows` rows of `count` pixels, each `rowStride` and `sourceStride` pixels after the last:
// one dispatch for a whole cel.
void BlendRows(int mode, Rgba* row, size_t rowStride, const Rgba* source, size_t sourceStride, size_t count, size_t rows,
               int opacity, SaturationRule rule);
// The Highway target BlendRow runs now (one HWY_* bit), as reported by that build's own code.
int64_t BlendRowTarget();

struct LaneTarget {
    int64_t target;  // one HWY_* bit
    const char* name;
};
// The targets built in that this processor runs, best first.
std::vector<LaneTarget> BlendRowTargets();
// Makes BlendRow run `target` (0: the best again) in the whole process; false when it is not
// built in or this processor cannot run it. For tests.
bool ForceBlendRowTarget(int64_t target);

void BlendRowGrey(int mode, Grey* row, const Grey* source, size_t count, int opacity);

}  // namespace editorpixels
