#pragma once
// Reduces an image to at most a given number of colours, for formats with small palettes
// (GIF). Median cut over the image's own colours weighted by how often they occur: boxes of
// colour space are split at the weighted median of their longest side until there are
// enough, and each box gives the mean of its colours. Written here rather than taken from a
// library because the well-kept quantisers in Debian are under licences an MIT project
// cannot ship; median cut is small, deterministic and good on pixel art, whose frames
// rarely exceed a palette anyway.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "asefile/AseFile.h"

namespace flatten {

// How colours between palette entries are shown: the nearest entry, or an ordered (4x4
// Bayer) pattern of the entries around it, as the editor offers when it reduces colours.
enum class Dithering { None, Ordered };

// Up to `maxColours` colours standing for the opaque pixels' colours (alpha is ignored; clear
// pixels, alpha 0, are left out). An image with that many colours or fewer gets exactly its
// own colours. Same input, same palette, in a fixed order.
std::vector<asefile::Rgba> MedianCutPalette(const std::vector<asefile::Rgba>& pixels, size_t maxColours);

// Every pixel with alpha above 0 replaced by an opaque palette colour (the nearest one, or
// the dithered choice); clear pixels stay as they are.
void MapToPalette(std::vector<asefile::Rgba>& pixels, uint32_t width, const std::vector<asefile::Rgba>& palette,
                  Dithering dithering);

}  // namespace flatten
