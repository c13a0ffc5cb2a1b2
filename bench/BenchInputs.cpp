/*
 * Makes the pixel data the benchmarks run on and ties the library's two builds to the testing
 * host. Stack and SpriteStack fill a stack the first time a size is asked for, from a generator
 * seeded by that size, then SetUpInputs points the merge arrays at the finished layers. The stacks
 * stay in static maps, so benchmarks of one size share one object, including the modes the
 * previous one left in it. PlainAllocator swaps the shared library's allocation services for its
 * lifetime, and the smoke flag steers Sides and MinTime at the moment they are called.
 */
#include "bench/BenchInputs.h"

#include <pixman.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <string_view>

#include "korro/BlendModes.h"
#include "host/HostedBinding.h"

namespace bench {

namespace {
bool smokeRun = false;
}

bool Smoke() { return smokeRun; }
void SetSmoke(bool smoke) { smokeRun = smoke; }

const std::vector<int32_t>& Sides() {
    // Both lists exist from the first call on and the flag picks one at each call, so SetSmoke has
    // to come before the benchmarks are registered.
    static const std::vector<int32_t> smoke{256}, full{256, 1024, 4096};
    return Smoke() ? smoke : full;
}
double MinTime() { return Smoke() ? 0.01 : 0.5; }

host::Library& Library() { return host::SharedLibrary(); }

void BindHosted() {
    static bool bound = false;
    if (!bound) host::BindHostedLibrary();
    bound = true;
}

namespace {
void* PlainMalloc(int64_t size, int32_t alignment, int32_t, int32_t) {
    void* block = nullptr;
    // posix_memalign accepts only powers of two that are multiples of the pointer size, so a
    // smaller request is raised: with 8-byte pointers, 4 becomes 8.
    const size_t align = alignment < int32_t(sizeof(void*)) ? sizeof(void*) : size_t(alignment);
    // An empty request asks for one byte, so that success gives a real block and null is left to
    // mean failure.
    return posix_memalign(&block, align, size_t(size > 0 ? size : 1)) == 0 ? block : nullptr;
}
void PlainFree(void* block, int32_t) { std::free(block); }

// The host's answers except for the two allocation services.
void* ResolvePlain(const char* name) {
    // The two services are replaced as a pair, because a block from posix_memalign has to go back
    // to free and not to the host's bookkeeping.
    switch (host::ServiceNamed(name)) {
        case korro::Service::MallocTracked: return reinterpret_cast<void*>(&PlainMalloc);
        case korro::Service::FreeTracked: return reinterpret_cast<void*>(&PlainFree);
        default: return host::HostResolver()(name);
    }
}
}  // namespace

// Initializing again rebinds the whole library, so a block allocated before the switch must not be
// freed by the library after it, or the other way round. Lifetimes must not overlap either: the
// first destructor to run brings the host's allocator back for everyone.
PlainAllocator::PlainAllocator() { Library().initialize(&ResolvePlain); }
PlainAllocator::~PlainAllocator() { Library().initialize(host::HostResolver()); }

namespace {

// The merge's input arrays for layers already filled in: each layer covers the canvas.
void SetUpInputs(LayerStack& s) {
    const int32_t width = s.width, height = s.height;
    s.textures = host::HostArray<uint64_t>(kLayerCount);
    s.sizes = host::HostArray<RectInt>(kLayerCount);
    s.modes = host::HostArray<int32_t>(kLayerCount);
    for (int i = 0; i < kLayerCount; ++i) {
        // Stores the bare address of the layer's pixels, so the layers must have their final size
        // by now; a later resize could leave the merge reading freed memory.
        s.textures[i] = uint64_t(uintptr_t(s.layers[size_t(i)].data()));
        s.sizes[i] = RectInt{0, 0, width, height};
        s.modes[i] = 0;
    }
}

// Solid shapes of one colour each until the layer is opaque on `opaque` of its pixels, then
// clear pixels beside a shape turned partial until `partial` of them are.
void PaintSprite(std::mt19937_64& rng, int32_t side, double opaque, double partial, std::vector<Color32>& layer) {
    layer.assign(size_t(side) * size_t(side), Color32{0, 0, 0, 0});
    const size_t count = layer.size();
    size_t covered = 0;
    const auto paint = [&](int32_t x, int32_t y, Color32 colour) {
        // Shapes may hang over the edge; what falls outside is dropped and not counted.
        if (x < 0 || y < 0 || x >= side || y >= side) return;
        Color32& p = layer[size_t(y) * size_t(side) + size_t(x)];
        // Painted colours have alpha 255, so alpha 0 marks a pixel not painted yet and overlapping
        // shapes count once.
        if (p.a == 0) ++covered;
        p = colour;
    };
    // Tested between whole shapes, so the last one can overshoot the target. At side 64 and 0.36
    // the loop goes on until at least 1475 of the 4096 pixels are covered.
    while (double(covered) < opaque * double(count)) {
        const uint64_t bits = rng();
        const Color32 colour{uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), 255};
        const int32_t cx = int32_t(rng() % uint64_t(side)), cy = int32_t(rng() % uint64_t(side));
        if (rng() % 3 == 0) {  // a run of a few rows
            // At side 64 a run is 1 to 22 pixels long and 1 to 4 rows high.
            const int32_t length = 1 + int32_t(rng() % uint64_t(side / 3 + 1)), rows = 1 + int32_t(rng() % 4);
            for (int32_t y = cy; y < cy + rows; ++y)
                for (int32_t x = cx; x < cx + length; ++x) paint(x, y, colour);
        } else {  // a blob
            const int32_t rx = 2 + int32_t(rng() % uint64_t(side / 8 + 1)), ry = 2 + int32_t(rng() % uint64_t(side / 8 + 1));
            // The ellipse test x²/rx² + y²/ry² <= 1 is multiplied out by rx²·ry² to stay in
            // integers, and widened to 64 bits since the products grow with the fourth power of
            // the radius.
            for (int32_t y = -ry; y <= ry; ++y)
                for (int32_t x = -rx; x <= rx; ++x)
                    if (int64_t(x) * x * ry * ry + int64_t(y) * y * rx * rx <= int64_t(rx) * rx * ry * ry)
                        paint(cx + x, cy + y, colour);
        }
    }
    std::vector<size_t> rim;
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x + 1 < side; ++x) {
            const size_t at = size_t(y) * size_t(side) + size_t(x);
            // Keeps the clear one of two horizontal neighbours when exactly one is clear; vertical
            // edges between rows are not looked at.
            if ((layer[at].a == 0) != (layer[at + 1].a == 0)) rim.push_back(layer[at].a == 0 ? at : at + 1);
        }
    // The standard leaves open how shuffle draws from the generator, so sprite layers can differ
    // between standard libraries despite the fixed seed.
    std::shuffle(rim.begin(), rim.end(), rng);
    const size_t partialCount = std::min(rim.size(), size_t(partial * double(count)));
    for (size_t k = 0; k < partialCount; ++k) {
        const size_t at = rim[k];
        const Color32 next = layer[at + 1 < count && layer[at + 1].a ? at + 1 : at > 0 ? at - 1 : at];
        // The pixel takes its neighbour's colour with alpha 1 to 254, so it can end up neither
        // clear nor opaque.
        layer[at] = Color32{next.r, next.g, next.b, uint8_t(1 + rng() % 254)};
    }
}

}  // namespace

LayerStack& Stack(int32_t width, int32_t height) {
    static std::map<std::pair<int32_t, int32_t>, std::unique_ptr<LayerStack>> stacks;
    // The map holds pointers, so references handed out earlier stay valid when further sizes are
    // added.
    auto& slot = stacks[{width, height}];
    if (slot) return *slot;
    slot = std::make_unique<LayerStack>();
    LayerStack& s = *slot;
    s.width = width;
    s.height = height;
    std::mt19937_64 rng(uint64_t(width) * 1000003u + uint64_t(height));
    const size_t count = size_t(width) * size_t(height);
    s.layers.resize(kLayerCount);
    for (auto& layer : s.layers) {
        layer.resize(count);
        for (Color32& p : layer) {
            const uint64_t bits = rng();
            const uint64_t kind = (bits >> 32) & 3;
            // Two random bits choose the kind: 0 and 1 opaque, 2 transparent, 3 partial with alpha
            // 1 to 254. A transparent pixel keeps its random colour bytes.
            const uint8_t alpha = kind < 2 ? 255 : kind == 2 ? 0 : uint8_t(1 + (bits >> 40) % 254);
            p = Color32{uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), alpha};
        }
    }
    SetUpInputs(s);
    return s;
}

LayerStack& SpriteStack(int32_t side) {
    static std::map<int32_t, std::unique_ptr<LayerStack>> stacks;
    auto& slot = stacks[side];
    if (slot) return *slot;
    slot = std::make_unique<LayerStack>();
    LayerStack& s = *slot;
    s.width = s.height = side;
    std::mt19937_64 rng(uint64_t(side) * 7919u + 5u);
    s.layers.resize(kLayerCount);
    for (auto& layer : s.layers) PaintSprite(rng, side, 0.36, 0.02, layer);
    SetUpInputs(s);
    return s;
}

PixelMix MixOf(const LayerStack& stack) {
    double clear = 0, opaque = 0, total = 0;
    for (const auto& layer : stack.layers)
        for (const Color32& p : layer) {
            // Clear means all four bytes are 0, so a transparent pixel of Stack that still has
            // colour is counted as partial here.
            clear += p.r == 0 && p.g == 0 && p.b == 0 && p.a == 0;
            opaque += p.a == 255;
            total += 1;
        }
    return PixelMix{clear / total, opaque / total, 1.0 - (clear + opaque) / total};
}

const std::vector<std::vector<uint32_t>>& LayerStack::Premultiplied() {
    // Converted once and kept, so later changes to the layers would not show up here.
    if (!premultiplied.empty()) return premultiplied;
    premultiplied.resize(layers.size());
    for (size_t i = 0; i < layers.size(); ++i) {
        premultiplied[i].resize(layers[i].size());
        for (size_t k = 0; k < layers[i].size(); ++k) {
            const Color32 p = layers[i][k];
            // Adding 127 before the division rounds to nearest: colour 201 at alpha 128 gives
            // 25855 / 255 = 101, where plain truncation would give 100.
            const auto pm = [&](uint8_t c) { return uint32_t((c * p.a + 127) / 255); };
            premultiplied[i][k] = (uint32_t(p.a) << 24) | (pm(p.r) << 16) | (pm(p.g) << 8) | pm(p.b);
        }
    }
    return premultiplied;
}

namespace {

// pixman's operator of the same name; -1 where it has none.
int PixmanOperator(korro::BlendModes mode) {
    using korro::BlendModes;
    switch (mode) {
        case BlendModes::Normal: return PIXMAN_OP_OVER;
        case BlendModes::Multiply: return PIXMAN_OP_MULTIPLY;
        case BlendModes::Screen: return PIXMAN_OP_SCREEN;
        case BlendModes::Overlay: return PIXMAN_OP_OVERLAY;
        case BlendModes::Darken: return PIXMAN_OP_DARKEN;
        case BlendModes::Lighten: return PIXMAN_OP_LIGHTEN;
        case BlendModes::ColorDodge: return PIXMAN_OP_COLOR_DODGE;
        case BlendModes::ColorBurn: return PIXMAN_OP_COLOR_BURN;
        case BlendModes::HardLight: return PIXMAN_OP_HARD_LIGHT;
        case BlendModes::SoftLight: return PIXMAN_OP_SOFT_LIGHT;
        case BlendModes::Difference: return PIXMAN_OP_DIFFERENCE;
        case BlendModes::Exclusion: return PIXMAN_OP_EXCLUSION;
        case BlendModes::Hue: return PIXMAN_OP_HSL_HUE;
        case BlendModes::Saturation: return PIXMAN_OP_HSL_SATURATION;
        case BlendModes::ColorBlend: return PIXMAN_OP_HSL_COLOR;
        case BlendModes::Luminosity: return PIXMAN_OP_HSL_LUMINOSITY;
        default: return -1;
    }
}

}  // namespace

const std::vector<ModeInfo>& Modes() {
    static const std::vector<ModeInfo> modes = {
#define KORRO_BLEND_MODE(number, name, kind, ...) \
    {number, #name, PixmanOperator(korro::BlendModes::name), std::string_view(#kind) != "WholeColor"},
#include "korro/BlendModeTable.def"
#undef KORRO_BLEND_MODE
    };
    return modes;
}

}  // namespace bench
