#pragma once
// A cel's pixels as straight RGBA, whatever the sprite's depth; tilemaps expanded.
#include <cstdint>
#include <vector>

#include "asefile/AseFile.h"

namespace asefile {

// A decoded tilemap drawn with the tiles of its layer's tileset, whose decoded image
// (DecodeTilesetImage) is `tilesetImage`; flips as the map's masks say.
RgbaImage ExpandTilemap(const Document& document, const Layer& layer, const Tilemap& map, const Image& tilesetImage);

// Converts `count` pixels of the sprite's depth starting at `source` into `target`.
// Depth-32 pixels are copied; grayscale (v, a) becomes (v, v, v, a); an index becomes its
// palette entry, except the transparent index on a non-background layer, which becomes
// (0, 0, 0, 0), and indices past the palette, which are transparent.
void PixelsToRgba(const Document& document, bool background, const uint8_t* source, size_t count, Rgba* target);

}  // namespace asefile
