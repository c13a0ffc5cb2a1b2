// Writes the files the command-line benchmarks run the tool on, into the given folder:
// large.aseprite (60 frames of 1024², 8 layers in mixed modes and opacities over noisy
// gradients), tiny.aseprite (one 16x16 frame) and sprites/ with 500
// small sprites (16² to 64², 1 to 6 frames, 1 to 4 layers).
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "MixedLayers.h"
#include "asefile/writer/AseWriter.h"

namespace {

using namespace asefile::writer;

// A filled disc with a dark outline, a vertical gradient and a checker inside, on clear.
std::vector<uint8_t> Shape(int width, int height, int layer, std::mt19937& random) {
    std::vector<uint8_t> pixels(size_t(width) * height * 4, 0);
    const int r = std::min(width, height) / 2 - 1, cx = width / 2, cy = height / 2;
    const uint8_t base = uint8_t(random() % 200 + 30);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int dx = x - cx, dy = y - cy, d2 = dx * dx + dy * dy;
            if (d2 > r * r) continue;
            uint8_t* p = &pixels[(size_t(y) * width + size_t(x)) * 4];
            const bool outline = d2 > (r - 2) * (r - 2);
            p[0] = outline ? 20 : uint8_t(base + layer * 25);
            p[1] = outline ? 20 : uint8_t(200 - (y * 64 / height) * 2);
            p[2] = outline ? 30 : uint8_t(60 + ((x / 8 + y / 8) % 2) * 40);
            p[3] = outline ? 255 : uint8_t(layer % 3 == 2 ? 160 + (x * 64 / width) : 255);
        }
    return pixels;
}

bool Save(const std::filesystem::path& path, const DocumentSpec& spec) {
    const std::vector<uint8_t> bytes = Write(spec);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
        std::perror(path.c_str());
        return false;
    }
    return true;
}

DocumentSpec Sprite(std::mt19937& random) {
    const int size = 16 << (random() % 3);
    const int layers = int(random() % 4) + 1, frames = int(random() % 6) + 1;
    DocumentSpec d;
    d.width = d.height = uint16_t(size);
    for (int l = 0; l < layers; ++l) {
        LayerSpec layer;
        layer.name = "part " + std::to_string(l);
        layer.blendMode = uint16_t(l == 3 ? 1 : 0);
        d.layers.push_back(layer);
    }
    for (int f = 0; f < frames; ++f) {
        FrameSpec frame;
        for (int l = 0; l < layers; ++l) {
            const int cel = size * 3 / 4;
            frame.cels.push_back(ImageCel(uint16_t(l), int16_t(random() % (size - cel + 1)), int16_t(random() % (size - cel + 1)),
                                          uint16_t(cel), uint16_t(cel), Shape(cel, cel, l, random)));
        }
        d.frames.push_back(frame);
    }
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: flatten_bench_files FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder / "sprites");
    std::mt19937 random(26);
    DocumentSpec tiny;
    tiny.width = tiny.height = 16;
    tiny.layers.push_back(LayerSpec{"one"});
    tiny.frames.push_back(FrameSpec{100, {ImageCel(0, 0, 0, 16, 16, Shape(16, 16, 0, random))}});
    // 60 frames of 1024², linked cels at other places: 60 distinct frames in a small file.
    const DocumentSpec large = MixedLayersAnimation(1024, 8, 60, LinkedCelPlace::Moved);
    if (!Save(folder / "tiny.aseprite", tiny) || !Save(folder / "large.aseprite", large)) return 1;
    for (int i = 0; i < 500; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "sprite-%03d.aseprite", i);
        if (!Save(folder / "sprites" / name, Sprite(random))) return 1;
    }
    return 0;
}
