/*
 * Enlarges frame images, cuts rectangles out of them and tests whether they are fully transparent,
 * leaving the input image unchanged.
 */
#include "flatten/render/FrameOutput.h"

#include <algorithm>

#include "sheetlayout/Scale.h"

namespace flatten {

asefile::RgbaImage ScaledFrame(const asefile::RgbaImage& image, uint32_t s) {
    if (s == 1) return image;
    asefile::RgbaImage scaled;
    scaled.width = image.width * s;
    scaled.height = image.height * s;
    scaled.pixels = sheetlayout::ScaleImage({image.pixels.data(), image.width, image.height, 0, {}}, s);
    return scaled;
}

asefile::RgbaImage CutFrame(const asefile::RgbaImage& image, int64_t x, int64_t y, uint32_t width, uint32_t height) {
    asefile::RgbaImage cut;
    cut.width = width;
    cut.height = height;
    cut.pixels.resize(size_t(width) * height);
    // The overlap in image columns. With x = -2, width 5 and an image 10 wide, x0 is 0 and x1 is
    // 3, so three pixels land in columns 2 to 4 of the cut.
    const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(x + width, image.width);
    for (uint32_t row = 0; row < height; ++row) {
        const int64_t sy = y + row;
        // A rectangle beside the image gives x1 <= x0, which must be skipped before the difference
        // becomes an unsigned count.
        if (sy < 0 || sy >= int64_t(image.height) || x1 <= x0) continue;
        std::copy_n(image.pixels.begin() + ptrdiff_t(sy * image.width + x0), size_t(x1 - x0),
                    cut.pixels.begin() + ptrdiff_t(size_t(row) * width + size_t(x0 - x)));
    }
    return cut;
}

bool IsClear(const asefile::RgbaImage& image) {
    return std::all_of(image.pixels.begin(), image.pixels.end(), [](const asefile::Rgba& p) { return p.a == 0; });
}

}  // namespace flatten
