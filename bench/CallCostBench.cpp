// The cost of a call: thousands of small MergeTextures, AddOpacity and FlipTextureY calls
// through the shared object, each beside its baseline in items per second (one large merge
// of 8 x 1024 x 1024; memcpy of the same bytes, the same number of times). Items are layer
// pixels for merges and image pixels otherwise; "ns_per_call" is the time of one call.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "bench/BenchInputs.h"
#include "bench/MergeCalls.h"
#include "bench/Registry.h"

namespace bench {

namespace {

constexpr int kSmallMerges = 2000, kMergeSide = 64;
constexpr int kOpacityCalls = 4000, kOpacityPixels = 64;
constexpr int kFlips = 2000, kFlipSide = 64;

void SetCallCounters(benchmark::State& state, int calls, int64_t itemsPerCall) {
    state.SetItemsProcessed(state.iterations() * calls * itemsPerCall);
    state.counters["ns_per_call"] = benchmark::Counter(double(state.iterations()) * calls * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// kSmallMerges separate stacks of layerCount side x side layers cut from one large stack, so
// the pixels have the mix of the large merges: random, or sprite-like (tiles of one sprite-like
// stack eight tiles wide and high, taken in turn).
struct SmallStack {
    std::vector<std::vector<Color32>> layers;
    host::HostArray<uint64_t> textures;
    host::HostArray<RectInt> sizes;
    host::HostArray<int32_t> modes;
    explicit SmallStack(int layerCount) : textures(layerCount), sizes(layerCount), modes(layerCount) {}
};
using SmallStacks = std::vector<std::unique_ptr<SmallStack>>;
const SmallStacks& SmallStacksOf(bool sprite, int layerCount, int side) {
    static std::map<std::tuple<bool, int, int>, SmallStacks> made;
    SmallStacks& stacks = made[{sprite, layerCount, side}];
    if (!stacks.empty()) return stacks;
    constexpr int kAcross = 8;
    LayerStack& source = sprite ? SpriteStack(side * kAcross) : Stack(side * kAcross, side * (kSmallMerges / kAcross));
    const int tilesDown = source.height / side;
    for (int m = 0; m < kSmallMerges; ++m) {
        auto small = std::make_unique<SmallStack>(layerCount);
        small->layers.resize(size_t(layerCount));
        const int tileRow = m / kAcross % tilesDown, tileColumn = m % kAcross;
        for (int i = 0; i < layerCount; ++i) {
            auto& layer = small->layers[size_t(i)];
            layer.resize(size_t(side * side));
            for (int row = 0; row < side; ++row)
                std::memcpy(&layer[size_t(row * side)],
                            &source.layers[size_t(i)][size_t((tileRow * side + row) * source.width + tileColumn * side)],
                            size_t(side) * sizeof(Color32));
            small->textures[i] = uint64_t(uintptr_t(layer.data()));
            small->sizes[i] = RectInt{0, 0, side, side};
            small->modes[i] = 0;
        }
        stacks.push_back(std::move(small));
    }
    return stacks;
}

void SmallMerges(benchmark::State& state, bool sprite, int layerCount, int side) {
    const auto& stacks = SmallStacksOf(sprite, layerCount, side);
    host::Library& lib = Library();
    std::vector<korro::MergeOutput> outputs(kSmallMerges);
    for (auto _ : state) {
        for (int m = 0; m < kSmallMerges; ++m)
            lib.TextureTasks.MergeTextures(stacks[size_t(m)]->textures.get(), stacks[size_t(m)]->sizes.get(),
                                           stacks[size_t(m)]->modes.get(), &outputs[size_t(m)]);
        benchmark::ClobberMemory();
        state.PauseTiming();
        for (auto& output : outputs) Dispose(output);
        state.ResumeTiming();
    }
    SetCallCounters(state, kSmallMerges, int64_t(layerCount) * side * side);
}

void LargeMerge(benchmark::State& state, bool sprite) {
    LayerStack& stack = sprite ? SpriteStack(1024) : Stack(1024, 1024);
    stack.SetMode(0);
    MergeStackThroughLibrary(state, stack);
}

void SmallOpacities(benchmark::State& state) {
    LayerStack& stack = Stack(256, 256);
    host::HostArray<Color32> image(std::vector<Color32>(stack.layers[0].begin(), stack.layers[0].begin() + kOpacityPixels));
    host::Library& lib = Library();
    for (auto _ : state) {
        for (int c = 0; c < kOpacityCalls; ++c) lib.TextureTasks.AddOpacity(image.get(), 0.75f);
        benchmark::ClobberMemory();
    }
    SetCallCounters(state, kOpacityCalls, kOpacityPixels);
}

// The image keeps turning over: each call creates the flipped array and disposes the old.
void SmallFlips(benchmark::State& state, bool plainAllocator) {
    LayerStack& stack = Stack(kFlipSide, kFlipSide);
    // Under the plain allocator the first image is not the record's to free (label 1).
    host::HostArray<Color32> image(stack.layers[0], plainAllocator ? host::kNotOwnedLabel : host::kPersistentLabel);
    korro::int2 size{kFlipSide, kFlipSide};
    host::Library& lib = Library();
    std::unique_ptr<PlainAllocator> plain;
    if (plainAllocator) plain = std::make_unique<PlainAllocator>();
    for (auto _ : state) {
        for (int c = 0; c < kFlips; ++c) lib.TextureTasks.FlipTextureY(image.get(), &size);
        benchmark::ClobberMemory();
    }
    if (plainAllocator && image.record().allocator == host::kPersistentLabel) {
        std::free(image.record().buffer);
        image.record() = korro::NativeArray{};
    }
    SetCallCounters(state, kFlips, int64_t(kFlipSide) * kFlipSide);
}

// memcpy called as a library function, never inlined or merged across calls.
void* (*volatile copyBytes)(void*, const void*, size_t) = &std::memcpy;

void Memcpys(benchmark::State& state, int calls, int32_t pixels) {
    std::vector<Color32> from(Stack(256, 256).layers[0].begin(), Stack(256, 256).layers[0].begin() + pixels);
    std::vector<Color32> to(from.size());
    for (auto _ : state) {
        for (int c = 0; c < calls; ++c) copyBytes(to.data(), from.data(), size_t(pixels) * sizeof(Color32));
        benchmark::ClobberMemory();
    }
    SetCallCounters(state, calls, pixels);
}

}  // namespace

void RegisterCallCostBenchmarks() {
    const double minTime = MinTime();
    const auto reg = [&](const std::string& name, auto&&... arguments) {
        benchmark::RegisterBenchmark(name.c_str(), arguments...)->Unit(benchmark::kMicrosecond)->MinTime(minTime)->UseRealTime();
    };
    reg("calls/so/MergeTextures/8x64x64", SmallMerges, false, kLayerCount, kMergeSide);
    reg("calls/so/MergeTextures/8x1024x1024", LargeMerge, false);
    // The same race on sprite-like layers, which a small merge blends without asking.
    reg("calls/so/MergeTextures/sprite-8x64x64", SmallMerges, true, kLayerCount, kMergeSide);
    reg("calls/so/MergeTextures/sprite-8x1024x1024", LargeMerge, true);
    reg("calls/so/AddOpacity/64", SmallOpacities);
    reg("calls/memcpy/AddOpacity/64", Memcpys, kOpacityCalls, kOpacityPixels);
    reg("calls/so/FlipTextureY/64x64", SmallFlips, false);
    reg("calls/so-plain-alloc/FlipTextureY/64x64", SmallFlips, true);
    reg("calls/memcpy/FlipTextureY/64x64", Memcpys, kFlips, kFlipSide * kFlipSide);
    // Small merges around the work below which a merge takes SSE2 without asking the
    // processor: run against builds of the library that always or never ask.
    for (const bool sprite : {false, true})
        for (const int layerCount : {4, 8})
            for (const int side : {16, 32, 48, 64})
                reg("small-merges/so/" + std::string(sprite ? "sprite" : "random") + "/" + std::to_string(layerCount) + "x" +
                        std::to_string(side) + "x" + std::to_string(side),
                    SmallMerges, sprite, layerCount, side);
}

}  // namespace bench
