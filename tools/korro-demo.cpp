// Loads the shared object through the production host and composites two small layers with
// a few blend modes, printing the merged pixels.
#include <cstdio>
#include <exception>
#include <vector>

#include "korro/BlendModes.h"
#include "host/Embedding.h"

namespace {

using korro::BlendModes;
using korro::Color32;
using korro::RectInt;

void PrintImage(const char* title, const RectInt& rect, const std::vector<Color32>& pixels) {
    std::printf("%s: %dx%d at (%d, %d)\n", title, rect.width, rect.height, rect.x, rect.y);
    for (int v = 0; v < rect.height; ++v) {
        std::printf("  ");
        for (int u = 0; u < rect.width; ++u) {
            const Color32& p = pixels[size_t(v * rect.width + u)];
            std::printf(" %02x%02x%02x%02x", p.r, p.g, p.b, p.a);
        }
        std::printf("\n");
    }
}

void CompositeLayers(host::Library& lib) {
    // An opaque 3x2 gradient and a half-transparent 2x2 layer overlapping its right edge.
    std::vector<Color32> base;
    for (int i = 0; i < 6; ++i) base.push_back({uint8_t(40 * i), 120, uint8_t(255 - 40 * i), 255});
    const std::vector<Color32> overlay(4, Color32{250, 60, 20, 128});
    host::HostArray<Color32> bottom(base), top(overlay);
    host::HostArray<const Color32*> textures({bottom.data(), top.data()});
    host::HostArray<RectInt> sizes({{0, 0, 3, 2}, {2, 1, 2, 2}});

    for (BlendModes mode : {BlendModes::Normal, BlendModes::Multiply, BlendModes::Screen, BlendModes::Difference}) {
        host::HostArray<BlendModes> modes({BlendModes::Normal, mode});
        korro::MergeOutput output{};
        lib.TextureTasks.MergeTextures(textures.get(), sizes.get(), modes.get(), &output);
        host::HostArray<Color32> merged = host::HostArray<Color32>::Adopt(output.texture);
        char title[64];
        std::snprintf(title, sizeof title, "merged, top layer in mode %d", int(mode));
        PrintImage(title, output.rect, merged.values());
    }
}

}  // namespace

int main() {
    try {
        host::Library& lib = host::SharedLibrary();
        std::printf("library: %s\n", lib.path.c_str());
        CompositeLayers(lib);
        // Every array the library created went back through the tracking allocator.
        if (!host::LiveBlocks().empty() || !host::AllocatorErrors().empty()) {
            std::fprintf(stderr, "host memory not in order:\n%s%s", host::Describe(host::LiveBlocks()).c_str(),
                         host::Describe(host::AllocatorErrors()).c_str());
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korro-demo: %s\n", e.what());
        return 1;
    }
}
