#pragma once
// Frame images as -o writes them: scaled by whole pixels; empty ones known, for
// --ignore-empty.
#include <cstdint>

#include "flatten/FlattenFrame.h"

namespace flatten {

// Every pixel an s x s block; the image itself when s is 1.
FrameImage ScaledFrame(const FrameImage& image, uint32_t s);

// No pixel with alpha above 0.
bool IsClear(const FrameImage& image);

}  // namespace flatten
