// pixman compositing the same layers, premultiplied a8r8g8b8 (prepared outside the timed
// region), layer by layer onto one cleared destination: OVER against Normal, the PDF
// separable and HSL operators against the modes of the same name.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>

#include "bench/BenchInputs.h"
#include "bench/MergeCalls.h"
#include "bench/Registry.h"

namespace bench {

void PixmanCompositeStack(benchmark::State& state, LayerStack& stack, const std::vector<int>& ops) {
    const int32_t width = stack.width, height = stack.height;
    auto& layers = stack.Premultiplied();
    std::vector<pixman_image_t*> sources;
    for (auto& layer : layers)
        sources.push_back(
            pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, const_cast<uint32_t*>(layer.data()), width * 4));
    std::vector<uint32_t> canvas(size_t(width) * size_t(height));
    pixman_image_t* destination = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, canvas.data(), width * 4);
    for (auto _ : state) {
        std::memset(canvas.data(), 0, canvas.size() * 4);
        for (size_t i = 0; i < sources.size(); ++i)
            pixman_image_composite32(pixman_op_t(ops[i % ops.size()]), sources[i], nullptr, destination, 0, 0, 0, 0, 0, 0, width,
                                     height);
        benchmark::ClobberMemory();
    }
    for (pixman_image_t* source : sources) pixman_image_unref(source);
    pixman_image_unref(destination);
    state.SetItemsProcessed(state.iterations() * stack.LayerPixels());
}

namespace {

void PixmanComposite(benchmark::State& state, int op, int32_t width, int32_t height) {
    PixmanCompositeStack(state, Stack(width, height), {op});
}

}  // namespace

void RegisterPixmanBenchmarks() {
    const std::vector<int32_t>& sides = Sides();
    for (int32_t side : sides) {
        for (const ModeInfo& mode : Modes()) {
            if (mode.pixmanOp < 0) continue;
            // pixman's PDF operators run a few tens of millions of pixels per second.
            if (side == 4096 && mode.value != 0) continue;
            benchmark::RegisterBenchmark(("pixman/" + std::string(mode.name) + "/" + std::to_string(side)).c_str(),
                                         PixmanComposite, mode.pixmanOp, side, side)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(MinTime())
                ->UseRealTime();
        }
    }
}

}  // namespace bench
