// Frames of fixture files flattened through the real library: placement and orientation,
// opacity factors, stacking order, what is left out, groups, indexed and grayscale pixels,
// tilemaps, and that nothing the library hands back is left allocated.
#include <gtest/gtest.h>

#include "FlattenerTestSupport.h"
#include "flatten/plan/LayerSelection.h"
#include "host/testing/Host.h"

namespace flattener_test {
namespace {

using namespace asefile;
using namespace asefile::writer;

constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kClear{0, 0, 0, 0};

Rgba At(const asefile::RgbaImage& image, uint32_t x, uint32_t y) { return image.pixels[size_t(y) * image.width + x]; }

TEST(Render, CelsLandRightWayUpAtTheirPositionCroppedToTheCanvas) {
    // A 2x3 cel hanging over the top-left corner: only its bottom-right part shows.
    DocumentSpec d = Canvas(3, 3);
    d.layers = {Layer("a")};
    d.frames = {FrameSpec{100, {ImageCel(0, -1, -1, 2, 3, Rows({kRed, kGreen, kBlue, kRed, kGreen, kBlue}))}, {}}};
    asefile::RgbaImage image = Render(d);
    ASSERT_EQ(image.width, 3u);
    ASSERT_EQ(image.height, 3u);
    EXPECT_EQ(At(image, 0, 0), kRed);   // cel row 1, column 1
    EXPECT_EQ(At(image, 0, 1), kBlue);  // cel row 2, column 1
    EXPECT_EQ(At(image, 1, 0), kClear);
    EXPECT_EQ(At(image, 2, 2), kClear);
}

TEST(Render, CelsOffTheCanvasNeverWidenTheMergedImage) {
    // One cel on the canvas, one far outside it: the library is asked for canvas-sized
    // arrays only (the far cel would otherwise stretch the merged image to reach it).
    DocumentSpec d = Canvas(2, 2);
    d.layers = {Layer("on"), Layer("far")};
    d.frames = {FrameSpec{100, {ImageCel(0, 0, 0, 1, 1, Rows({kRed})), ImageCel(1, 30000, -30000, 1, 1, Rows({kBlue}))}, {}}};
    host::StartRecording();
    asefile::RgbaImage image = Render(d);
    host::StopRecording();
    EXPECT_EQ(At(image, 0, 0), kRed);
    EXPECT_EQ(At(image, 1, 1), kClear);
    for (const host::ServiceCall& call : host::RecordedCalls())
        if (call.service == korro::Service::MallocTracked) {
            EXPECT_LE(call.size, 2 * 2 * 4);
        }
}

TEST(Render, AlphaIsScaledByTheSinglePrecisionProductOfLayerAndCelOpacity) {
    // Multiply onto the empty canvas copies its pixels as they are, so the alpha shows the
    // factor: (layer / 255) x (cel / 255) in single precision, then alpha x factor truncated.
    // 153 and 221 are one of the two pairs where (layer x cel) / 65025 gives another byte (116).
    struct Case {
        uint8_t layer, cel, alpha;
        uint8_t expected;         // with the layer's opacity
        uint8_t celOnlyExpected;  // header flag 1 not set: only the cel's opacity counts
    };
    for (const Case& c : {Case{128, 77, 201, 30, 60}, Case{153, 221, 225, 117, 195}}) {
        DocumentSpec d = Canvas(1, 1);
        d.layers = {Layer("a", 1, c.layer)};
        d.frames = {FrameSpec{100, {ImageCel(0, 0, 0, 1, 1, Rows({{10, 20, 30, c.alpha}}))}, {}}};
        d.frames[0].cels[0].opacity = c.cel;
        EXPECT_EQ(At(Render(d), 0, 0), (Rgba{10, 20, 30, c.expected})) << int(c.layer) << " x " << int(c.cel);
        d.flags = 0;
        EXPECT_EQ(At(Render(d), 0, 0), (Rgba{10, 20, 30, c.celOnlyExpected})) << int(c.cel);
    }
}

TEST(Render, ZIndexReordersCelsAndLaterLayersGoOnTop) {
    DocumentSpec d = Canvas(1, 1);
    d.layers = {Layer("low"), Layer("high")};
    d.frames = {FrameSpec{100, {ImageCel(0, 0, 0, 1, 1, Rows({kRed})), ImageCel(1, 0, 0, 1, 1, Rows({kGreen}))}, {}}};
    EXPECT_EQ(At(Render(d), 0, 0), kGreen);
    d.frames[0].cels[0].zIndex = 2;  // layer 0 + 2 sorts above layer 1
    EXPECT_EQ(At(Render(d), 0, 0), kRed);
}

TEST(Render, HiddenLayersHiddenGroupsAndReferenceLayersAreLeftOut) {
    DocumentSpec d = Canvas(4, 1);
    d.layers = {Layer("hidden"), Layer("reference"), Layer("group"), Layer("child"), Layer("shown")};
    d.layers[0].flags = 0;
    d.layers[1].flags |= kLayerReference;
    d.layers[2].type = LayerType::Group;
    d.layers[2].flags = 0;
    d.layers[3].childLevel = 1;
    d.frames = {FrameSpec{100,
                          {ImageCel(0, 0, 0, 1, 1, Rows({kRed})), ImageCel(1, 1, 0, 1, 1, Rows({kRed})),
                           ImageCel(3, 2, 0, 1, 1, Rows({kRed})), ImageCel(4, 3, 0, 1, 1, Rows({kBlue}))},
                          {}}};
    asefile::RgbaImage image = Render(d);
    EXPECT_EQ(At(image, 0, 0), kClear);
    EXPECT_EQ(At(image, 1, 0), kClear);
    EXPECT_EQ(At(image, 2, 0), kClear);
    EXPECT_EQ(At(image, 3, 0), kBlue);

    // Naming a layer draws only it, even when its group is hidden; ignoring one removes it.
    Document doc = ReadAseFile(Write(d));
    image = flatten::FlattenFrame(host::SharedLibrary(), doc, 0, flatten::SelectLayers(doc, {{"group"}, {}}));
    EXPECT_EQ(At(image, 2, 0), kRed);
    EXPECT_EQ(At(image, 3, 0), kClear);
    image = flatten::FlattenFrame(host::SharedLibrary(), doc, 0, flatten::SelectLayers(doc, {{}, {"shown"}}));
    EXPECT_EQ(At(image, 3, 0), kClear);
    EXPECT_THROW(flatten::SelectLayers(doc, {{"nope"}, {}}), flatten::SelectionError);
}

TEST(Render, GroupModeAndOpacityCountOnlyWithTheHeaderFlag) {
    // A group at opacity 0 in Multiply: without flag 2 its child draws straight onto the canvas.
    DocumentSpec d = Canvas(1, 1);
    d.layers = {Layer("back"), Layer("group", 1, 0), Layer("child")};
    d.layers[1].type = LayerType::Group;
    d.layers[2].childLevel = 1;
    d.frames = {
        FrameSpec{100, {ImageCel(0, 0, 0, 1, 1, Rows({{200, 100, 50, 255}})), ImageCel(2, 0, 0, 1, 1, Rows({kGreen}))}, {}}};
    EXPECT_EQ(At(Render(d), 0, 0), kGreen);

    d.flags |= kGroupBlendValid;  // now the group is composited apart and fades out entirely
    EXPECT_EQ(At(Render(d), 0, 0), (Rgba{200, 100, 50, 255}));

    d.layers[1].opacity = 255;  // apart, then multiplied onto the backdrop
    EXPECT_EQ(At(Render(d), 0, 0), (Rgba{0, 100, 0, 255}));
}

TEST(Render, IndexedPixelsUseThePaletteAndTheTransparentIndexOutsideTheBackground) {
    DocumentSpec d = Canvas(3, 1);
    d.depth = 8;
    d.transparentIndex = 1;
    d.palette = {{9, 9, 9, 255}, {50, 60, 70, 255}, {1, 2, 3, 128}};
    d.layers = {Layer("back"), Layer("top")};
    d.layers[0].flags |= kLayerBackground;
    d.frames = {FrameSpec{100, {ImageCel(0, 0, 0, 2, 1, {1, 0}), ImageCel(1, 1, 0, 2, 1, {1, 7})}, {}}};
    asefile::RgbaImage image = Render(d);
    EXPECT_EQ(At(image, 0, 0), (Rgba{50, 60, 70, 255}));  // background shows the transparent index
    EXPECT_EQ(At(image, 1, 0), (Rgba{9, 9, 9, 255}));     // top's index 1 is transparent
    EXPECT_EQ(At(image, 2, 0), kClear);                   // index past the palette
}

TEST(Render, GrayscaleValuesBecomeGrayRgb) {
    DocumentSpec d = Canvas(2, 1);
    d.depth = 16;
    d.layers = {Layer("g")};
    d.frames = {FrameSpec{100, {ImageCel(0, 0, 0, 2, 1, {40, 255, 200, 0})}, {}}};
    asefile::RgbaImage image = Render(d);
    EXPECT_EQ(At(image, 0, 0), (Rgba{40, 40, 40, 255}));
}

TEST(Render, TilemapsDrawTheirTilesWithFlipsAndSkipTheEmptyTile) {
    DocumentSpec d = Canvas(4, 2);
    LayerSpec tiles = Layer("tiles");
    tiles.type = LayerType::Tilemap;
    d.layers = {tiles};
    TilesetSpec t;
    t.tileWidth = 2;
    t.tileHeight = 1;
    t.tileCount = 2;
    t.pixels = Rows({kClear, kClear, kRed, kBlue});
    d.tilesets = {t};
    CelSpec map;
    map.type = CelType::CompressedTilemap;
    map.width = 2;
    map.height = 2;
    map.tiles = {1, 1 | 0x20000000, 0, 1};
    d.frames = {FrameSpec{100, {map}, {}}};
    asefile::RgbaImage image = Render(d);
    EXPECT_EQ(At(image, 0, 0), kRed);
    EXPECT_EQ(At(image, 1, 0), kBlue);
    EXPECT_EQ(At(image, 2, 0), kBlue);  // x-flipped
    EXPECT_EQ(At(image, 3, 0), kRed);
    EXPECT_EQ(At(image, 0, 1), kClear);
    EXPECT_EQ(At(image, 2, 1), kRed);
}

TEST(Render, EveryArrayTheLibraryHandsBackIsDisposed) {
    // Cels overhanging the canvas take the crop path, a group composited apart a nested merge.
    DocumentSpec d = Canvas(3, 2);
    d.flags |= kGroupBlendValid;
    d.layers = {Layer("a", 0, 100), Layer("group", 2, 200), Layer("child", 1)};
    d.layers[1].type = LayerType::Group;
    d.layers[2].childLevel = 1;
    d.frames = {FrameSpec{100,
                          {ImageCel(0, -2, -1, 4, 4,
                                    Rows({kRed, kRed, kRed, kRed, kRed, kRed, kRed, kRed, kRed, kRed, kRed, kRed, kRed, kRed,
                                          kRed, kRed})),
                           ImageCel(2, 1, 0, 1, 1, Rows({kGreen}))},
                          {}}};
    Document doc = ReadAseFile(Write(d));
    host::ClearAllocatorErrors();
    const uint64_t mark = host::AllocationMark();
    flatten::FlattenFrame(host::SharedLibrary(), doc, 0, flatten::SelectLayers(doc, {}));
    EXPECT_TRUE(host::LiveBlocksSince(mark).empty()) << host::Describe(host::LiveBlocksSince(mark));
    EXPECT_TRUE(host::AllocatorErrors().empty()) << host::Describe(host::AllocatorErrors());
}

}  // namespace
}  // namespace flattener_test
