// The reader on files made by the fixture writer: what goes in comes back out, and every
// malformed variant is refused with its own message, in the reader and in aseflatten.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "FlattenerTestSupport.h"
#include "asefile/Inflate.h"
#include "flatten/LimitHint.h"

namespace flattener_test {
namespace {

using namespace asefile;
using namespace asefile::writer;

// An image cel of one colour.
CelSpec Image(uint16_t layer, int16_t x, int16_t y, uint16_t w, uint16_t h, Rgba pixel) {
    // The cast comes before the product because two uint16_t values multiply as int, which 65535 x
    // 65535 would overflow.
    return ImageCel(layer, x, y, w, h, Fill(size_t(w) * h, pixel));
}

// A linked cel carries no pixels of its own: it names an earlier frame, and the cel on the same
// layer there supplies them.
CelSpec Linked(uint16_t layer, uint16_t frame, int16_t x = 0, int16_t y = 0) {
    CelSpec c;
    c.layer = layer;
    c.type = CelType::Linked;
    c.linkedFrame = frame;
    c.x = x;
    c.y = y;
    return c;
}

// Four frames, a group with two children, linked cels, tags: the base of the variants.
DocumentSpec Base() {
    DocumentSpec d;
    d.width = 8;
    d.height = 6;
    // The arguments after the name are blend mode, opacity, child level and type. Cels name layers
    // by their place in this list, so "multiply" is 2 and "screen" is 3, both children of the
    // group at 1.
    d.layers = {Layer("back"), Layer("group", 0, 255, 0, LayerType::Group), Layer("multiply", 1, 200, 1),
                Layer("screen", 2, 100, 1)};
    FrameSpec f0, f1, f2, f3;
    // The variants below reach into this spec by position: frames[0].cels[1] is the image cel on
    // "multiply", the one most of them damage. Adding or reordering cels here changes what those
    // rows test.
    f0.cels = {Image(0, 0, 0, 8, 6, {10, 20, 30, 255}), Image(2, 1, 2, 3, 2, {200, 100, 50, 128})};
    f0.cels[1].opacity = 77;
    f1.cels = {Linked(0, 0), Image(3, -2, 4, 5, 4, {1, 2, 3, 4})};
    // A negative z-index and, above, a negative x show that both are read back as signed numbers.
    f1.cels[1].zIndex = -3;
    f1.duration = 250;
    f2.cels = {Linked(0, 0), Linked(3, 1, -2, 4)};
    // Frame 2 holds only a link to frame 0 on this layer, so this one is a link to a link.
    f3.cels = {Linked(0, 2)};
    d.frames = {f0, f1, f2, f3};
    // The numbers are first frame, last frame and direction. The last tag ends on frame 3, the
    // last one there is, so moving its end to 4 is enough to break it.
    d.tags = {{0, 1, 2, "walk", {1, 2, 3, 255}}, {2, 3, 0, "idle", {4, 5, 6, 255}}};
    return d;
}

TEST(ReaderRoundTrip, LayersCelsLinksTagsAndDurationsComeBack) {
    Document d = DecodeAll(ReadAseFile(Write(Base())));
    EXPECT_EQ(d.header.width, 8);
    EXPECT_EQ(d.header.height, 6);
    ASSERT_EQ(d.layers.size(), 4u);
    EXPECT_EQ(d.layers[2].name, "multiply");
    EXPECT_EQ(d.layers[2].blendMode, 1);
    EXPECT_EQ(d.layers[2].opacity, 200);
    // The file stores nesting levels, not parents: both children have level 1 and follow the group
    // at index 1, which is how the reader arrives at 1. Top-level layers get -1.
    EXPECT_EQ(d.layers[2].parent, 1);
    EXPECT_EQ(d.layers[3].parent, 1);
    EXPECT_EQ(d.layers[1].parent, -1);
    ASSERT_EQ(d.frames.size(), 4u);
    EXPECT_EQ(d.frames[1].duration, 250);
    // The base leaves this frame's duration alone, so 100 is the default of the spec, against the
    // 250 set on frame 1.
    EXPECT_EQ(d.frames[0].duration, 100);
    const Cel& first = d.frames[0].cels[1];
    EXPECT_EQ(first.opacity, 77);
    EXPECT_EQ(first.content->image.width, 3u);
    EXPECT_EQ(first.content->image.pixels, Fill(6, {200, 100, 50, 128}));
    EXPECT_EQ(d.frames[1].cels[1].zIndex, -3);
    EXPECT_EQ(d.frames[1].cels[1].x, -2);
    // Links share their target's pixels, through chains of links too.
    EXPECT_EQ(d.frames[3].cels[0].content, d.frames[0].cels[0].content);
    EXPECT_EQ(d.frames[2].cels[1].content, d.frames[1].cels[1].content);
    ASSERT_EQ(d.tags.size(), 2u);
    EXPECT_EQ(d.tags[0].name, "walk");
    EXPECT_EQ(d.tags[0].direction, 2);
    EXPECT_EQ(d.tags[1].from, 2);
    EXPECT_EQ(d.tags[1].userData.color, (Rgba{4, 5, 6, 255}));
}

// An indexed sprite with one tilemap layer: a 2 x 2 map of 2 x 2 tiles from tileset 0.
DocumentSpec Tilemaps() {
    DocumentSpec d;
    d.width = d.height = 4;
    // With a depth of 8 a pixel is one byte, an index into the palette below.
    d.depth = 8;
    d.transparentIndex = 2;
    // The last entry is the one that is not opaque, which lets the old palette chunk, read later,
    // be told from the new one.
    d.palette = {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 128}};
    d.layers = {Layer("tiles", 0, 255, 0, LayerType::Tilemap)};
    TilesetSpec t;
    t.tileWidth = t.tileHeight = 2;
    t.tileCount = 2;
    // Tiles lie one after the other, so two tiles of 2 x 2 take 8 bytes.
    t.pixels = {0, 0, 0, 0, 1, 3, 2, 1};  // tile 0 empty, tile 1 = [1 3; 2 1]
    d.tilesets = {t};
    CelSpec map;
    map.type = CelType::CompressedTilemap;
    map.width = map.height = 2;
    // An entry holds the tile id in its low bits and the flips in high ones, so a check of the id
    // has to mask the flips off first.
    map.tiles = {1, 0, 0, 1 | 0x20000000};  // the last one flipped in x
    d.frames = {FrameSpec{100, {map}, {}}};
    return d;
}

TEST(ReaderRoundTrip, IndexedPalettesOldAndNewAndTilemaps) {
    DocumentSpec d = Tilemaps();
    // These refer into the spec rather than copy it, so the comparisons below are with exactly
    // what was written.
    const TilesetSpec& t = d.tilesets[0];
    const CelSpec& map = d.frames[0].cels[0];
    Document read = DecodeAll(ReadAseFile(Write(d)));
    EXPECT_EQ(read.palette, d.palette);
    ASSERT_EQ(read.tilesets.size(), 1u);
    EXPECT_EQ(read.tilesets[0].image.pixels, t.pixels);
    // The entries are compared whole, so the flip bit has to survive next to the tile id.
    EXPECT_EQ(read.frames[0].cels[0].content->tilemap.tiles, map.tiles);

    d.oldPaletteChunk = true;  // no alpha in the old chunk: entries come back opaque
    read = ReadAseFile(Write(d));
    ASSERT_EQ(read.palette.size(), 4u);
    EXPECT_EQ(read.palette[3], (Rgba{0, 0, 255, 255}));
}

TEST(ReaderRoundTrip, UnknownChunksAreSkippedBySize) {
    DocumentSpec d = Base();
    // The empty last member leaves the chunk's size to the writer; the malformed rows put a false
    // size there. The five-byte body makes the chunk 11 bytes long, so a reader that assumed even
    // sizes would lose its place.
    d.frames[0].extraChunks = {{0x7777, {1, 2, 3, 4, 5}, {}}, {0x2007, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}}};
    Document read = ReadAseFile(Write(d));
    EXPECT_EQ(read.frames[0].cels.size(), 2u);
}

// Byte offsets in a written file, found by walking it (the writer's layout is fixed).
size_t FirstChunkOffset(const std::vector<uint8_t>& file, uint16_t type) {
    // The first frame follows the 128-byte file header and starts with its own size, low byte
    // first. The top byte is widened before the shift, since as an int it could turn negative.
    size_t frameEnd = 128 + (file[128] | file[129] << 8 | file[130] << 16 | size_t(file[131]) << 24);
    // Chunks begin after the 16-byte frame header. Six bytes, a 32-bit size and a 16-bit type, are
    // needed before a chunk can be looked at.
    for (size_t at = 128 + 16; at + 6 <= frameEnd;) {
        size_t size = file[at] | file[at + 1] << 8 | file[at + 2] << 16 | size_t(file[at + 3]) << 24;
        if ((file[at + 4] | file[at + 5] << 8) == type) return at;
        // The size counts the chunk's own header. A size of 0 would loop here for ever, so walk
        // the file before damaging its chunk sizes.
        at += size;
    }
    // Offset 0 stands for "not found" and the callers do not test for it: they would then patch
    // the file header. Ask only for chunk types that the spec puts in the first frame.
    return 0;
}

// Overwrites in place and without a bounds check. The file keeps its length, so the sizes around
// the patched field still hold and the one lie is what the reader meets.
void Put32(std::vector<uint8_t>& file, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void Put16(std::vector<uint8_t>& file, size_t at, uint16_t v) {
    file[at] = uint8_t(v);
    file[at + 1] = uint8_t(v >> 8);
}

// Hands over the whole document, not just its first frame: rows use it to change layers, tags and
// later frames too. The base is built anew for each call, so no change leaks into another row.
DocumentSpec WithFirstFrame(std::function<void(DocumentSpec&)> change) {
    DocumentSpec d = Base();
    change(d);
    return d;
}

// The size and the stream are given separately so that they can disagree, as the rows that
// override a cel's body need.
std::vector<uint8_t> CelBody(uint16_t w, uint16_t h, const std::vector<uint8_t>& stream) {
    ByteWriter b;
    b.U16(w).U16(h).Append(stream);
    return b.bytes;
}

// Gives a well-formed stream, so a row that uses it unchanged fails for the size declared around
// it and not for the compression.
std::vector<uint8_t> Zlib(const std::vector<uint8_t>& raw) { return Deflate(raw.data(), raw.size()); }

// One damaged file and the refusal it must meet. Both parameterized tests below run on every row,
// so a new row covers the reader and the command line at once.
struct Malformed {
    std::string name;
    // A function rather than the bytes, so that listing the rows stays cheap and a file is built
    // only when its test runs.
    std::function<std::vector<uint8_t>()> make;
    std::string message;               // part of the error text
    std::optional<LimitKind> limit{};  // refused by this limit rather than as malformed
    Limits limits{};
};
// googletest finds this by the argument's type and prints the row's name. It has to stay in the
// namespace of Malformed to be found.
void PrintTo(const Malformed& m, std::ostream* os) { *os << m.name; }

std::vector<Malformed> MalformedCases() {
    Limits smallInflate;
    smallInflate.maxDecompressedBytes = 1 << 20;
    return {
        {"truncated_header",
         [] {
             auto f = Write(Base());
             f.resize(100);
             return f;
         },
         "too short for the 128-byte header"},
        {"truncated_file",
         [] {
             // The sizes written ahead of the cut still count the ten lost bytes.
             auto f = Write(Base());
             f.resize(f.size() - 10);
             return f;
         },
         "file is truncated"},
        {"bad_magic",
         [] {
             auto f = Write(Base());
             f[4] = 0;
             return f;
         },
         "not an .aseprite file"},
        {"frame_size_past_end",
         [] {
             auto f = Write(Base());
             Put32(f, 128, 1 << 30);
             return f;
         },
         "runs past the end of the file"},
        {"chunk_size_past_end",
         [] { return Write(WithFirstFrame([](DocumentSpec& d) {
                  d.frames[0].extraChunks = {{0x2222, {1, 2}, 5000}};
              })); },
         "runs past the end of its frame"},
        {"chunk_size_below_6",
         [] { return Write(WithFirstFrame([](DocumentSpec& d) {
                  // A chunk's size includes its 6-byte header, so 3 would send the reader back
                  // into the header it has just read.
                  d.frames[0].extraChunks = {{0x2222, {1, 2}, 3}};
              })); },
         "is below 6"},
        {"raw_cel_size_lies",
         [] {
             return Write(WithFirstFrame([](DocumentSpec& d) {
                 d.frames[0].cels[1].type = CelType::Raw;
                 // 100 x 100 pixels of 4 bytes make the 40000 in the message; the body holds 4
                 // pixels, 16 bytes.
                 d.frames[0].cels[1].bodyOverride = CelBody(100, 100, Fill(4, {}));
             }));
         },
         "raw cel 100x100 needs 40000 bytes"},
        {"zlib_stream_short",
         [] {
             return Write(WithFirstFrame([](DocumentSpec& d) {
                 // 8 x 8 pixels need 256 bytes, and the stream holds 16 pixels, which is 64.
                 d.frames[0].cels[1].bodyOverride = CelBody(8, 8, Zlib(Fill(16, {1, 1, 1, 1})));
             }));
         },
         "zlib stream ends early, 64 of 256 bytes"},
        {"zlib_stream_long",
         [] {
             return Write(WithFirstFrame([](DocumentSpec& d) {
                 // The opposite case: 2 x 2 pixels need 16 bytes, and the stream goes on to 256.
                 d.frames[0].cels[1].bodyOverride = CelBody(2, 2, Zlib(Fill(64, {1, 1, 1, 1})));
             }));
         },
         "inflates to more than the expected 16 bytes"},
        {"zlib_stream_cut",
         [] {
             return Write(WithFirstFrame([](DocumentSpec& d) {
                 auto z = Zlib(Fill(64, {1, 2, 3, 4}));
                 // Six bytes are the 4-byte checksum and the last two of the compressed data
                 // before it.
                 z.resize(z.size() - 6);
                 d.frames[0].cels[1].bodyOverride = CelBody(8, 8, z);
             }));
         },
         "zlib stream"},
        {"zlib_stream_corrupt",
         [] {
             return Write(WithFirstFrame([](DocumentSpec& d) {
                 // The first two bytes are a valid zlib header. The 0xff after them asks for block
                 // type 3, which deflate reserves, so inflating fails at the first block.
                 d.frames[0].cels[1].bodyOverride = CelBody(2, 2, {0x78, 0x9c, 0xff, 0xff, 0xff, 0xff});
             }));
         },
         "corrupt zlib stream"},
        {"link_to_missing_frame",
         [] { return Write(WithFirstFrame([](DocumentSpec& d) { d.frames[3].cels[0].linkedFrame = 9; })); },
         "links to frame 9, which is not an earlier frame"},
        {"link_forward", [] { return Write(WithFirstFrame([](DocumentSpec& d) { d.frames[1].cels[0].linkedFrame = 2; })); },
         "which is not an earlier frame"},
        {"link_to_frame_without_cel",
         [] { return Write(WithFirstFrame([](DocumentSpec& d) { d.frames[2].cels[1].linkedFrame = 0; })); },
         "which has no cel on that layer"},
        {"layer_index_out_of_range", [] { return Write(WithFirstFrame([](DocumentSpec& d) { d.frames[0].cels[1].layer = 7; })); },
         "cel refers to layer 7, but only 4 layers are defined"},
        {"cel_on_group", [] { return Write(WithFirstFrame([](DocumentSpec& d) { d.frames[0].cels[1].layer = 1; })); },
         "which is a group"},
        {"two_cels_one_layer",
         [] { return Write(WithFirstFrame([](DocumentSpec& d) { d.frames[0].cels.push_back(d.frames[0].cels[1]); })); },
         "second cel for layer 'multiply'"},
        {"child_level_jump", [] { return Write(WithFirstFrame([](DocumentSpec& d) { d.layers[2].childLevel = 2; })); },
         "more than one below"},
        {"parent_not_group", [] { return Write(WithFirstFrame([](DocumentSpec& d) { d.layers[1].type = LayerType::Image; })); },
         "which is not a group"},
        {"layer_name_past_chunk",
         [] {
             auto f = Write(Base());
             // Past the 6-byte chunk header and 16 bytes of fixed fields lies the length of the
             // layer's name.
             Put16(f, FirstChunkOffset(f, 0x2004) + 6 + 16, 1000);
             return f;
         },
         "layer name needs 1000 bytes"},
        {"unknown_cel_type",
         [] {
             auto f = Write(Base());
             // The cel type comes after layer, x and y of two bytes each and one byte of opacity,
             // hence 7.
             Put16(f, FirstChunkOffset(f, 0x2005) + 6 + 7, 9);
             return f;
         },
         "unknown cel type 9"},
        {"unsupported_depth",
         [] {
             auto f = Write(Base());
             Put16(f, 12, 24);
             return f;
         },
         "unsupported colour depth 24"},
        {"tag_past_last_frame", [] { return Write(WithFirstFrame([](DocumentSpec& d) { d.tags[1].to = 4; })); },
         "tag 'idle' spans frames 2..4"},
        {"palette_range",
         [] {
             auto f = Write(WithFirstFrame([](DocumentSpec& d) { d.palette = {{1, 2, 3, 255}, {4, 5, 6, 255}}; }));
             Put32(f, FirstChunkOffset(f, 0x2019) + 6 + 8, 5);  // last index past the size
             return f;
         },
         "does not fit a palette of 2"},
        {"huge_canvas",
         [] {
             auto f = Write(Base());
             // Width and height are the 16-bit fields at 8 and 10. Their product, 4294836225, just
             // fits 32 unsigned bits but not signed ones.
             Put16(f, 8, 65535);
             Put16(f, 10, 65535);
             return f;
         },
         "canvas 65535x65535 is 4294836225 pixels, above the limit", LimitKind::CanvasPixels},
        {"huge_cel",
         [] {
             // The stream holds only 16 bytes, yet the size limit is the error expected: the
             // declared size has to be refused before the stream is inflated.
             return Write(WithFirstFrame(
                 [](DocumentSpec& d) { d.frames[0].cels[1].bodyOverride = CelBody(65535, 65535, Zlib(Fill(4, {}))); }));
         },
         "cel 65535x65535 is 4294836225 pixels, above the limit", LimitKind::CelPixels},
        {"groups_nested_too_deep",
         [] {
             DocumentSpec d = Base();
             d.layers.resize(1);
             // Groups at levels 0 to 69, each inside the one before. The layer at level 65 is the
             // first with more than 64 groups around it, so the message says 65 and not 70.
             for (uint16_t level = 0; level < 70; ++level) d.layers.push_back(Layer("g", 0, 255, level, LayerType::Group));
             d.layers.push_back(Layer("deep", 0, 255, 70));
             // The base's cels point at layers that were just dropped, so an empty frame takes the
             // place of its frames.
             d.frames = {FrameSpec{}};
             return Write(d);
         },
         "is nested 65 groups deep, above the limit of 64", LimitKind::GroupDepth},
        {"zlib_bomb",
         [] {
             return Write(WithFirstFrame([](DocumentSpec& d) {
                 // 2048 x 2048 x 4 is 16777216 zero bytes, which pack very small. The declared
                 // size is honest, so only the 1 MiB limit of this row stands in the way.
                 d.frames[0].cels[1].bodyOverride = CelBody(2048, 2048, Zlib(std::vector<uint8_t>(2048 * 2048 * 4)));
             }));
         },
         "decompressed bytes, above the limit of 1048576", LimitKind::DecompressedBytes, smallInflate},
        // Tilemaps are expanded through their tileset while rendering: every refusal below
        // stands between a file and a read outside the tileset's image.
        {"tile_id_past_tileset",
         [] {
             DocumentSpec d = Tilemaps();
             // The tileset has tiles 0 and 1, so 2 is the first id past its end.
             d.frames[0].cels[0].tiles[2] = 2;
             return Write(d);
         },
         "tile id 2 is past the tileset's 2 tiles"},
        {"tileset_missing",
         [] {
             DocumentSpec d = Tilemaps();
             d.layers[0].tilesetIndex = 3;
             return Write(d);
         },
         "tileset 3 is missing"},
        {"tileset_not_in_file",
         [] {
             DocumentSpec d = Tilemaps();
             // Setting this flag alone drops the one that says the tiles are stored in the file.
             d.tilesets[0].flags = kTilesetZeroIsEmpty;
             d.tilesets[0].name = "ext";
             return Write(d);
         },
         "tileset 'ext' is not stored in this file"},
        {"tilemap_bits_per_tile",
         [] {
             auto f = Write(Tilemaps());
             // After the chunk header and 16 bytes of cel fields come the map's width and height,
             // 2 bytes each, and then the bits per tile.
             Put16(f, FirstChunkOffset(f, 0x2005) + 6 + 16 + 4, 12);
             return f;
         },
         "tilemap with 12 bits per tile"},
        {"tileset_id_twice",
         [] {
             DocumentSpec d = Tilemaps();
             d.tilesets.push_back(d.tilesets[0]);
             return Write(d);
         },
         "second tileset with id 0"},
        {"image_cel_on_tilemap_layer",
         [] {
             DocumentSpec d = Tilemaps();
             d.frames[0].cels[0] = Image(0, 0, 0, 2, 2, {1, 0, 0, 0});
             return Write(d);
         },
         "image cel on tilemap layer"},
        {"tilemap_cel_on_image_layer",
         [] {
             DocumentSpec d = Tilemaps();
             d.layers[0].type = LayerType::Image;
             return Write(d);
         },
         "tilemap cel on image layer"},
    };
}

class MalformedFiles : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedFiles, ReaderRefusesWithItsMessage) {
    const Malformed& m = GetParam();
    std::vector<uint8_t> bytes = m.make();
    try {
        // Reading alone may leave the cels' streams packed, so without DecodeAll the rows with a
        // bad stream could pass unnoticed.
        DecodeAll(ReadAseFile(bytes, m.limits));  // streams are checked when inflated
        FAIL() << "read without error";
    } catch (const LimitError& e) {
        // Stops the test here when the row names no limit, because the next line reads the
        // optional's value.
        ASSERT_TRUE(m.limit) << e.what();
        EXPECT_EQ(e.kind, *m.limit) << e.what();
        EXPECT_GT(e.value, e.limit) << e.what();
        EXPECT_NE(std::string(e.what()).find(m.message), std::string::npos) << e.what();
        // How to raise a limit is the command line's to say, not the reader's.
        EXPECT_EQ(std::string(e.what()).find("--max-"), std::string::npos) << e.what();
    } catch (const ReadError& e) {
        // A row that names a limit must not end up here: being refused as malformed would hide
        // that its limit was never reached.
        EXPECT_FALSE(m.limit) << e.what();
        EXPECT_NE(std::string(e.what()).find(m.message), std::string::npos) << e.what();
    }
}

TEST_P(MalformedFiles, AseflattenFailsWithOneLineAndWritesNothing) {
    const Malformed& m = GetParam();
    ScratchDir dir;
    fs::path input = dir.Write("bad.aseprite", m.make());
    // Asks for frames, a sheet and its data together, so the folder check at the end covers each
    // kind of output.
    std::vector<std::string> args = {input.string(),
                                     "-o",
                                     (dir / "out{frame}.png").string(),
                                     "--sheet",
                                     (dir / "sheet.png").string(),
                                     "--data",
                                     (dir / "sheet.json").string()};
    // Only this limit is carried over to the command line. A row that lowers another one needs its
    // option added here, or aseflatten would run with the default.
    if (m.limits.maxDecompressedBytes != Limits{}.maxDecompressedBytes)
        args.insert(args.end(), {"--max-decompressed-bytes", std::to_string(m.limits.maxDecompressedBytes)});
    RunResult r = RunAseflatten(args);
    EXPECT_EQ(r.status, 1) << r.err;
    // rfind with position 0 matches only at the start, so the line has to open with the program
    // and the input's path.
    EXPECT_EQ(r.err.rfind("aseflatten: " + input.string() + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(m.message), std::string::npos) << r.err;
    if (m.limit) {
        EXPECT_NE(r.err.find(std::string("(raise it with ") + flatten::LimitOption(*m.limit) + ")\n"), std::string::npos)
            << r.err;
    }
    // Exactly one newline: neither a second message nor a line without its end.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"bad.aseprite"});
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Variants, MalformedFiles, ::testing::ValuesIn(MalformedCases()),
                         [](const auto& info) { return info.param.name; });

// The hint names an option aseflatten takes: a limit on a small file passes through it.
TEST(ReaderLimits, EveryHintNamesAnOptionOfAseflatten) {
    ScratchDir dir;
    fs::path input = dir.Write("ok.aseprite", Write(Base()));
    // The kinds are listed by hand: a new LimitKind is not tested until it is added here.
    for (LimitKind kind : {LimitKind::FileBytes, LimitKind::CanvasPixels, LimitKind::CelPixels, LimitKind::DecompressedBytes,
                           LimitKind::GroupDepth, LimitKind::WorkPixels}) {
        // A million is above anything this small file needs, so a failure means that the option
        // itself was not accepted.
        RunResult r = RunAseflatten({input.string(), "--list", flatten::LimitOption(kind), "1000000"});
        EXPECT_EQ(r.status, 0) << flatten::LimitOption(kind) << ": " << r.err;
    }
}

TEST(ReaderLimits, RaisingALimitAdmitsTheFile) {
    std::vector<uint8_t> bomb = Write(WithFirstFrame([](DocumentSpec& d) {
        d.frames[0].cels[1].bodyOverride = CelBody(2048, 2048, Zlib(std::vector<uint8_t>(2048 * 2048 * 4)));
    }));
    Limits limits;
    limits.maxDecompressedBytes = 1 << 20;
    // No DecodeAll here: the limit already has to hold while the file is read. 1 << 20 is 1048576,
    // far below the 16777216 bytes the cel declares.
    EXPECT_THROW(ReadAseFile(bomb, limits), LimitError);
    // 1 << 25 is 33554432, twice what the cel needs, so the same bytes are now accepted.
    limits.maxDecompressedBytes = 1 << 25;
    EXPECT_EQ(ReadAseFile(bomb, limits).frames[0].cels[1].content->image.width, 2048u);
}

}  // namespace
}  // namespace flattener_test
