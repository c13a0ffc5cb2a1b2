#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "asefile/AseFile.h"
#include "flatten/ByteSink.h"

namespace flatten {

// How hard the encoder works: Default gives the bytes the editor's own exports have (libpng
// and zlib); Fast is libdeflate's fastest level over the Up filter; Best tries three filters
// at libdeflate's level 9, takes the smallest to level 12 and keeps the smallest of all (the
// one setting that encodes more than once). Images beyond 2048² are deflated by zlib in bands
// on several threads (Sub at level 1; level 9 with no filter or per-row filters, the smaller per
// band, and beyond 256:1 the one-thread zlib files too); images up to 128² keep zlib's level
// 1 at Fast and try zlib's files too at Best (small images favour it).
enum class PngCompression { Fast, Default, Best };
const char* PngCompressionName(PngCompression compression);

// Encodes an 8-bit RGBA image (rows top to bottom) in one pass, handing the bytes to `sink`
// as they are made (Fast and Best hand over the whole file at once; Fast beyond 2048² band
// by band). Same pixels and setting, same bytes, whatever `threads` (how many bands of a large
// image are encoded at once).
// Throws std::runtime_error (or what the sink threw).
void WritePng(uint32_t width, uint32_t height, const asefile::Rgba* pixels, PngCompression compression, const ByteSink& sink,
              unsigned threads = 1);

// The same bytes gathered in memory.
std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, const std::vector<asefile::Rgba>& pixels,
                               PngCompression compression = PngCompression::Default);

// Any PNG, converted to 8-bit straight RGBA; throws std::runtime_error naming the file.
asefile::RgbaImage ReadPng(const std::string& path);

}  // namespace flatten
