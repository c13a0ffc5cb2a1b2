// MergeTextures per mode and size: through the shared object and the host stand-in, and on
// the hosted build with a forced path (the exact scalar path and each vector path); many
// small merges against one large merge of the same pixel count.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Editor/Tasks/Kernels/Kernels.h"
#include "Editor/Tasks/TextureTasks.h"
#include "bench/BenchInputs.h"
#include "bench/Registry.h"

namespace bench {

namespace {

using korro::Kernels::Target;

void Dispose(korro::MergeOutput& output) { host::HostArray<Color32>::Adopt(output.texture); }

void MergeThroughLibrary(benchmark::State& state, int32_t mode, int32_t width, int32_t height) {
    LayerStack& stack = Stack(width, height);
    stack.SetMode(mode);
    host::Library& lib = Library();
    for (auto _ : state) {
        korro::MergeOutput output{};
        lib.TextureTasks.MergeTextures(stack.textures.get(), stack.sizes.get(), stack.modes.get(), &output);
        benchmark::DoNotOptimize(output);
        state.PauseTiming();
        Dispose(output);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * stack.LayerPixels());
}

void MergeThroughLibraryPlainAllocator(benchmark::State& state, int32_t mode, int32_t width, int32_t height) {
    LayerStack& stack = Stack(width, height);
    stack.SetMode(mode);
    host::Library& lib = Library();
    PlainAllocator plain;
    for (auto _ : state) {
        korro::MergeOutput output{};
        lib.TextureTasks.MergeTextures(stack.textures.get(), stack.sizes.get(), stack.modes.get(), &output);
        benchmark::DoNotOptimize(output);
        state.PauseTiming();
        std::free(output.texture.buffer);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * stack.LayerPixels());
}

void MergeHostedForced(benchmark::State& state, Target target, int32_t mode, int32_t width, int32_t height) {
    if (target > korro::Kernels::SupportedTarget()) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    BindHosted();
    LayerStack& stack = Stack(width, height);
    stack.SetMode(mode);
    korro::Kernels::ForceTarget(target);
    for (auto _ : state) {
        korro::MergeOutput output{};
        korro::TextureTasks::MergeTextures(stack.textures.record(), stack.sizes.record(), stack.modes.record(), output);
        benchmark::DoNotOptimize(output);
        state.PauseTiming();
        Dispose(output);
        state.ResumeTiming();
    }
    korro::Kernels::StopForcingTarget();
    state.SetItemsProcessed(state.iterations() * stack.LayerPixels());
}

// 1,000 separate stacks of eight 64 x 64 layers, merged one after another.
void ManySmallMerges(benchmark::State& state) {
    constexpr int kMerges = 1000, kSide = 64;
    struct Small {
        std::vector<std::vector<Color32>> layers;
        host::HostArray<uint64_t> textures = host::HostArray<uint64_t>(kLayerCount);
        host::HostArray<RectInt> sizes = host::HostArray<RectInt>(kLayerCount);
        host::HostArray<int32_t> modes = host::HostArray<int32_t>(kLayerCount);
    };
    static std::vector<std::unique_ptr<Small>> stacks;
    if (stacks.empty()) {
        // Cut from one large random stack, so the pixels have the same mix.
        LayerStack& source = Stack(kSide * 8, kSide * (kMerges / 8));
        for (int m = 0; m < kMerges; ++m) {
            auto small = std::make_unique<Small>();
            small->layers.resize(kLayerCount);
            for (int i = 0; i < kLayerCount; ++i) {
                auto& layer = small->layers[size_t(i)];
                layer.resize(kSide * kSide);
                for (int row = 0; row < kSide; ++row)
                    for (int c = 0; c < kSide; ++c)
                        layer[size_t(row * kSide + c)] =
                            source.layers[size_t(i)][size_t((m / 8 * kSide + row) * source.width + (m % 8) * kSide + c)];
                small->textures[i] = uint64_t(uintptr_t(layer.data()));
                small->sizes[i] = RectInt{0, 0, kSide, kSide};
                small->modes[i] = 0;
            }
            stacks.push_back(std::move(small));
        }
    }
    host::Library& lib = Library();
    std::vector<korro::MergeOutput> outputs(kMerges);
    for (auto _ : state) {
        for (int m = 0; m < kMerges; ++m)
            lib.TextureTasks.MergeTextures(stacks[size_t(m)]->textures.get(), stacks[size_t(m)]->sizes.get(),
                                           stacks[size_t(m)]->modes.get(), &outputs[size_t(m)]);
        benchmark::ClobberMemory();
        state.PauseTiming();
        for (auto& output : outputs) Dispose(output);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kMerges) * kLayerCount * kSide * kSide);
}

// The blend kernel alone on a run that stays in L1: its compute cost per pixel.
void KernelInCache(benchmark::State& state, Target target, int32_t mode) {
    if (target > korro::Kernels::SupportedTarget()) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    constexpr int32_t kRun = 512;
    LayerStack& stack = Stack(256, 256);
    const auto run = korro::Kernels::KernelsFor(target).blendRun;
    std::vector<Color32> canvas(stack.layers[0].begin(), stack.layers[0].begin() + kRun);
    for (auto _ : state) {
        for (int i = 1; i < kLayerCount; ++i) run(mode, stack.layers[size_t(i)].data(), canvas.data(), kRun);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (kLayerCount - 1) * kRun);
}

const char* PathName(Target target) {
    switch (target) {
        case Target::Scalar: return "scalar";
        case Target::Sse2: return "sse2";
        case Target::Avx2: return "avx2";
        case Target::Avx512: return "avx512";
    }
    return "?";
}

}  // namespace

void RegisterMergeBenchmarks() {
    const std::vector<int32_t>& sides = Sides();
    const double minTime = MinTime();
    for (int32_t side : sides) {
        const std::string size = std::to_string(side);
        for (const ModeInfo& mode : Modes()) {
            benchmark::RegisterBenchmark(("merge/so/" + std::string(mode.name) + "/" + size).c_str(),
                                         MergeThroughLibrary, mode.value, side, side)
                ->Unit(benchmark::kMillisecond)->MinTime(minTime)->UseRealTime();
            if (mode.value == 0)
                benchmark::RegisterBenchmark(("merge/so-plain-alloc/Normal/" + size).c_str(),
                                             MergeThroughLibraryPlainAllocator, 0, side, side)
                    ->Unit(benchmark::kMillisecond)->MinTime(minTime)->UseRealTime();
            // The scalar path takes seconds per 4096 x 4096 merge: Normal only at that size.
            if (side < 4096 || mode.value == 0)
                benchmark::RegisterBenchmark(("merge/scalar/" + std::string(mode.name) + "/" + size).c_str(),
                                             MergeHostedForced, Target::Scalar, mode.value, side, side)
                    ->Unit(benchmark::kMillisecond)->MinTime(Smoke() ? 0.01 : 0.2)->UseRealTime();
            for (Target target : {Target::Sse2, Target::Avx2, Target::Avx512}) {
                if (mode.value != 0 && target != Target::Avx2) continue;
                benchmark::RegisterBenchmark(
                    ("merge/" + std::string(PathName(target)) + "/" + std::string(mode.name) + "/" + size).c_str(),
                    MergeHostedForced, target, mode.value, side, side)
                    ->Unit(benchmark::kMillisecond)->MinTime(minTime)->UseRealTime();
            }
        }
    }
    for (const ModeInfo& mode : Modes())
        for (Target target : {Target::Sse2, Target::Avx2, Target::Avx512})
            benchmark::RegisterBenchmark(
                ("kernel/" + std::string(PathName(target)) + "/" + std::string(mode.name) + "/512").c_str(),
                KernelInCache, target, mode.value)
                ->MinTime(Smoke() ? 0.01 : 0.2);
    benchmark::RegisterBenchmark("merge-many-small/so/Normal/64x64x1000", ManySmallMerges)
        ->Unit(benchmark::kMillisecond)->MinTime(minTime)->UseRealTime();
    // The same pixel count in one merge: eight layers of 512 x 8000 = 1,000 x 64 x 64.
    benchmark::RegisterBenchmark("merge-one-large/so/Normal/512x8000", MergeThroughLibrary, 0, 512, 8000)
        ->Unit(benchmark::kMillisecond)->MinTime(minTime)->UseRealTime();
}

}  // namespace bench
