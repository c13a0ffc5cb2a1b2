#pragma once
// PNGs written by this code and compressed by libdeflate: the fast and best settings (the
// default one keeps libpng and zlib, whose bytes the editor's exports have). Same chunks as
// the default writers: IHDR, sRGB, PLTE and tRNS for palettes, IDAT, IEND.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "asefile/AseFile.h"
#include "flatten/png/Png.h"

namespace flatten {

// How rows are filtered before compression.
enum class RowFilter : uint8_t {
    None = 0,
    Sub = 1,
    Up = 2,
    Average = 3,
    Paeth = 4,
    Adaptive,  // per row, the filter whose bytes have the smallest sum of magnitudes
};

// 8-bit samples, rows top to bottom: RGBA (4 channels), gray + alpha (2) or palette indices (1).
struct PngPixels {
    uint32_t width = 0, height = 0;
    const uint8_t* bytes = nullptr;
    uint8_t channels = 4;
    const std::vector<asefile::Rgba>* palette = nullptr;  // with channels 1
};

// The filtered rows, each led by its filter type, as a PNG's image data holds them. `above`:
// the raw row above the first (a band of a taller image), or null for the image's top.
void FilterRows(const PngPixels& image, RowFilter filter, std::vector<uint8_t>& out, const uint8_t* above = nullptr);

// The whole file, with `filter` and libdeflate's `level` (1 to 12).
void WriteDeflatedPng(const PngPixels& image, RowFilter filter, int level, std::vector<uint8_t>& out);
inline void WriteDeflatedPng(uint32_t width, uint32_t height, const asefile::Rgba* pixels, RowFilter filter, int level,
                             std::vector<uint8_t>& out) {
    WriteDeflatedPng(PngPixels{width, height, reinterpret_cast<const uint8_t*>(pixels), 4, nullptr}, filter, level, out);
}

// The best setting's file: no filter (pixel art), Up (art repeated down the rows) and per-row
// filters (gradients, noise) each at level 9, the smallest taken to level 12, and the
// smallest of all kept (level 12 is slow on flat art and not always smaller).
void WriteSmallestDeflatedPng(const PngPixels& image, std::vector<uint8_t>& out);

}  // namespace flatten
