#pragma once
// The images every benchmark of one size shares, made once outside the timed regions:
// eight full-canvas layers of random pixels (half opaque, a quarter transparent, a quarter
// partial alpha) with their merge input arrays, and the same layers premultiplied for pixman.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/Embedding.h"

namespace bench {

using korro::Color32;
using korro::RectInt;

inline constexpr int kLayerCount = 8;

struct LayerStack {
    int32_t width = 0, height = 0;
    std::vector<std::vector<Color32>> layers;          // straight RGBA, rows as the merge wants them
    std::vector<std::vector<uint32_t>> premultiplied;  // a8r8g8b8, made on first use
    host::HostArray<uint64_t> textures;
    host::HostArray<RectInt> sizes;
    host::HostArray<int32_t> modes;  // all set to one mode before each run

    int64_t LayerPixels() const { return int64_t(width) * height * int64_t(layers.size()); }
    void SetMode(int32_t mode) {
        for (int32_t i = 0; i < modes.length(); ++i) modes[i] = mode;
    }
    // Layer i takes pattern[i % size].
    void SetModes(const std::vector<int32_t>& pattern) {
        for (int32_t i = 0; i < modes.length(); ++i) modes[i] = pattern[size_t(i) % pattern.size()];
    }
    const std::vector<std::vector<uint32_t>>& Premultiplied();
};

// Made on first use and kept for the whole run.
LayerStack& Stack(int32_t width, int32_t height);

// Eight full-canvas layers that look like the layers of pixel-art files: solid shapes
// (blobs and horizontal runs, one colour each) on clear pixels (all four bytes 0), with a
// part of the shapes' rims anti-aliased: about 62 % clear, 36 % opaque, 2 % partial alpha.
// Seeded; made on first use.
LayerStack& SpriteStack(int32_t side);
// The fractions of clear, opaque and partial pixels over all layers of a stack.
struct PixelMix {
    double clear, opaque, partial;
};
PixelMix MixOf(const LayerStack& stack);

// The library through the testing host (loaded and bound once).
host::Library& Library();
// The hosted build of the library bound to the testing host (once).
void BindHosted();

struct ModeInfo {
    int32_t value;
    const char* name;
    int pixmanOp;  // -1: pixman has no operator of that name
    bool separable;
};
const std::vector<ModeInfo>& Modes();

// For its lifetime, the shared library allocates and frees through plain posix_memalign and
// free instead of the host's allocator (which keeps size and label of every live block):
// the library's own cost without the host's bookkeeping.
struct PlainAllocator {
    PlainAllocator();
    ~PlainAllocator();
};

// Whether this run is the short smoke pass.
bool Smoke();
void SetSmoke(bool smoke);

// The image sides of the run (one small one in the smoke pass) and the minimum time of each
// benchmark at those sides.
const std::vector<int32_t>& Sides();
double MinTime();

}  // namespace bench
