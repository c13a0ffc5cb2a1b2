// MergeTextures per mode and size: through the shared object and the testing host, and on
// the hosted build with a forced path (the exact scalar path and each vector path), and the
// blend kernel alone on a run in L1.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Editor/Tasks/Kernels/Kernels.h"
#include "Editor/Tasks/TextureTasks.h"
#include "bench/BenchInputs.h"
#include "bench/MergeCalls.h"
#include "bench/Registry.h"

namespace bench {

using korro::Kernels::Target;

// The adopting HostArray is a temporary that ends with this statement. This is for textures
// allocated through the host; blocks from the plain allocator go to std::free instead.
void Dispose(korro::MergeOutput& output) { host::HostArray<Color32>::Adopt(output.texture); }

// Merges with whatever modes the stack holds, so the caller sets them first.
void MergeStackThroughLibrary(benchmark::State& state, LayerStack& stack) {
    host::Library& lib = Library();
    for (auto _ : state) {
        korro::MergeOutput output{};
        lib.TextureTasks.MergeTextures(stack.textures.get(), stack.sizes.get(), stack.modes.get(), &output);
        benchmark::DoNotOptimize(output);
        // Disposal is kept out of the measured time, yet done in every iteration so that outputs
        // don't pile up.
        state.PauseTiming();
        Dispose(output);
        state.ResumeTiming();
    }
    // Items are layer pixels, not output pixels: one merge of 8 x 1024 x 1024 counts 8,388,608.
    state.SetItemsProcessed(state.iterations() * stack.LayerPixels());
}

void MergeStackHostedForced(benchmark::State& state, Target target, LayerStack& stack) {
    // Relies on Target's values rising from the scalar path to the widest vectors. The check comes
    // before forcing, because running instructions the processor lacks would end the whole
    // program.
    if (target > korro::Kernels::SupportedTarget()) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    BindHosted();
    korro::Kernels::ForceTarget(target);
    for (auto _ : state) {
        korro::MergeOutput output{};
        korro::TextureTasks::MergeTextures(stack.textures.record(), stack.sizes.record(), stack.modes.record(), output);
        benchmark::DoNotOptimize(output);
        state.PauseTiming();
        Dispose(output);
        state.ResumeTiming();
    }
    // The forced path outlives the call that set it, so it is lifted here, before another
    // benchmark uses the hosted build.
    korro::Kernels::StopForcingTarget();
    state.SetItemsProcessed(state.iterations() * stack.LayerPixels());
}

namespace {

void MergeThroughLibrary(benchmark::State& state, int32_t mode, int32_t width, int32_t height) {
    LayerStack& stack = Stack(width, height);
    // The stack is shared by all benchmarks of this size and may still hold another benchmark's
    // mode.
    stack.SetMode(mode);
    MergeStackThroughLibrary(state, stack);
}

void MergeThroughLibraryPlainAllocator(benchmark::State& state, int32_t mode, int32_t width, int32_t height) {
    LayerStack& stack = Stack(width, height);
    stack.SetMode(mode);
    host::Library& lib = Library();
    // Stays in force to the end of the function, so every output in the loop comes from the plain
    // allocator.
    PlainAllocator plain;
    for (auto _ : state) {
        korro::MergeOutput output{};
        lib.TextureTasks.MergeTextures(stack.textures.get(), stack.sizes.get(), stack.modes.get(), &output);
        benchmark::DoNotOptimize(output);
        state.PauseTiming();
        // The block came from posix_memalign and is unknown to the host, so it is freed directly
        // and not through Dispose.
        std::free(output.texture.buffer);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * stack.LayerPixels());
}

void MergeHostedForced(benchmark::State& state, Target target, int32_t mode, int32_t width, int32_t height) {
    LayerStack& stack = Stack(width, height);
    stack.SetMode(mode);
    MergeStackHostedForced(state, target, stack);
}

// The blend kernel alone on a run that stays in L1: its compute cost per pixel.
void KernelInCache(benchmark::State& state, Target target, int32_t mode) {
    if (target > korro::Kernels::SupportedTarget()) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    // 512 pixels of 4 bytes are 2 KiB; the canvas and the seven layer runs together touch 16 KiB.
    constexpr int32_t kRun = 512;
    LayerStack& stack = Stack(256, 256);
    // Takes the kernel of the wanted path directly, so no path is forced and nothing has to be
    // undone afterwards.
    const auto run = korro::Kernels::KernelsFor(target).blendRun;
    // Layer 0 serves as the backdrop, copied so that blending doesn't alter the shared stack.
    std::vector<Color32> canvas(stack.layers[0].begin(), stack.layers[0].begin() + kRun);
    for (auto _ : state) {
        // The canvas isn't restored between iterations, so each blends onto the result of the
        // last. Layers 1 to 7 make 7 x 512 = 3584 items per iteration.
        for (int i = 1; i < kLayerCount; ++i) run(mode, stack.layers[size_t(i)].data(), canvas.data(), kRun);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (kLayerCount - 1) * kRun);
}

}  // namespace

const char* PathName(Target target) {
    // Without a default case, a compiler that warns about switches can point out an enumerator
    // added later.
    switch (target) {
        case Target::Scalar: return "scalar";
        case Target::Sse2: return "sse2";
        case Target::Avx2: return "avx2";
        case Target::Avx512: return "avx512";
    }
    return "?";
}

void RegisterMergeBenchmarks() {
    const std::vector<int32_t>& sides = Sides();
    const double minTime = MinTime();
    for (int32_t side : sides) {
        const std::string size = std::to_string(side);
        for (const ModeInfo& mode : Modes()) {
            benchmark::RegisterBenchmark(("merge/so/" + std::string(mode.name) + "/" + size).c_str(), MergeThroughLibrary,
                                         mode.value, side, side)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(minTime)
                ->UseRealTime();
            // Inside the loop over modes, this condition registers the plain allocator variant for
            // mode 0 alone.
            if (mode.value == 0)
                benchmark::RegisterBenchmark(("merge/so-plain-alloc/Normal/" + size).c_str(), MergeThroughLibraryPlainAllocator,
                                             0, side, side)
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(minTime)
                    ->UseRealTime();
            // The scalar path takes seconds per 4096 x 4096 merge: Normal only at that size.
            if (side < 4096 || mode.value == 0)
                benchmark::RegisterBenchmark(("merge/scalar/" + std::string(mode.name) + "/" + size).c_str(), MergeHostedForced,
                                             Target::Scalar, mode.value, side, side)
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(Smoke() ? 0.01 : 0.2)
                    ->UseRealTime();
            for (Target target : {Target::Sse2, Target::Avx2, Target::Avx512}) {
                // Mode 0 is registered on all three vector paths, the other modes on AVX2 only.
                // Paths the processor lacks are registered as well and report themselves skipped
                // when run.
                if (mode.value != 0 && target != Target::Avx2) continue;
                benchmark::RegisterBenchmark(
                    ("merge/" + std::string(PathName(target)) + "/" + std::string(mode.name) + "/" + size).c_str(),
                    MergeHostedForced, target, mode.value, side, side)
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(minTime)
                    ->UseRealTime();
            }
        }
    }
    // The run length is fixed, so these are registered once per mode and vector path, outside the
    // loop over sides.
    for (const ModeInfo& mode : Modes())
        for (Target target : {Target::Sse2, Target::Avx2, Target::Avx512})
            benchmark::RegisterBenchmark(
                ("kernel/" + std::string(PathName(target)) + "/" + std::string(mode.name) + "/512").c_str(), KernelInCache,
                target, mode.value)
                ->MinTime(Smoke() ? 0.01 : 0.2);
}

}  // namespace bench
