/*
 * Turns stored pixels into RGBA and draws tilemaps with the result. ExpandTilemap converts one
 * tile at a time through PixelsToRgba into a scratch buffer, then copies it, flipped as its cell
 * asks, to its place in the output. The map and the tileset image must already be decoded, and the
 * tile ids checked as DecodeCel does, because an id is used directly as an offset into the image.
 */
#include "asefile/CelPixels.h"

#include <utility>

#include "asefile/OutOfMemory.h"

namespace asefile {

void PixelsToRgba(const Document& document, bool background, const uint8_t* source, size_t count, Rgba* target) {
    switch (document.header.depth) {
        case 32:
            for (size_t i = 0; i < count; ++i, source += 4) target[i] = Rgba{source[0], source[1], source[2], source[3]};
            break;
        case 16:
            for (size_t i = 0; i < count; ++i, source += 2) target[i] = Rgba{source[0], source[0], source[0], source[1]};
            break;
        default: {
            const std::vector<Rgba>& palette = document.palette;
            const uint8_t transparent = document.header.transparentIndex;
            for (size_t i = 0; i < count; ++i) {
                uint8_t index = source[i];
                // The size test comes before the lookup, so a short or empty palette gives
                // transparent pixels.
                if ((!background && index == transparent) || index >= palette.size()) target[i] = Rgba{0, 0, 0, 0};
                else target[i] = palette[index];
            }
        }
    }
}

RgbaImage ExpandTilemap(const Document& document, const Layer& layer, const Tilemap& map, const Image& tilesetImage) {
    const Tileset& tileset = *FindTileset(document, layer.tilesetIndex);  // checked by the reader
    const uint32_t tw = tileset.tileWidth, th = tileset.tileHeight;
    RgbaImage out;
    out.width = map.columns * tw;
    out.height = map.rows * th;
    out.pixels = Making("the " + std::to_string(out.width) + "x" + std::to_string(out.height) + " expanded tilemap",
                        uint64_t(out.width) * out.height * 4, [&] { return std::vector<Rgba>(size_t(out.width) * out.height); });
    std::vector<Rgba> tile(size_t(tw) * th);
    const int bpp = document.BytesPerPixel();
    const bool zeroIsEmpty = tileset.flags & kTilesetZeroIsEmpty;
    for (uint32_t row = 0; row < map.rows; ++row)
        for (uint32_t column = 0; column < map.columns; ++column) {
            uint32_t value = map.tiles[size_t(row) * map.columns + column];
            uint32_t id = value & map.idMask;
            // Skipped cells keep the zeroed, transparent pixels of the new image. With zero as
            // empty, the masked id decides, so a 0 carrying flip bits is empty too; otherwise only
            // the full all-ones word is, and id 0 draws the first tile.
            if (zeroIsEmpty ? id == 0 : value == 0xFFFFFFFFu) continue;
            // Tiles are stacked vertically, so each is one contiguous run: at 16x16 and 4 bytes
            // per pixel, tile 3 starts at byte 3 * 256 * 4 = 3072.
            PixelsToRgba(document, layer.IsBackground(), tilesetImage.pixels.data() + size_t(id) * tw * th * bpp, tile.size(),
                         tile.data());
            const bool flipX = value & map.xFlipMask, flipY = value & map.yFlipMask;
            // A diagonal flip swaps the axes, which keeps the tile's shape only when square.
            const bool diagonal = (value & map.diagonalFlipMask) && tw == th;
            for (uint32_t v = 0; v < th; ++v)
                for (uint32_t u = 0; u < tw; ++u) {
                    // (u, v) is the target pixel and (su, sv) the source. The mirrors apply before
                    // the swap: in an 8x8 tile with X and diagonal flips, target (1, 2) becomes
                    // (6, 2), then reads source (2, 6).
                    uint32_t su = flipX ? tw - 1 - u : u;
                    uint32_t sv = flipY ? th - 1 - v : v;
                    if (diagonal) std::swap(su, sv);
                    out.pixels[size_t(row * th + v) * out.width + column * tw + u] = tile[size_t(sv) * tw + su];
                }
        }
    return out;
}

}  // namespace asefile
