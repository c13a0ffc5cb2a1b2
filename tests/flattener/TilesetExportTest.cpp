// --export-tileset round trip: every tilemap cel is rebuilt from the exported tileset sheet
// (places from the JSON) and the cel's tile ids and flips, and must equal the frame the tool
// flattens.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "FlattenerTestSupport.h"
#include "asefile/DecodeCel.h"
#include "flatten/png/Png.h"

namespace flattener_test {
namespace {

using namespace asefile;
using namespace asefile::writer;

// 4x4 RGBA tiles, every pixel its own colour so a wrong tile, place or flip shows.
TilesetSpec Tiles(uint32_t id, uint32_t count, uint8_t seed) {
    // Tile 0 gets alpha 0 and the others 255, so no pixel is half transparent and the rebuild
    // needs no blending. With seed 5, the first pixel of tile 1 (i = 16) is red 16 * 13 + 5 = 213,
    // green 112, blue 15 + 40 = 55.
    TilesetSpec t;
    t.id = id;
    t.tileWidth = t.tileHeight = 4;
    t.tileCount = count;
    t.name = "set" + std::to_string(id);
    for (uint32_t i = 0; i < count * 16; ++i)
        t.pixels.insert(t.pixels.end(),
                        {uint8_t(i * 13 + seed), uint8_t(i * 7), uint8_t(seed * 3 + i / 16 * 40), uint8_t(i < 16 ? 0 : 255)});
    return t;
}

// Width and height count tiles, not pixels. The number of tiles must be a multiple of columns,
// which must not be 0: 8 tiles in 4 columns give 2 rows, while a remainder would be cut off by the
// division. The height is taken before the vector is moved away.
CelSpec Map(uint16_t layer, int16_t x, int16_t y, uint16_t columns, std::vector<uint32_t> tiles) {
    CelSpec c;
    c.layer = layer;
    c.type = CelType::CompressedTilemap;
    c.x = x, c.y = y;
    c.width = columns;
    c.height = uint16_t(tiles.size() / columns);
    c.tiles = std::move(tiles);
    return c;
}

// Two tilemap layers on two tilesets, maps offset and partly off the canvas, with every flip.
DocumentSpec TwoTilesets() {
    DocumentSpec d;
    d.width = 14, d.height = 10;
    d.layers = {Layer("back", 0, 255, 0, LayerType::Tilemap), Layer("front", 0, 255, 0, LayerType::Tilemap)};
    d.layers[1].tilesetIndex = 1;
    d.tilesets = {Tiles(0, 6, 5), Tiles(1, 3, 90)};
    // Flip bits, or-ed onto the tile id: 2 | X is stored as 0x20000002.
    const uint32_t X = 0x20000000, Y = 0x40000000, D = 0x80000000;
    // The front map covers x 9 to 16 and y 6 to 13 of a 14x10 canvas, so it runs off the right and
    // the bottom; the second frame's map starts at x -2 and runs off the left. Ids must stay below
    // their set's tile count: up to 5 for the back layer, up to 2 for the front.
    d.frames = {FrameSpec{100, {Map(0, 0, 0, 3, {1, 2 | X, 3, 4 | Y, 5 | D, 0}), Map(1, 9, 6, 2, {1, 2 | X | Y, 0, 1 | D})}, {}},
                FrameSpec{100, {Map(0, -2, 3, 4, {5, 4, 3, 2, 1 | X | Y | D, 0, 2, 2})}, {}}};
    return d;
}

// Exports the tileset sheet and the flattened frames in separate runs, then draws each frame again
// from the sheet alone and compares pixel by pixel. An error in the sheet, in the JSON places or
// in the flips shows as a differing pixel.
TEST(TilesetExport, EveryTilemapCelIsRebuiltFromTheSheet) {
    ScratchDir dir;
    const fs::path input = dir.Write("tiles.aseprite", Write(TwoTilesets()));
    // Columns "0" stands for leaving --sheet-columns out, which tests the tool's own layout.
    for (const auto& [columns, scale] : {std::pair{"0", "1"}, std::pair{"2", "1"}, std::pair{"4", "3"}}) {
        std::vector<std::string> args = {input.string(),
                                         "--export-tileset",
                                         "--sheet",
                                         (dir / "t.png").string(),
                                         "--data",
                                         (dir / "t.json").string(),
                                         "--scale",
                                         scale,
                                         "-q"};
        if (std::string(columns) != "0") args.insert(args.end(), {"--sheet-columns", columns});
        RunResult run = ExportInProcess(args);
        ASSERT_EQ(run.status, 0) << run.err;
        // The frames are exported without --scale, so the comparison runs in sprite pixels
        // whatever the sheet's scale is.
        run = ExportInProcess({input.string(), "-o", (dir / "f{frame}.png").string(), "-q"});
        ASSERT_EQ(run.status, 0) << run.err;
        const asefile::RgbaImage sheet = flatten::ReadPng((dir / "t.png").string());
        const nlohmann::json json = nlohmann::json::parse(std::ifstream(dir / "t.json"));
        ASSERT_EQ(json["meta"]["tilesets"].size(), 2u);
        EXPECT_EQ(json["frames"].size(), 9u);  // every tile, the empty ones too
        const uint32_t k = uint32_t(std::stoi(json["meta"]["scale"].get<std::string>()));
        // stoi stops at the first character that is not a digit, so turning the number back into
        // text also catches a scale with something after it.
        ASSERT_EQ(std::to_string(k), scale);

        // Tile ids and flips come from decoding the document here, independent of what the tool
        // exported.
        const Document d = DecodeAll(ReadAseFile(std::make_shared<const std::vector<uint8_t>>(Write(TwoTilesets()))));
        for (size_t f = 0; f < d.frames.size(); ++f) {
            std::vector<Rgba> rebuilt(size_t(d.header.width) * d.header.height);
            for (const Cel& cel : d.frames[f].cels) {
                const asefile::Layer& layer = d.layers[cel.layer];
                const Tileset& set = *FindTileset(d, layer.tilesetIndex);
                // Stays null if the JSON lacks this tileset's id, and the tileCount check below
                // then fails.
                nlohmann::json place;
                for (const nlohmann::json& t : json["meta"]["tilesets"])
                    if (t["id"] == set.id) place = t;
                ASSERT_EQ(place["tileCount"], set.tileCount);
                ASSERT_EQ(place["tileSize"]["w"], set.tileWidth * k);
                // px and py are already in scaled sheet pixels, so they are added outside the
                // multiplication by k below; columns counts tiles.
                const uint32_t columns = place["columns"], px = place["x"], py = place["y"];
                const Tilemap& map = cel.content->tilemap;
                for (uint32_t row = 0; row < map.rows; ++row)
                    for (uint32_t col = 0; col < map.columns; ++col) {
                        const uint32_t value = map.tiles[size_t(row) * map.columns + col], id = value & map.idMask;
                        for (uint32_t v = 0; v < set.tileHeight; ++v)
                            for (uint32_t u = 0; u < set.tileWidth; ++u) {
                                // su and sv are the place in the stored tile that lands on (u, v).
                                // The mirrors come first and the diagonal swap last, and the order
                                // matters: with X and D set, u = 0, v = 1 mirrors to (3, 1) and
                                // swaps to (1, 3), while swapping first would give (2, 0). The
                                // swap also relies on the tiles being square.
                                uint32_t su = value & map.xFlipMask ? set.tileWidth - 1 - u : u;
                                uint32_t sv = value & map.yFlipMask ? set.tileHeight - 1 - v : v;
                                if (value & map.diagonalFlipMask) std::swap(su, sv);
                                const int x = cel.x + int(col * set.tileWidth + u), y = cel.y + int(row * set.tileHeight + v);
                                if (x < 0 || y < 0 || x >= d.header.width || y >= d.header.height) continue;
                                // Reads the top left pixel of the k x k block that one tile pixel
                                // becomes. At scale 3 with 4 columns, tile 5 is in row 1, column
                                // 1; su = 2, sv = 0 then reads x = px + (4 + 2) * 3 = px + 18 and
                                // y = py + 4 * 3 = py + 12.
                                const Rgba p = sheet.pixels[size_t(py + (id / columns * set.tileHeight + sv) * k) * sheet.width +
                                                            px + (id % columns * set.tileWidth + su) * k];
                                if (p.a) rebuilt[size_t(y) * d.header.width + size_t(x)] = p;  // opaque tiles cover
                            }
                    }
            }
            const asefile::RgbaImage frame = flatten::ReadPng((dir / ("f" + std::to_string(f) + ".png")).string());
            // Two fully transparent pixels count as equal whatever colour they carry.
            for (size_t i = 0; i < rebuilt.size(); ++i)
                ASSERT_TRUE(frame.pixels[i] == rebuilt[i] || (frame.pixels[i].a == 0 && rebuilt[i].a == 0))
                    << "columns " << columns << " frame " << f << " pixel " << i % d.header.width << "," << i / d.header.width;
        }
    }
}

TEST(TilesetExport, AskedOfASpriteWithoutTilemapsOrWithoutASheetIsRefused) {
    ScratchDir dir;
    DocumentSpec plain;
    plain.width = plain.height = 2;
    plain.layers = {Layer("paint")};
    plain.frames = {FrameSpec{100, {ImageCel(0, 0, 0, 2, 2, Fill(4, {1, 2, 3, 255}))}, {}}};
    const fs::path input = dir.Write("plain.aseprite", Write(plain));
    RunResult run = RunAseflatten({input.string(), "--export-tileset", "--sheet", (dir / "t.png").string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("no drawn tilemap layer"), std::string::npos) << run.err;
    // This sprite has no tilemap either, yet the answer is about --sheet: the missing option is
    // reported first.
    run = RunAseflatten({input.string(), "--export-tileset", "-o", (dir / "t.png").string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("give --sheet"), std::string::npos) << run.err;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"plain.aseprite"});
}

// Tile counts a file states (unchecked when the tileset is stored elsewhere) are refused
// before the sheet or its JSON is built: no wrapped size, no runaway JSON, no lost keys.
TEST(TilesetExport, HostileTileCountsAndNamesAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        uint32_t flags, count;
        uint16_t tileWidth, tileHeight;
        std::vector<std::string> options;
        int status;
        const char* error;
    };
    // The first count times 5 pixels is 4294967300, which is 4 in 32 bits. The second, times 16,
    // is 68719476720, also past 32 bits. In the third, 1000 columns keep the sheet at 100 rows of
    // one pixel for that set, so the JSON is what grows too large; its 100003 tiles are these
    // 100000 and the other set's 3. The fourth picks layer 'back' to leave out the other set,
    // which does have pixels.
    const std::vector<Case> cases = {
        {"rows wrap to 4 pixels", kTilesetExternal, 0x33333334u, 1, 5, {"--sheet-columns", "1"}, 1, "the tileset sheet has"},
        {"width wraps", kTilesetExternal, 0xffffffffu, 16, 16, {}, 1, "the tileset sheet has"},
        {"JSON past the memory budget",
         kTilesetExternal,
         100000,
         1,
         1,
         {"--sheet-columns", "1000", "--max-memory", "100000000"},
         1,
         "the JSON of 100003 tiles needs about 342 MiB"},
        {"tiles without pixels",
         kTilesetExternal,
         0xffffffffu,
         0,
         16,
         {"--layer", "back"},
         2,
         "the drawn tilesets have no tile pixels"},
        {"two tilesets of one name", kTilesetEmbedded, 2, 4, 4, {}, 2, "two tiles are named 'tiles set0 0'"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        DocumentSpec d = TwoTilesets();
        d.tilesets[0].flags = c.flags;
        d.tilesets[0].tileCount = c.count;
        d.tilesets[0].tileWidth = c.tileWidth, d.tilesets[0].tileHeight = c.tileHeight;
        if (c.flags == kTilesetEmbedded) {
            // Replaces the tileset whole, so its pixels match the new count; the shared name then
            // makes both sets claim the same key for tile 0.
            d.tilesets[0] = Tiles(0, c.count, 5);
            d.tilesets[1].name = d.tilesets[0].name;
            d.frames = {FrameSpec{100, {Map(0, 0, 0, 1, {1}), Map(1, 0, 0, 1, {1})}, {}}};
        } else {
            // The stated count now stands without any pixel data behind it.
            d.tilesets[0].pixels.clear();
            d.frames = {FrameSpec{100, {Map(1, 0, 0, 1, {1})}, {}}};  // the stored-elsewhere tileset's layer has no cel
        }
        const fs::path input = dir.Write("tiles.aseprite", Write(d));
        std::vector<std::string> args = {input.string(),           "--export-tileset", "--sheet",
                                         (dir / "t.png").string(), "--data",           (dir / "t.json").string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult run = RunAseflatten(args);
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.what << ": " << run.err;
        // Must come before the array run below, which does write the sheet and the JSON.
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"tiles.aseprite"}) << c.what;
        if (c.flags == kTilesetEmbedded) {  // the array form keeps every tile
            args.insert(args.end(), {"--format", "json-array"});
            EXPECT_EQ(ExportInProcess(args).status, 0) << c.what;
            // Two tiles of the first set and three of the second: entries in an array need no
            // unique names.
            EXPECT_EQ(nlohmann::json::parse(std::ifstream(dir / "t.json"))["frames"].size(), 5u);
        }
    }
}

}  // namespace
}  // namespace flattener_test
