// Writes the sprites the browser test loads: an animation with tags in every direction,
// translucent and clear pixels, an indexed sprite (sheets as palette PNGs), and a sprite with
// an empty frame (trimmed to nothing in a packed sheet).
#include <cstdio>
#include <string>

#include "asefile/writer/AseWriter.h"

namespace {

using namespace asefile;
using namespace asefile::writer;

LayerSpec NamedLayer(const std::string& name, uint8_t opacity = 255) {
    LayerSpec l;
    l.name = name;
    l.opacity = opacity;
    return l;
}

CelSpec Block(uint16_t layer, int16_t x, int16_t y, uint16_t w, uint16_t h, Rgba colour) {
    return ImageCel(layer, x, y, w, h, Fill(size_t(w) * h, colour));
}

// 24x16, six frames: a ground strip, a block moving right, a half-transparent glow layer.
DocumentSpec Walker() {
    DocumentSpec d;
    d.width = 24;
    d.height = 16;
    d.layers = {NamedLayer("ground"), NamedLayer("walker"), NamedLayer("glow", 128)};
    for (int f = 0; f < 6; ++f) {
        FrameSpec frame;
        frame.duration = uint16_t(80 + 20 * f);
        frame.cels.push_back(Block(0, 0, 12, 24, 4, {40, 120, uint8_t(30 * f), 255}));
        frame.cels.push_back(Block(1, int16_t(2 + 3 * f), 3, 6, 8, {uint8_t(250 - 30 * f), 60, 20, 255}));
        frame.cels.push_back(Block(2, 0, 0, 24, 2, {255, 255, 0, 255}));
        d.frames.push_back(frame);
    }
    d.tags = {{0, 2, 0, "idle", {255, 0, 0, 255}},
              {1, 4, 1, "walk back", {0, 255, 0, 255}},
              {3, 5, 2, "bounce", {0, 0, 255, 255}},
              {5, 5, 3, "land", {9, 9, 9, 255}}};
    return d;
}

// 8x8 indexed, transparent index 0, three frames.
DocumentSpec Gem() {
    DocumentSpec d;
    d.width = d.height = 8;
    d.depth = 8;
    d.transparentIndex = 0;
    d.palette = {{0, 0, 0, 0}, {200, 0, 80, 255}, {0, 180, 220, 255}, {250, 250, 250, 255}};
    d.layers = {NamedLayer("gem")};
    for (int f = 0; f < 3; ++f) {
        FrameSpec frame;
        CelSpec c;
        c.layer = 0;
        c.width = c.height = 8;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) c.pixels.push_back(uint8_t((x + y + f) % 5 == 0 ? 0 : 1 + (x * y + f) % 3));
        frame.cels.push_back(c);
        d.frames.push_back(frame);
    }
    d.tags = {{0, 2, 2, "shine", {255, 255, 255, 255}}};
    return d;
}

// 16x16, four frames of a block that moves, the second empty (it blinks): trimmed, that frame
// has no pixels at all, and loaders must still play it.
DocumentSpec Blink() {
    DocumentSpec d;
    d.width = d.height = 16;
    d.layers = {NamedLayer("block")};
    for (int f = 0; f < 4; ++f) {
        FrameSpec frame;
        if (f != 1) frame.cels.push_back(Block(0, int16_t(2 + f), 3, 5, 4, {uint8_t(50 * f), 90, 200, 255}));
        d.frames.push_back(frame);
    }
    d.tags = {{0, 3, 0, "blink", {255, 0, 255, 255}}, {1, 1, 0, "gone", {0, 0, 0, 255}}};
    return d;
}

bool Save(const std::string& path, const DocumentSpec& d) {
    std::vector<uint8_t> bytes = Write(d);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    bool ok = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (out && std::fclose(out) != 0) ok = false;
    if (!ok) std::perror(path.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: consumer_fixture FOLDER   (writes walker.aseprite, gem.aseprite and blink.aseprite)\n");
        return 2;
    }
    const std::string folder = argv[1];
    return Save(folder + "/walker.aseprite", Walker()) && Save(folder + "/gem.aseprite", Gem()) &&
                   Save(folder + "/blink.aseprite", Blink())
               ? 0
               : 1;
}
