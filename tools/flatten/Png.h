#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "asefile/AseFile.h"

namespace flatten {

// 8-bit RGBA PNG bytes of an image (rows top to bottom). Same pixels, same bytes.
std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, const std::vector<asefile::Rgba>& pixels);

struct DecodedPng {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<asefile::Rgba> pixels;
};
// Any PNG, converted to 8-bit straight RGBA; throws std::runtime_error naming the file.
DecodedPng ReadPng(const std::string& path);

}  // namespace flatten
