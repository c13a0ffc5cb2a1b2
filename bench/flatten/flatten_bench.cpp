// Flattening a large generated file through the library, one thread against several, in
// one run: the ratio of the timings is the figure (frames are independent, so it should
// approach the thread count until memory bandwidth or the host's services limit it).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "asefile/FramePlan.h"
#include "asefile/ReadAseFile.h"
#include "asefile/writer/AseWriter.h"
#include "flatten/RenderFrames.h"
#include "host/Host.h"

namespace {

using namespace asefile;
using namespace asefile::writer;

struct Shape {
    int frames = 64, layers = 8, size = 512;
};

Shape BenchShape() {
    Shape s;
    if (const char* small = std::getenv("FLATTEN_BENCH_SMALL"); small && *small) s = {8, 4, 128};
    return s;
}

// Eight layers in different modes and opacities; four distinct cels per layer, moving, the
// other frames linked to them (the rendering work is the same, the file stays small).
DocumentSpec LargeAnimation(const Shape& s) {
    std::mt19937 random(42);
    DocumentSpec d;
    d.width = d.height = uint16_t(s.size);
    for (int l = 0; l < s.layers; ++l) {
        LayerSpec layer;
        layer.name = "layer " + std::to_string(l);
        layer.blendMode = uint16_t((l * 5) % 19);
        layer.opacity = uint8_t(255 - 16 * l);
        d.layers.push_back(layer);
    }
    for (int f = 0; f < s.frames; ++f) {
        FrameSpec frame;
        for (int l = 0; l < s.layers; ++l) {
            CelSpec cel;
            cel.layer = uint16_t(l);
            cel.x = int16_t((f * 3 + l) % 17 - 8);
            cel.y = int16_t((f * 5 + l) % 13 - 6);
            cel.opacity = uint8_t(160 + (f + l) % 96);
            if (f >= 4) {
                cel.type = CelType::Linked;
                cel.linkedFrame = uint16_t(f % 4);
                cel.x = int16_t(((f % 4) * 3 + l) % 17 - 8);
                cel.y = int16_t(((f % 4) * 5 + l) % 13 - 6);
            } else {
                cel.width = cel.height = uint16_t(s.size);
                cel.pixels.resize(size_t(s.size) * s.size * 4);
                for (size_t i = 0; i < cel.pixels.size(); i += 4) {
                    size_t p = i / 4, x = p % size_t(s.size), y = p / size_t(s.size);
                    uint32_t noise = uint32_t(random());
                    cel.pixels[i] = uint8_t(x + l * 31 + (noise & 15));
                    cel.pixels[i + 1] = uint8_t(y + f * 17 + ((noise >> 4) & 15));
                    cel.pixels[i + 2] = uint8_t((x ^ y) + l * 7);
                    cel.pixels[i + 3] = uint8_t(((x + y + l * 40) & 255) | ((noise >> 8) & 7));
                }
            }
            frame.cels.push_back(cel);
        }
        d.frames.push_back(frame);
    }
    return d;
}

struct Input {
    Document document;
    std::vector<size_t> frames;
    std::vector<bool> drawn;
};

const Input& TheInput() {
    static Input input = [] {
        Input in;
        in.document = ReadAseFile(Write(LargeAnimation(BenchShape())));
        for (size_t f = 0; f < in.document.frames.size(); ++f) in.frames.push_back(f);
        in.drawn = SelectLayers(in.document, {});
        // One untimed pass, so the first timing does not pay for first-touch page faults.
        flatten::RenderOptions warm;
        warm.jobs = 4;
        flatten::RenderFrames(host::SharedLibrary(), in.document, in.frames, in.drawn, warm);
        return in;
    }();
    return input;
}

void FlattenAllFrames(benchmark::State& state) {
    const Input& in = TheInput();
    host::Library& library = host::SharedLibrary();
    flatten::RenderOptions options;
    options.jobs = unsigned(state.range(0));
    for (auto _ : state) flatten::RenderFrames(library, in.document, in.frames, in.drawn, options);
    const size_t pixels = size_t(EstimateWork(in.document, in.frames, in.drawn));
    state.SetItemsProcessed(int64_t(state.iterations() * pixels));
    state.counters["frames"] = double(in.frames.size());
}

BENCHMARK(FlattenAllFrames)->ArgName("jobs")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(15)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->MeasureProcessCPUTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
