#pragma once
// --export-tileset: the tilesets of the drawn tilemap layers as one sheet per input, each
// tileset a strip of its tiles in id order (tile i is id i, the empty tile 0 included), wrapped
// into a grid at --sheet-columns, strips stacked top to bottom; the JSON describes each tile
// as a frame and each tileset (tile size, count, where its strip starts) in meta.tilesets.
#include <cstdint>
#include <string>
#include <vector>

#include "asefile/AseFile.h"
#include "flatten/plan/ExportRequest.h"
#include "flatten/render/FlattenFrame.h"

namespace flatten {

struct TilesetPlace {
    size_t tileset = 0;     // index into the document's tilesets
    uint32_t x = 0, y = 0;  // where its first tile is
    uint32_t columns = 0;   // tiles a row
};

struct TilesetSheet {
    uint32_t width = 0, height = 0;  // unscaled
    uint32_t scale = 1;              // the sheet's pixels and the JSON's rectangles are scaled by it
    uint64_t tiles = 0;              // records the JSON holds
    std::vector<TilesetPlace> places;
};

// The tilesets the drawn tilemap layers use, in layer order, each once.
std::vector<size_t> DrawnTilesets(const asefile::Document& document, const std::vector<bool>& drawnLayers);

// What the JSON holds per tile while it is built and written: measured on a million tiles,
// rounded up (docs/performance.md, "Constants from measurements").
constexpr uint64_t kTileRecordBytes = 3584;

// Where each tileset goes; `columns` 0 puts each tileset on one row.
TilesetSheet LayOutTilesets(const asefile::Document& document, const std::vector<size_t>& tilesets, uint32_t columns);

// The sheet's pixels, unscaled: every tile as straight RGBA in its place.
asefile::RgbaImage DrawTilesets(const asefile::Document& document, const TilesetSheet& sheet);

// Tile i of tileset t sits at the tileset's place + (i % columns, i / columns) tiles.
std::string TilesetJson(const ExportRequest& request, const asefile::Document& document, const std::string& title,
                        const TilesetSheet& sheet, const std::string& image, bool& replacedBadUtf8);

}  // namespace flatten
