// Merges of layers like those of real pixel-art files (bench::SpriteStack: mostly clear or
// opaque pixels in shapes and runs), through the shared object and on the hosted build with
// each path forced, against pixman on the same layers: OVER for the Normal stack, and each
// layer's operator of the same name for the stack of mixed modes (OVER where pixman has none).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include "bench/BenchInputs.h"
#include "bench/MergeCalls.h"
#include "bench/Registry.h"

namespace bench {

namespace {

using korro::Kernels::Target;

// The mixed stack: layer i takes kMixedModes[i]; Normal at the bottom, as a frame's first cel.
const std::vector<int32_t> kMixedModes = {0, 1, 0, 2, 3, 0, 12, 16};

std::vector<int> PixmanOps(const std::vector<int32_t>& modes) {
    std::vector<int> ops;
    for (int32_t mode : modes) {
        const int op = Modes()[size_t(mode)].pixmanOp;
        ops.push_back(op < 0 ? PIXMAN_OP_OVER : op);
    }
    return ops;
}

const std::vector<int32_t>& SpriteSides() {
    static const std::vector<int32_t> smoke{64}, full{64, 256, 1024};
    return Smoke() ? smoke : full;
}

}  // namespace

void RegisterSpriteBenchmarks() {
    const double minTime = MinTime();
    for (int32_t side : SpriteSides()) {
        const PixelMix mix = MixOf(SpriteStack(side));
        benchmark::AddCustomContext("sprite_mix_" + std::to_string(side), std::to_string(mix.clear) + " clear, " +
                                                                              std::to_string(mix.opaque) + " opaque, " +
                                                                              std::to_string(mix.partial) + " partial");
        for (const auto& [name, modes] :
             {std::pair{std::string("Normal"), std::vector<int32_t>{0}}, std::pair{std::string("Mixed"), kMixedModes}}) {
            const std::string suffix = "/" + name + "/" + std::to_string(side);
            const auto prepared = [side, modes = modes](auto run) {
                return [side, modes, run](benchmark::State& state) {
                    LayerStack& stack = SpriteStack(side);
                    stack.SetModes(modes);
                    run(state, stack);
                };
            };
            benchmark::RegisterBenchmark(("sprite/so" + suffix).c_str(),
                                         prepared([](benchmark::State& s, LayerStack& l) { MergeStackThroughLibrary(s, l); }))
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(minTime)
                ->UseRealTime();
            for (Target target : {Target::Sse2, Target::Avx2, Target::Avx512})
                benchmark::RegisterBenchmark(("sprite/" + std::string(PathName(target)) + suffix).c_str(),
                                             prepared([target](benchmark::State& s, LayerStack& l) {
                                                 MergeStackHostedForced(s, target, l);
                                             }))
                    ->Unit(benchmark::kMicrosecond)
                    ->MinTime(minTime)
                    ->UseRealTime();
            const std::vector<int> ops = PixmanOps(modes);
            benchmark::RegisterBenchmark(("sprite/pixman" + suffix).c_str(),
                                         prepared([ops](benchmark::State& s, LayerStack& l) { PixmanCompositeStack(s, l, ops); }))
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(minTime)
                ->UseRealTime();
        }
    }
}

}  // namespace bench
