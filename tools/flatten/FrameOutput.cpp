/*
 * Enlarges frame images by whole pixels through the layout engine's scaler and tests images for
 * visible content; an image with no pixels at all also counts as clear.
 */
#include "flatten/FrameOutput.h"

#include <algorithm>

#include "flatten/layout/Scale.h"

namespace flatten {

FrameImage ScaledFrame(const FrameImage& image, uint32_t s) {
    if (s == 1) return image;
    FrameImage scaled;
    scaled.width = image.width * s;
    scaled.height = image.height * s;
    scaled.pixels = layout::ScaleImage({image.pixels.data(), image.width, image.height, 0, {}}, s);
    return scaled;
}

bool IsClear(const FrameImage& image) {
    return std::all_of(image.pixels.begin(), image.pixels.end(), [](const asefile::Rgba& p) { return p.a == 0; });
}

}  // namespace flatten
