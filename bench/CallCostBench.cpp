// The cost of a call: thousands of small MergeTextures, AddOpacity and FlipTextureY calls
// through the shared object, each beside its baseline in items per second (one large merge
// of 8 x 1024 x 1024; memcpy of the same bytes, the same number of times). Items are layer
// pixels for merges and image pixels otherwise; "ns_per_call" is the time of one call.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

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
    state.counters["ns_per_call"] =
        benchmark::Counter(double(state.iterations()) * calls * 1e-9, benchmark::Counter::kIsRate |
                                                                          benchmark::Counter::kInvert);
}

// kSmallMerges separate stacks of eight 64 x 64 layers cut from one large random stack, so
// the pixels have the mix of the large merges.
struct SmallStack {
    std::vector<std::vector<Color32>> layers;
    host::HostArray<uint64_t> textures = host::HostArray<uint64_t>(kLayerCount);
    host::HostArray<RectInt> sizes = host::HostArray<RectInt>(kLayerCount);
    host::HostArray<int32_t> modes = host::HostArray<int32_t>(kLayerCount);
};
const std::vector<std::unique_ptr<SmallStack>>& SmallStacks() {
    static std::vector<std::unique_ptr<SmallStack>> stacks;
    if (!stacks.empty()) return stacks;
    constexpr int kAcross = 8;
    LayerStack& source = Stack(kMergeSide * kAcross, kMergeSide * (kSmallMerges / kAcross));
    for (int m = 0; m < kSmallMerges; ++m) {
        auto small = std::make_unique<SmallStack>();
        small->layers.resize(kLayerCount);
        for (int i = 0; i < kLayerCount; ++i) {
            auto& layer = small->layers[size_t(i)];
            layer.resize(kMergeSide * kMergeSide);
            for (int row = 0; row < kMergeSide; ++row)
                std::memcpy(&layer[size_t(row * kMergeSide)],
                            &source.layers[size_t(i)][size_t((m / kAcross * kMergeSide + row) * source.width +
                                                             (m % kAcross) * kMergeSide)],
                            kMergeSide * sizeof(Color32));
            small->textures[i] = uint64_t(uintptr_t(layer.data()));
            small->sizes[i] = RectInt{0, 0, kMergeSide, kMergeSide};
            small->modes[i] = 0;
        }
        stacks.push_back(std::move(small));
    }
    return stacks;
}

void SmallMerges(benchmark::State& state) {
    const auto& stacks = SmallStacks();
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
    SetCallCounters(state, kSmallMerges, int64_t(kLayerCount) * kMergeSide * kMergeSide);
}

void LargeMerge(benchmark::State& state) {
    LayerStack& stack = Stack(1024, 1024);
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
        benchmark::RegisterBenchmark(name.c_str(), arguments...)
            ->Unit(benchmark::kMicrosecond)->MinTime(minTime)->UseRealTime();
    };
    reg("calls/so/MergeTextures/8x64x64", SmallMerges);
    reg("calls/so/MergeTextures/8x1024x1024", LargeMerge);
    reg("calls/so/AddOpacity/64", SmallOpacities);
    reg("calls/memcpy/AddOpacity/64", Memcpys, kOpacityCalls, kOpacityPixels);
    reg("calls/so/FlipTextureY/64x64", SmallFlips, false);
    reg("calls/so-plain-alloc/FlipTextureY/64x64", SmallFlips, true);
    reg("calls/memcpy/FlipTextureY/64x64", Memcpys, kFlips, kFlipSide * kFlipSide);
}

}  // namespace bench
