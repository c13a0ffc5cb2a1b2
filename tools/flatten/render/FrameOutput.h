#pragma once
// Frame images as -o writes them: scaled by whole pixels; empty ones known, for
// --ignore-empty.
#include <cstdint>

#include "flatten/render/FlattenFrame.h"

namespace flatten {

// Every pixel an s x s block; the image itself when s is 1.
asefile::RgbaImage ScaledFrame(const asefile::RgbaImage& image, uint32_t s);

// The part of the image within (x, y, width, height); what lies outside the image is clear.
asefile::RgbaImage CutFrame(const asefile::RgbaImage& image, int64_t x, int64_t y, uint32_t width, uint32_t height);

// No pixel with alpha above 0.
bool IsClear(const asefile::RgbaImage& image);

}  // namespace flatten
