#include "bench/BenchInputs.h"

#include <pixman.h>

#include <cstdlib>
#include <map>
#include <random>

#include "host/HostedBinding.h"

namespace bench {

namespace {
bool smokeRun = false;
}

bool Smoke() { return smokeRun; }
void SetSmoke(bool smoke) { smokeRun = smoke; }

const std::vector<int32_t>& Sides() {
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
    const size_t align = alignment < int32_t(sizeof(void*)) ? sizeof(void*) : size_t(alignment);
    return posix_memalign(&block, align, size_t(size > 0 ? size : 1)) == 0 ? block : nullptr;
}
void PlainFree(void* block, int32_t) { std::free(block); }

// The host's answers except for the two allocation services.
void* ResolvePlain(const char* name) {
    switch (host::ServiceNamed(name)) {
        case korro::Service::MallocTracked: return reinterpret_cast<void*>(&PlainMalloc);
        case korro::Service::FreeTracked: return reinterpret_cast<void*>(&PlainFree);
        default: return host::HostResolver()(name);
    }
}
}  // namespace

PlainAllocator::PlainAllocator() { Library().initialize(&ResolvePlain); }
PlainAllocator::~PlainAllocator() { Library().initialize(host::HostResolver()); }

LayerStack& Stack(int32_t width, int32_t height) {
    static std::map<std::pair<int32_t, int32_t>, std::unique_ptr<LayerStack>> stacks;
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
            const uint8_t alpha = kind < 2 ? 255 : kind == 2 ? 0 : uint8_t(1 + (bits >> 40) % 254);
            p = Color32{uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), alpha};
        }
    }
    s.textures = host::HostArray<uint64_t>(kLayerCount);
    s.sizes = host::HostArray<RectInt>(kLayerCount);
    s.modes = host::HostArray<int32_t>(kLayerCount);
    for (int i = 0; i < kLayerCount; ++i) {
        s.textures[i] = uint64_t(uintptr_t(s.layers[size_t(i)].data()));
        s.sizes[i] = RectInt{0, 0, width, height};
        s.modes[i] = 0;
    }
    return s;
}

const std::vector<std::vector<uint32_t>>& LayerStack::Premultiplied() {
    if (!premultiplied.empty()) return premultiplied;
    premultiplied.resize(layers.size());
    for (size_t i = 0; i < layers.size(); ++i) {
        premultiplied[i].resize(layers[i].size());
        for (size_t k = 0; k < layers[i].size(); ++k) {
            const Color32 p = layers[i][k];
            const auto pm = [&](uint8_t c) { return uint32_t((c * p.a + 127) / 255); };
            premultiplied[i][k] = (uint32_t(p.a) << 24) | (pm(p.r) << 16) | (pm(p.g) << 8) | pm(p.b);
        }
    }
    return premultiplied;
}

const std::vector<ModeInfo>& Modes() {
    static const std::vector<ModeInfo> modes = {
        {0, "Normal", PIXMAN_OP_OVER, true},
        {1, "Multiply", PIXMAN_OP_MULTIPLY, true},
        {2, "Screen", PIXMAN_OP_SCREEN, true},
        {3, "Overlay", PIXMAN_OP_OVERLAY, true},
        {4, "Darken", PIXMAN_OP_DARKEN, true},
        {5, "Lighten", PIXMAN_OP_LIGHTEN, true},
        {6, "ColorDodge", PIXMAN_OP_COLOR_DODGE, true},
        {7, "ColorBurn", PIXMAN_OP_COLOR_BURN, true},
        {8, "HardLight", PIXMAN_OP_HARD_LIGHT, true},
        {9, "SoftLight", PIXMAN_OP_SOFT_LIGHT, true},
        {10, "Difference", PIXMAN_OP_DIFFERENCE, true},
        {11, "Exclusion", PIXMAN_OP_EXCLUSION, true},
        {12, "Hue", PIXMAN_OP_HSL_HUE, false},
        {13, "Saturation", PIXMAN_OP_HSL_SATURATION, false},
        {14, "ColorBlend", PIXMAN_OP_HSL_COLOR, false},
        {15, "Luminosity", PIXMAN_OP_HSL_LUMINOSITY, false},
        {16, "Addition", -1, true},
        {17, "Subtract", -1, true},
        {18, "Divide", -1, true},
    };
    return modes;
}

}  // namespace bench
