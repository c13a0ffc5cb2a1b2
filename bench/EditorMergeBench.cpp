// The editor compositor's rows (tools/editorpixels, as aseflatten draws the editor's pixels)
// merging the suite's layers onto one cleared canvas, Normal at full opacity: against
// pixman's OVER on the same random layers (pixman/Normal/SIDE) and sprite-like layers
// (sprite/pixman/Normal/SIDE) of the same run.
#if defined(KORRO_BENCH_EDITOR)
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/BenchInputs.h"
#include "bench/Registry.h"
#include "editorpixels/BlendRow.h"

namespace bench {

namespace {

void EditorMerge(benchmark::State& state, LayerStack& stack) {
    const size_t pixels = size_t(stack.width) * size_t(stack.height);
    std::vector<editorpixels::Rgba> canvas(pixels);
    for (auto _ : state) {
        std::memset(static_cast<void*>(canvas.data()), 0, pixels * 4);
        for (const auto& layer : stack.layers)
            editorpixels::BlendRows(0, canvas.data(), size_t(stack.width),
                                    reinterpret_cast<const editorpixels::Rgba*>(layer.data()), size_t(stack.width),
                                    size_t(stack.width), size_t(stack.height), 255, editorpixels::SaturationRule::Strict);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * stack.LayerPixels());
}

}  // namespace

void RegisterEditorBenchmarks() {
    for (int32_t side : Sides())
        benchmark::RegisterBenchmark(("editor/Normal/" + std::to_string(side)).c_str(),
                                     [side](benchmark::State& s) { EditorMerge(s, Stack(side, side)); })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(MinTime())
            ->UseRealTime();
    for (int32_t side : Smoke() ? std::vector<int32_t>{64} : std::vector<int32_t>{64, 256, 1024})
        benchmark::RegisterBenchmark(("sprite/editor/Normal/" + std::to_string(side)).c_str(),
                                     [side](benchmark::State& s) { EditorMerge(s, SpriteStack(side)); })
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(MinTime())
            ->UseRealTime();
}

}  // namespace bench
#endif
