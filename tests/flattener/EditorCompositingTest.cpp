// The editor's compositing rule by rule (worked examples of its arithmetic, which also hold
// without the exported PNGs), what an opaque backdrop keeps, and frames of fixture files:
// groups, order, opacity, Background layers, indexed, grey and tilemap cels.
#include <gtest/gtest.h>

#include <random>

#include "FlattenerTestSupport.h"
#include "editorpixels/BlendRow.h"
#include "flatten/render/EditorPixels.h"

namespace flattener_test {
namespace {

using namespace asefile;
using namespace asefile::writer;
using editorpixels::Grey;
using editorpixels::SaturationRule;

constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kClear{0, 0, 0, 0};

TEST(EditorRules, IntegerHelpersRoundAsTheEditorDoes) {
    using editorpixels::Div8;
    using editorpixels::Mul8;
    EXPECT_EQ(Mul8(128, 128), 64);
    EXPECT_EQ(Mul8(1, 127), 0);
    EXPECT_EQ(Mul8(1, 128), 1);
    EXPECT_EQ(Mul8(-1, 128), 0);  // the shifts floor: not the mirror of the positive case
    EXPECT_EQ(Mul8(-255, 255), -255);
    for (int a = -255; a <= 255; ++a) {
        ASSERT_EQ(Mul8(a, 255), a);
        ASSERT_EQ(Mul8(a, 0), 0);
    }
    EXPECT_EQ(Div8(1, 2), 128);
    EXPECT_EQ(Div8(100, 200), 128);  // 127.5 rounds up
}

TEST(EditorRules, WorkedExamplesOfEachStep) {
    const Rgba b{200, 100, 50, 128}, s{10, 20, 30, 100};
    EXPECT_EQ(editorpixels::Normal(b, s, 255), (Rgba{94, 56, 39, 178}));
    EXPECT_EQ(editorpixels::Normal(b, s, 187), (Rgba{116, 65, 42, 164}));
    EXPECT_EQ(editorpixels::Normal(kClear, s, 128), (Rgba{10, 20, 30, 50}));
    EXPECT_EQ(editorpixels::Merge(b, s, 77), (Rgba{143, 76, 44, 120}));
    // The blend colour weighted by the backdrop's alpha, then mixed in by both alphas.
    const struct {
        int mode;
        Rgba expected;
    } modes[] = {{1, {94, 51, 31, 178}}, {2, {158, 86, 53, 178}}, {12, {112, 95, 100, 178}}, {18, {175, 135, 114, 178}}};
    for (const auto& m : modes) EXPECT_EQ(editorpixels::Blend(m.mode, b, s, 255), m.expected) << "mode " << m.mode;
}

TEST(EditorRules, HueAndSaturationPickChannelsWithStrictComparisons) {
    const Rgba grey{100, 100, 100, 255}, orange{200, 50, 10, 255}, blue{30, 30, 90, 255};
    // A grey backdrop under Saturation comes out coloured in the exports' builds.
    EXPECT_EQ(editorpixels::HslColour(13, grey, orange, SaturationRule::Strict), (Rgba{170, 70, 70, 255}));
    EXPECT_EQ(editorpixels::HslColour(13, grey, orange, SaturationRule::Ranged), (Rgba{100, 100, 100, 255}));
    // Ties in a colour land on other channels.
    EXPECT_EQ(editorpixels::HslColour(12, orange, blue, SaturationRule::Strict), (Rgba{90, 60, 250, 255}));
    EXPECT_EQ(editorpixels::HslColour(12, orange, blue, SaturationRule::Ranged), (Rgba{70, 70, 255, 255}));
}

// Every mode at every opacity over an opaque backdrop, through the rule and the rows the
// frames are drawn with: the result stays opaque.
TEST(EditorRules, AnOpaqueBackdropStaysOpaqueUnderEveryModeAndOpacity) {
    std::mt19937 random(7);
    std::vector<Rgba> sources(512), backdrops(512);
    for (size_t i = 0; i < sources.size(); ++i) {
        const uint32_t v = random();
        sources[i] = Rgba{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(i < 256 ? i : v >> 24)};
        const uint32_t w = random();
        backdrops[i] = Rgba{uint8_t(w), uint8_t(w >> 8), uint8_t(i % 7 == 0 ? 0 : w >> 16), 255};
    }
    for (int mode = 0; mode <= 18; ++mode)
        for (int opacity = 0; opacity <= 255; ++opacity) {
            std::vector<Rgba> row = backdrops;
            editorpixels::BlendRow(mode, row.data(), sources.data(), row.size(), opacity, SaturationRule::Strict);
            std::vector<Grey> grey(backdrops.size()), greySources(sources.size());
            for (size_t i = 0; i < grey.size(); ++i)
                grey[i] = Grey{backdrops[i].r, 255}, greySources[i] = Grey{sources[i].g, sources[i].a};
            editorpixels::BlendRowGrey(mode, grey.data(), greySources.data(), grey.size(), opacity);
            for (size_t i = 0; i < row.size(); ++i) {
                ASSERT_EQ(editorpixels::Blend(mode, backdrops[i], sources[i], opacity).a, 255)
                    << "mode " << mode << " opacity " << opacity;
                ASSERT_EQ(row[i].a, 255) << "mode " << mode << " opacity " << opacity << " pixel " << i;
                ASSERT_EQ(grey[i].a, 255) << "grey, mode " << mode << " opacity " << opacity << " pixel " << i;
            }
        }
}

asefile::RgbaImage EditorRender(const DocumentSpec& spec, size_t frame = 0) {
    const Document d = ReadAseFile(Write(spec));
    return flatten::EditorFrame(d, frame, DefaultLayers(d));
}

Rgba At(const asefile::RgbaImage& image, uint32_t x, uint32_t y) { return image.pixels[size_t(y) * image.width + x]; }

TEST(EditorFrames, GroupsAreFlattenedWhateverTheHeaderFlagAndHiddenGroupsHideTheirChildren) {
    DocumentSpec d = Canvas(1, 1);
    d.layers = {Layer("back"), Layer("group", 1 /* multiply */, 0, 0, LayerType::Group), Layer("child", 0, 255, 1)};
    d.frames = {
        FrameSpec{100, {ImageCel(0, 0, 0, 1, 1, Rows({{200, 100, 50, 255}})), ImageCel(2, 0, 0, 1, 1, Rows({kGreen}))}, {}}};
    EXPECT_EQ(At(EditorRender(d), 0, 0), kGreen);
    d.flags |= kGroupBlendValid;
    EXPECT_EQ(At(EditorRender(d), 0, 0), kGreen);
    d.layers[1].flags = kLayerEditable;  // hidden
    EXPECT_EQ(At(EditorRender(d), 0, 0), (Rgba{200, 100, 50, 255}));
}

TEST(EditorFrames, OpacitiesRoundTogetherAndLayerOpacityNeedsTheHeaderFlag) {
    DocumentSpec d = Canvas(1, 1);
    d.layers = {Layer("top", 0, 124)};
    CelSpec cel = ImageCel(0, 0, 0, 1, 1, Rows({{10, 20, 30, 255}}));
    cel.opacity = 128;
    d.frames = {FrameSpec{100, {cel}, {}}};
    EXPECT_EQ(At(EditorRender(d), 0, 0), (Rgba{10, 20, 30, 62}));
    d.flags = 0;
    EXPECT_EQ(At(EditorRender(d), 0, 0), (Rgba{10, 20, 30, 128}));
}

TEST(EditorFrames, ZIndexReordersAndBackgroundLayersAreDrawnFirst) {
    DocumentSpec d = Canvas(1, 1);
    d.layers = {Layer("back"), Layer("low"), Layer("high")};
    CelSpec low = ImageCel(1, 0, 0, 1, 1, Rows({kRed}));
    low.zIndex = 2;  // key 3 passes "high" (key 2)
    d.frames = {FrameSpec{100, {ImageCel(0, 0, 0, 1, 1, Rows({kBlue})), low, ImageCel(2, 0, 0, 1, 1, Rows({kGreen}))}, {}}};
    EXPECT_EQ(At(EditorRender(d), 0, 0), kRed);
    // A Background layer raised above everything still goes first, Normal and opaque.
    d.layers[0].flags |= kLayerBackground;
    d.layers[0].blendMode = 1;
    d.layers[0].opacity = 10;
    d.frames[0].cels[0].zIndex = 5;
    d.frames[0].cels[1].zIndex = 0;
    d.frames[0].cels[2].pixels = Rows({{0, 255, 0, 0}});  // clear, colour kept: shows the background
    EXPECT_EQ(At(EditorRender(d), 0, 0), kRed);
    d.frames[0].cels[1].pixels = Rows({kClear});
    EXPECT_EQ(At(EditorRender(d), 0, 0), kBlue);
}

TEST(EditorFrames, IndexedCelsReplaceIndicesWhateverTheOpacityAndMode) {
    DocumentSpec d = Canvas(4, 1);
    d.depth = 8;
    d.transparentIndex = 1;
    d.palette = {{9, 9, 9, 255}, {50, 60, 70, 255}, {1, 2, 3, 128}};
    d.layers = {Layer("back"), Layer("top", 1, 10)};
    d.frames = {FrameSpec{100, {ImageCel(0, 0, 0, 3, 1, {2, 0, 0}), ImageCel(1, 1, 0, 3, 1, {1, 2, 7})}, {}}};
    asefile::RgbaImage image = EditorRender(d);
    EXPECT_EQ(At(image, 0, 0), (Rgba{1, 2, 3, 128}));
    EXPECT_EQ(At(image, 1, 0), (Rgba{9, 9, 9, 255}));   // the transparent index leaves what is below
    EXPECT_EQ(At(image, 2, 0), (Rgba{1, 2, 3, 128}));   // replaced, not blended
    EXPECT_EQ(At(image, 3, 0), (Rgba{50, 60, 70, 0}));  // past the palette: the clear canvas
    d.layers[0].flags |= kLayerBackground;              // under a Background layer it keeps its alpha
    EXPECT_EQ(At(EditorRender(d), 3, 0), (Rgba{50, 60, 70, 255}));
}

TEST(EditorFrames, GreyBlendsOneChannelWithAdditionAsExclusionAndHslModesAsNormal) {
    DocumentSpec d = Canvas(1, 1);
    d.depth = 16;
    d.layers = {Layer("back"), Layer("top", 16 /* addition */)};
    d.frames = {FrameSpec{100, {ImageCel(0, 0, 0, 1, 1, {100, 255}), ImageCel(1, 0, 0, 1, 1, {200, 255})}, {}}};
    EXPECT_EQ(At(EditorRender(d), 0, 0), (Rgba{144, 144, 144, 255}));
    d.layers[1].blendMode = 12;
    EXPECT_EQ(At(EditorRender(d), 0, 0), (Rgba{200, 200, 200, 255}));
    d.layers[1].blendMode = 17;
    EXPECT_EQ(At(EditorRender(d), 0, 0), (Rgba{0, 0, 0, 255}));
}

TEST(EditorFrames, TilesAreDrawnOneByOneWithFlipsAndTheDiagonalQuirk) {
    DocumentSpec d = Canvas(4, 3);
    LayerSpec tiles = Layer("tiles");
    tiles.type = LayerType::Tilemap;
    d.layers = {Layer("back"), tiles};
    d.layers[1].blendMode = 1;  // multiply, tile by tile
    TilesetSpec t;
    t.tileWidth = 2;
    t.tileHeight = 1;
    t.tileCount = 2;
    t.pixels = Rows({kClear, kClear, kRed, {0, 0, 255, 255}});
    d.tilesets = {t};
    CelSpec map;
    map.layer = 1;
    map.type = CelType::CompressedTilemap;
    map.width = 2;
    map.height = 3;
    map.tiles = {1, 1 | 0x20000000, 0, 1, 1 | 0x80000000, 0};
    const Rgba grey{128, 128, 128, 255};
    d.frames = {FrameSpec{100, {ImageCel(0, 0, 0, 4, 3, Fill(12, grey)), map}, {}}};
    asefile::RgbaImage image = EditorRender(d);
    EXPECT_EQ(At(image, 0, 0), (Rgba{128, 0, 0, 255}));
    EXPECT_EQ(At(image, 1, 0), (Rgba{0, 0, 128, 255}));
    EXPECT_EQ(At(image, 2, 0), (Rgba{0, 0, 128, 255}));  // x-flipped
    EXPECT_EQ(At(image, 0, 1), grey);                    // no tile
    EXPECT_EQ(At(image, 2, 1), (Rgba{128, 0, 0, 255}));
    // Diagonal on a 2x1 tile: the 1x1 square is read, the pixel outside it is cleared.
    EXPECT_EQ(At(image, 0, 2), (Rgba{128, 0, 0, 255}));
    EXPECT_EQ(At(image, 1, 2), kClear);
}

}  // namespace
}  // namespace flattener_test
