// The former PNG path the encoding benchmarks compare with: libpng and zlib, one thread, into
// memory.
#pragma once

#include <png.h>

#include <cstdint>
#include <vector>

#include "asefile/AseFile.h"

struct LibpngSetting {
    int filters, level, memoryLevel;  // zeros: libpng's defaults
};

// Encodes w * h tightly packed 8-bit RGBA pixels and returns the whole PNG, or an empty vector if
// libpng reports an error.
inline std::vector<uint8_t> LibpngWrite(uint32_t w, uint32_t h, const asefile::Rgba* pixels, LibpngSetting s) {
    std::vector<uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this must precede the calls that can fail.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, size_t size) {
            auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + size);
        },
        nullptr);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    // Zero skips the setter, so level 0, which zlib takes as no compression, cannot be requested.
    // Settings must be in place before writing starts.
    if (s.filters) png_set_filter(png, PNG_FILTER_TYPE_BASE, s.filters);
    if (s.level) png_set_compression_level(png, s.level);
    if (s.memoryLevel) png_set_compression_mem_level(png, s.memoryLevel);
    png_write_info(png, info);
    // Widening y keeps the offset from wrapping at 32 bits; with w = 1024, row 2 starts at pixel
    // 2048.
    for (uint32_t y = 0; y < h; ++y) png_write_row(png, reinterpret_cast<png_const_bytep>(pixels + size_t(y) * w));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}
