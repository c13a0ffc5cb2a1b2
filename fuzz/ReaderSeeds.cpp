// Writes small .aseprite files with the fixture writer into a directory, as seeds for the
// reader fuzzer: every colour depth, cel kind and layer kind the reader knows, in a few
// hundred bytes each, so mutations reach deep into the format quickly.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "korro/BlendModes.h"
#include "asefile/writer/AseWriter.h"

namespace {

using namespace asefile;
using namespace asefile::writer;

// A repeatable pattern that wraps at 256, with an extra step every eight bytes. Seed 1 gives 1, 38
// and so on; byte 8 is 1 + 296 + 11 = 308, stored as 52.
std::vector<uint8_t> Bytes(size_t count, uint8_t seed) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(seed + i * 37 + (i >> 3) * 11);
    return bytes;
}

// bytesPerPixel has to match the document's depth: 4 for RGBA, 2 for depth 16, 1 for depth 8. The
// qualified call reaches the writer's function of the same name, and the type is replaced
// afterwards.
CelSpec ImageCel(uint16_t layer, int16_t x, int16_t y, uint16_t w, uint16_t h, int bytesPerPixel, CelType type, uint8_t seed) {
    CelSpec cel = asefile::writer::ImageCel(layer, x, y, w, h, Bytes(size_t(w) * h * size_t(bytesPerPixel), seed));
    cel.type = type;
    return cel;
}

DocumentSpec TwoLayersRgba() {
    DocumentSpec d;
    d.width = 8;
    d.height = 6;
    d.layers = {{.name = "bottom"}, {.name = "top", .blendMode = 1, .opacity = 128}};
    FrameSpec frame;
    frame.cels.push_back(ImageCel(0, 0, 0, 8, 6, 4, CelType::CompressedImage, 1));
    // Overhangs the canvas on two sides: columns -2 to 2 and rows 3 to 6 of an 8x6 canvas, so only
    // columns 0 to 2 and rows 3 to 5 land on it.
    CelSpec top = ImageCel(1, -2, 3, 5, 4, 4, CelType::Raw, 2);
    top.opacity = 200;
    frame.cels.push_back(top);
    d.frames = {frame};
    return d;
}

DocumentSpec EveryMode() {
    DocumentSpec d;
    d.width = 4;
    d.height = 4;
    FrameSpec frame;
    // Layers are pushed in mode order, so the mode doubles as the cel's layer index. The offsets
    // vary the overlap: mode 5 sits at x = 5 % 3 - 1 = 1, y = 1, and mode 0 starts one column left
    // of the canvas.
    for (uint16_t mode = 0; mode < korro::kBlendModeCount; ++mode) {
        d.layers.push_back({.name = "mode" + std::to_string(mode), .blendMode = mode});
        frame.cels.push_back(
            ImageCel(mode, int16_t(mode % 3 - 1), int16_t(mode % 2), 3, 3, 4, CelType::CompressedImage, uint8_t(mode * 9)));
    }
    d.frames = {frame};
    return d;
}

DocumentSpec GrayscaleOldPalette() {
    DocumentSpec d;
    d.width = 5;
    d.height = 5;
    d.depth = 16;
    d.palette = {{0, 0, 0, 255}, {255, 255, 255, 255}};
    d.oldPaletteChunk = true;
    d.layers = {{.name = "gray"}};
    d.frames = {FrameSpec{.cels = {ImageCel(0, 1, 0, 4, 5, 2, CelType::CompressedImage, 3)}}};
    return d;
}

DocumentSpec IndexedLinkedTagged() {
    DocumentSpec d;
    d.width = 6;
    d.height = 6;
    d.depth = 8;
    d.transparentIndex = 1;
    // Eight entries keep every channel within a byte: the last is 210, 115, 49.
    for (int i = 0; i < 8; ++i) d.palette.push_back(Rgba{uint8_t(i * 30), uint8_t(255 - i * 20), uint8_t(i * 7), 255});
    d.layers = {{.name = "back", .flags = kLayerVisible | kLayerBackground}, {.name = "sprite"}};
    FrameSpec first{
        .cels = {ImageCel(0, 0, 0, 6, 6, 1, CelType::CompressedImage, 0), ImageCel(1, 2, 2, 3, 3, 1, CelType::Raw, 4)}};
    // Brings the background's pattern into the palette's range 0 to 7; its second byte, 37,
    // becomes 5.
    for (uint8_t& index : first.cels[0].pixels) index %= 8;
    CelSpec linked;
    linked.layer = 1;
    linked.type = CelType::Linked;
    // Frame 0 must hold a cel on the same layer for the link to resolve; here that is the 3x3 raw
    // cel. The link carries no pixels of its own and sets a different x.
    linked.linkedFrame = 0;
    linked.x = 1;
    FrameSpec second{.duration = 50, .cels = {linked}};
    d.frames = {first, second};
    d.tags = {{.from = 0, .to = 1, .direction = 2, .name = "walk"}};
    return d;
}

DocumentSpec GroupsWithOpacity() {
    DocumentSpec d;
    d.width = 7;
    d.height = 5;
    d.flags = kLayerOpacityValid | kGroupBlendValid;
    // Order matters: childLevel 1 places "child" and "hidden" under the group before them. The
    // group has no cel, so the cels below use layers 0, 2, 3 and 4.
    d.layers = {{.name = "base"},
                {.name = "group", .type = LayerType::Group, .blendMode = 2, .opacity = 160},
                {.name = "child", .childLevel = 1, .blendMode = 10},
                {.name = "hidden", .flags = kLayerEditable, .childLevel = 1},
                {.name = "reference", .flags = kLayerVisible | kLayerReference}};
    FrameSpec frame{.cels = {ImageCel(0, 0, 0, 7, 5, 4, CelType::CompressedImage, 5),
                             ImageCel(2, 1, 1, 4, 3, 4, CelType::CompressedImage, 6), ImageCel(3, 0, 0, 2, 2, 4, CelType::Raw, 7),
                             ImageCel(4, 0, 0, 7, 5, 4, CelType::Raw, 8)}};
    // Index 1 counts cels, not layers: this is the cel of layer 2, "child".
    frame.cels[1].zIndex = -1;
    d.frames = {frame};
    return d;
}

DocumentSpec TilemapLayer() {
    DocumentSpec d;
    d.width = 8;
    d.height = 8;
    TilesetSpec tiles{.id = 0, .tileWidth = 2, .tileHeight = 2, .tileCount = 3, .name = "tiles"};
    // Three tiles of 2x2 pixels at four bytes each, 48 bytes in all.
    tiles.pixels = Bytes(2 * 2 * 3 * 4, 9);
    d.tilesets = {tiles};
    d.layers = {{.name = "map", .type = LayerType::Tilemap, .tilesetIndex = 0}};
    CelSpec cel;
    cel.layer = 0;
    cel.type = CelType::CompressedTilemap;
    cel.width = 3;
    cel.height = 2;
    // One entry per cell, so the count must equal width times height, 3 * 2 = 6. The fourth and
    // fifth entries set bit 29 and bit 30 above tile numbers 2 and 1; the numbers themselves stay
    // below the tile count of 3.
    cel.tiles = {0, 1, 2, 2 | 0x20000000, 1 | 0x40000000, 1};
    d.frames = {FrameSpec{.cels = {cel}}};
    return d;
}

}  // namespace

// The directory must already exist, since opening a file does not create it. Returns 2 for wrong
// usage and 1 at the first failed write, leaving earlier seeds in place.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::pair<const char*, DocumentSpec> seeds[] = {
        {"two-layers-rgba", TwoLayersRgba()},
        {"every-mode", EveryMode()},
        {"grayscale-old-palette", GrayscaleOldPalette()},
        {"indexed-linked-tagged", IndexedLinkedTagged()},
        {"groups-with-opacity", GroupsWithOpacity()},
        {"tilemap", TilemapLayer()},
    };
    for (const auto& [name, spec] : seeds) {
        std::vector<uint8_t> bytes = Write(spec);
        std::ofstream out(std::string(argv[1]) + "/fixture-" + name + ".aseprite", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Also catches a failed open, because the stream stays in its failed state through the
        // write.
        if (!out) return 1;
    }
    return 0;
}
