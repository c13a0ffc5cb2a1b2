// FlipTextureY and AddOpacity through the shared object and on the hosted build with a
// forced path; their floors are in FloorBench.cpp.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Editor/Tasks/Kernels/Kernels.h"
#include "Editor/Tasks/TextureTasks.h"
#include "bench/BenchInputs.h"
#include "bench/Registry.h"

namespace bench {

namespace {

using korro::Kernels::Target;

// Binds the hosted build and forces it onto target; false, with the benchmark skipped, where
// this processor lacks the path.
bool ForceHostedPath(benchmark::State& state, Target target) {
    if (target > korro::Kernels::SupportedTarget()) {
        state.SkipWithError("path not supported");
        return false;
    }
    BindHosted();
    korro::Kernels::ForceTarget(target);
    return true;
}

// Each call creates the flipped array and disposes the one it was given, so the image just
// keeps turning over.
void Flip(benchmark::State& state, int target, int32_t width, int32_t height) {
    LayerStack& stack = Stack(width, height);
    host::HostArray<Color32> image(stack.layers[0]);
    const korro::int2 size{width, height};
    if (target >= 0 && !ForceHostedPath(state, Target(target))) return;
    host::Library& lib = Library();
    for (auto _ : state) {
        if (target >= 0) korro::TextureTasks::FlipTextureY(image.record(), size);
        else lib.TextureTasks.FlipTextureY(image.get(), const_cast<korro::int2*>(&size));
        benchmark::ClobberMemory();
    }
    korro::Kernels::StopForcingTarget();
    state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
}

// The same through the shared object with a plain allocator; the first image is not owned
// by the record (label 1), so its disposal frees nothing.
void FlipPlainAllocator(benchmark::State& state, int32_t width, int32_t height) {
    LayerStack& stack = Stack(width, height);
    host::HostArray<Color32> image(stack.layers[0], host::kNotOwnedLabel);
    korro::int2 size{width, height};
    host::Library& lib = Library();
    PlainAllocator plain;
    for (auto _ : state) {
        lib.TextureTasks.FlipTextureY(image.get(), &size);
        benchmark::ClobberMemory();
    }
    // The last flipped array came from the plain allocator: free it here, not through the host.
    if (image.record().allocator == host::kPersistentLabel) std::free(image.record().buffer);
    image.record() = korro::NativeArray{};
    state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
}

void Opacity(benchmark::State& state, int target, int32_t width, int32_t height) {
    LayerStack& stack = Stack(width, height);
    host::HostArray<Color32> image(stack.layers[0]);
    if (target >= 0 && !ForceHostedPath(state, Target(target))) return;
    host::Library& lib = Library();
    for (auto _ : state) {
        if (target >= 0) korro::TextureTasks::AddOpacity(image.record(), 0.75f);
        else lib.TextureTasks.AddOpacity(image.get(), 0.75f);
        benchmark::ClobberMemory();
    }
    korro::Kernels::StopForcingTarget();
    state.SetItemsProcessed(state.iterations() * int64_t(width) * height);
}

}  // namespace

void RegisterAdjustmentBenchmarks() {
    const std::vector<int32_t>& sides = Sides();
    const double minTime = MinTime();
    const std::pair<const char*, int> paths[] = {{"so", -1}, {"scalar", 0}, {"sse2", 1}, {"avx2", 2}, {"avx512", 3}};
    for (int32_t side : sides) {
        const std::string size = std::to_string(side);
        benchmark::RegisterBenchmark(("flip/so-plain-alloc/" + size).c_str(), FlipPlainAllocator, side, side)
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(minTime)
            ->UseRealTime();
        for (const auto& [name, target] : paths) {
            benchmark::RegisterBenchmark(("flip/" + std::string(name) + "/" + size).c_str(), Flip, target, side, side)
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(minTime)
                ->UseRealTime();
            benchmark::RegisterBenchmark(("opacity/" + std::string(name) + "/" + size).c_str(), Opacity, target, side, side)
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(minTime)
                ->UseRealTime();
        }
    }
}

}  // namespace bench
