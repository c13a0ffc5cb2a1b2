// The merge's exact per-pixel run (every element access checked) with the blend rule inlined,
// as the merge instantiates it, against the same run calling the exported blend function for
// each pixel: what inlining the rules is worth on the scalar path. Compare the two in one run
// (korro_bench --benchmark_filter=scalar-run/ --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true).
#include <benchmark/benchmark.h>

#include "Editor/Tasks/PixelBlendsInline/Modes.h"
#include "Editor/Tasks/TextureTasks.MergeRow.h"
#include "bench/BenchInputs.h"
#include "bench/Registry.h"

namespace bench {

namespace {

constexpr int32_t kSide = 128;

template <korro::PixelBlends::BlendFunction Blend>
void ExactRunOverLayers(benchmark::State& state) {
    BindHosted();
    LayerStack& stack = Stack(kSide, kSide);
    host::HostArray<Color32> image(stack.layers[0]);
    const int32_t count = kSide * kSide;
    Color32 outColor{};
    for (auto _ : state) {
        for (int i = 1; i < kLayerCount; ++i)
            korro::TextureTasks::ExactRun<Blend>(image.record(), 0, stack.layers[size_t(i)].data(), count, outColor);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (kLayerCount - 1) * count);
}

}  // namespace

void RegisterScalarRunBenchmarks() {
    const double minTime = Smoke() ? 0.01 : 0.2;
#define KORRO_BLEND_MODE(number, name, kind, ...)                                                                \
    benchmark::RegisterBenchmark("scalar-run/inline/" #name, ExactRunOverLayers<&KORRO_INLINE_MODE(name, kind)>) \
        ->MinTime(minTime);                                                                                      \
    benchmark::RegisterBenchmark("scalar-run/call/" #name, ExactRunOverLayers<&korro::PixelBlends::name>)->MinTime(minTime);
#include "korro/BlendModeTable.def"
#undef KORRO_BLEND_MODE
}

}  // namespace bench
