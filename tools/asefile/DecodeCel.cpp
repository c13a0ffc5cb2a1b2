/*
 * Inflates cels and tileset images on demand into new objects, leaving the document's compressed
 * ones untouched. The expected byte count is computed from the stored sizes and handed to
 * InflateExactly with the stream. Tilemaps then take two more steps: their entries are widened to
 * 32 bits and their ids checked against the tileset.
 */
#include "asefile/DecodeCel.h"

#include "asefile/Counted.h"
#include "asefile/Inflate.h"
#include "asefile/ReadError.h"

namespace asefile {

namespace {

void CheckTileIds(const Document& document, const Layer& layer, const CelContent& content) {
    const Tileset& tileset = *FindTileset(document, layer.tilesetIndex);  // checked by the reader
    const Tilemap& map = content.tilemap;
    const bool zeroIsEmpty = tileset.flags & kTilesetZeroIsEmpty;
    for (uint32_t tile : map.tiles) {
        uint32_t id = tile & map.idMask;
        // This must stay the same rule as in ExpandTilemap, or a cell passed here as empty could
        // be drawn there with an unchecked id. Emptiness goes first because the all-ones word
        // masks to a huge id.
        bool empty = zeroIsEmpty ? id == 0 : tile == 0xFFFFFFFFu;
        if (!empty && id >= tileset.tileCount)
            throw ReadError(content.where + ": tile id " + std::to_string(id) + " is past the tileset's " +
                            Counted(tileset.tileCount, "tile"));
    }
}

}  // namespace

uint64_t DecodedBytes(const Document& document, const CelContent& content) {
    // Four bytes per tile whatever bitsPerTile says, since decoded tiles are held widened.
    if (content.isTilemap) return uint64_t(content.tilemap.columns) * content.tilemap.rows * 4;
    return uint64_t(content.image.width) * content.image.height * uint64_t(document.BytesPerPixel());
}

CelContent DecodeCel(const Document& document, const Layer& layer, const CelContent& content) {
    if (!content.compressed) return content;
    CelContent out;
    out.isTilemap = content.isTilemap;
    out.where = content.where;
    if (!content.isTilemap) {
        out.image.width = content.image.width;
        out.image.height = content.image.height;
        out.image.pixels = InflateExactly(content.zlib.data(), content.zlib.size(),
                                          uint64_t(out.image.width) * out.image.height * uint64_t(document.BytesPerPixel()),
                                          content.where);
        return out;
    }
    Tilemap& map = out.tilemap;
    // Brings over the sizes and masks. `compressed` stays false in the result, so decoding it
    // again just returns a copy.
    map = content.tilemap;
    const int step = map.bitsPerTile / 8;
    std::vector<uint8_t> raw = InflateExactly(content.zlib.data(), content.zlib.size(),
                                              uint64_t(map.columns) * map.rows * uint64_t(step), content.where);
    map.tiles.resize(size_t(map.columns) * map.rows);
    for (size_t i = 0; i < map.tiles.size(); ++i) {
        uint32_t v = 0;
        // Entries are little-endian: with 16-bit tiles, the bytes 34 12 (hex) become 0x1234.
        for (int b = 0; b < step; ++b) v |= uint32_t(raw[i * size_t(step) + size_t(b)]) << (8 * b);
        map.tiles[i] = v;
    }
    CheckTileIds(document, layer, out);
    return out;
}

Image DecodeTilesetImage(const Document& document, const Tileset& tileset) {
    Image image{tileset.image.width, tileset.image.height, {}};
    image.pixels = InflateExactly(tileset.zlib.data(), tileset.zlib.size(),
                                  uint64_t(image.width) * image.height * uint64_t(document.BytesPerPixel()), tileset.where);
    return image;
}

}  // namespace asefile
