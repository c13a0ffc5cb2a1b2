/*
 * Lays out, draws and describes the tilesets that drawn tilemap layers use. Tilesets are picked as
 * positions in the document, each gets a place in a stack of strips, and both the pixels and the
 * JSON work out a tile's position from that place, so the two agree. Layout and drawing are
 * unscaled; the JSON multiplies by the sheet's scale as it writes.
 */
#include "flatten/sheets/TilesetSheet.h"

#include <algorithm>
#include <set>
#include <nlohmann/json.hpp>

#include "asefile/CelPixels.h"
#include "asefile/DecodeCel.h"
#include "asefile/QuotedName.h"
#include "flatten/plan/ExportPlan.h"
#include "flatten/Utf8.h"
#include "flatten/Version.h"

namespace flatten {

// `drawn` needs an entry for each layer. A layer refers to a tileset by id while the result holds
// positions, hence the inner search; a layer whose id matches none adds nothing.
std::vector<size_t> DrawnTilesets(const asefile::Document& d, const std::vector<bool>& drawn) {
    std::vector<size_t> out;
    for (size_t l = 0; l < d.layers.size(); ++l) {
        if (!drawn[l] || d.layers[l].type != asefile::LayerType::Tilemap) continue;
        for (size_t t = 0; t < d.tilesets.size(); ++t)
            if (d.tilesets[t].id == d.layers[l].tilesetIndex && std::find(out.begin(), out.end(), t) == out.end())
                out.push_back(t);
    }
    return out;
}

TilesetSheet LayOutTilesets(const asefile::Document& d, const std::vector<size_t>& tilesets, uint32_t columns) {
    TilesetSheet sheet;
    // A tileset stored elsewhere gives its tile count unchecked: the sizes are summed wide and
    // held at the largest 32-bit value, so the canvas limit refuses them instead of a wrap.
    uint64_t width = 0, height = 0;
    for (size_t t : tilesets) {
        const asefile::Tileset& set = d.tilesets[t];
        // The strip is never wider than its tile count, and at least 1 so that an empty tileset
        // does not divide by zero below.
        const uint32_t across = std::max<uint32_t>(1, columns ? std::min(columns, set.tileCount) : set.tileCount);
        // Rounded up: 10 tiles at 4 across take (10 + 3) / 4 = 3 rows, and no tiles take 0 rows.
        const uint64_t rows = (uint64_t(set.tileCount) + across - 1) / across;
        sheet.places.push_back({t, 0, uint32_t(std::min<uint64_t>(height, UINT32_MAX)), across});
        width = std::max(width, uint64_t(across) * set.tileWidth);
        height += rows * set.tileHeight;
        sheet.tiles += set.tileCount;
    }
    sheet.width = uint32_t(std::min<uint64_t>(width, UINT32_MAX));
    sheet.height = uint32_t(std::min<uint64_t>(height, UINT32_MAX));
    return sheet;
}

// Expects a size that has passed the canvas limit: once a width or height has been held at the
// 32-bit maximum, it no longer matches the places.
asefile::RgbaImage DrawTilesets(const asefile::Document& d, const TilesetSheet& sheet) {
    asefile::RgbaImage image{sheet.width, sheet.height, std::vector<asefile::Rgba>(size_t(sheet.width) * sheet.height)};
    for (const TilesetPlace& place : sheet.places) {
        const asefile::Tileset& set = d.tilesets[place.tileset];
        if (!set.hasImage) continue;  // external tilesets are left clear
        const asefile::Image tiles = asefile::DecodeTilesetImage(d, set);
        const size_t bpp = size_t(d.BytesPerPixel());
        for (uint32_t i = 0; i < set.tileCount; ++i) {
            // Tile 5 in 4 columns of 16x16 tiles sits one tile right and one down, at place + (16,
            // 16).
            const uint32_t x0 = place.x + (i % place.columns) * set.tileWidth,
                           y0 = place.y + (i / place.columns) * set.tileHeight;
            // The decoded image is one tile wide with the tiles stacked in order, so row 2 of
            // 16x16 tile 3 starts at pixel (3 * 16 + 2) * 16 = 800. Rows are converted one at a
            // time because in the sheet they are a full sheet width apart.
            for (uint32_t y = 0; y < set.tileHeight; ++y)
                asefile::PixelsToRgba(d, false, tiles.pixels.data() + ((size_t(i) * set.tileHeight + y) * set.tileWidth) * bpp,
                                      set.tileWidth, image.pixels.data() + size_t(y0 + y) * sheet.width + x0);
        }
    }
    return image;
}

std::string TilesetJson(const ExportRequest& r, const asefile::Document& d, const std::string& title, const TilesetSheet& sheet,
                        const std::string& image, bool& replaced) {
    using nlohmann::ordered_json;
    // Names from the document and the command go through here before they enter the JSON, and
    // `replaced` is passed along to report on them.
    const auto text = [&](const std::string& s) { return ValidUtf8(s, replaced); };
    const bool hash = r.format == DataFormat::JsonHash;
    // Hash output keys each record by its tile name; array output puts that name in the record's
    // "filename" instead.
    ordered_json frames = hash ? ordered_json::object() : ordered_json::array(), tilesets = ordered_json::array();
    std::set<std::string> keys;
    for (const TilesetPlace& place : sheet.places) {
        const asefile::Tileset& set = d.tilesets[place.tileset];
        // An unnamed tileset goes by its id in the tile names, while its entry in meta.tilesets
        // keeps the empty name.
        const std::string name = set.name.empty() ? std::to_string(set.id) : set.name;
        for (uint32_t i = 0; i < set.tileCount; ++i) {
            const uint32_t k = sheet.scale, w = set.tileWidth * k, h = set.tileHeight * k;
            // Scaled after the unscaled position is complete: the tile at (16, 16) is at (32, 32)
            // for scale 2.
            const uint32_t x = (place.x + (i % place.columns) * set.tileWidth) * k,
                           y = (place.y + (i / place.columns) * set.tileHeight) * k;
            ordered_json record;
            const std::string key = text(title + " " + name + " " + std::to_string(i));
            if (!hash) record["filename"] = key;
            record["frame"] = {{"x", x}, {"y", y}, {"w", w}, {"h", h}};
            record["rotated"] = false;
            record["trimmed"] = false;
            record["spriteSourceSize"] = {{"x", 0}, {"y", 0}, {"w", w}, {"h", h}};
            record["sourceSize"] = {{"w", w}, {"h", h}};
            record["duration"] = 0;
            if (!hash) {
                frames.push_back(record);
                continue;
            }
            // Compared in the form that is written, after text(). Two tilesets named "ground"
            // would both give "<title> ground 0"; an array can hold both, an object cannot.
            if (!keys.insert(key).second)
                throw PlanError("--data: two tiles are named " + asefile::QuotedName(key) +
                                " (tilesets of one name); json-hash keys must differ, use --format json-array");
            // The keys are told apart above; the object's own insert would search it again.
            using Records = ordered_json::object_t::Container;
            // ordered_json keeps an object as a vector of pairs, so appending to that base keeps
            // tile order and avoids a search per tile that would make the whole quadratic. It
            // skips the duplicate check too, so the set must be asked first.
            static_cast<Records&>(frames.get_ref<ordered_json::object_t&>()).emplace_back(key, std::move(record));
        }
        // Sizes and positions are scaled; the tile and column counts are not.
        tilesets.push_back({{"name", text(set.name)},
                            {"id", set.id},
                            {"tileSize", {{"w", set.tileWidth * sheet.scale}, {"h", set.tileHeight * sheet.scale}}},
                            {"tileCount", set.tileCount},
                            {"columns", place.columns},
                            {"x", place.x * sheet.scale},
                            {"y", place.y * sheet.scale}});
    }
    ordered_json root;
    root["frames"] = frames;
    root["meta"] = {{"app", "aseflatten"},
                    {"version", ToolVersion()},
                    {"image", text(image)},
                    {"format", "RGBA8888"},
                    {"size", {{"w", sheet.width * sheet.scale}, {"h", sheet.height * sheet.scale}}},
                    {"scale", std::to_string(sheet.scale)},
                    {"tilesets", tilesets}};
    // The replace handler makes dump write a substitute for invalid UTF-8, where the default would
    // throw.
    return root.dump(1, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace flatten
