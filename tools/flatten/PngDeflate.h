#pragma once
// An RGBA PNG written by this code and compressed by libdeflate: the fast and best settings
// (the default one keeps libpng and zlib, whose bytes the editor's exports have). Same chunks
// as the default writer: IHDR, sRGB, IDAT, IEND.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "asefile/AseFile.h"
#include "flatten/Png.h"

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

// The filtered rows, each led by its filter type, as a PNG's image data holds them.
void FilterRows(uint32_t width, uint32_t height, const asefile::Rgba* pixels, RowFilter filter, std::vector<uint8_t>& out);

// The whole file, with `filter` and libdeflate's `level` (1 to 12).
void WriteDeflatedPng(uint32_t width, uint32_t height, const asefile::Rgba* pixels, RowFilter filter, int level,
                      std::vector<uint8_t>& out);

}  // namespace flatten
