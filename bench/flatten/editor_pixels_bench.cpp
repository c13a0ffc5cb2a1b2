// The editor's pixels against the importer's, each ratio from one run: a large synthetic
// 8-layer 1024² file read, flattened and encoded end to end (the two kinds timed alternately
// in one loop, so both see the same machine), and the same frame's flattening alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

#include "flatten/plan/LayerSelection.h"
#include "asefile/ReadAseFile.h"
#include "asefile/writer/AseWriter.h"
#include "flatten/png/Png.h"
#include "flatten/render/RenderFrames.h"
#include "host/Embedding.h"

namespace {

using namespace asefile;
using namespace asefile::writer;

// An opaque Normal bottom layer of noise under Multiply, Screen at 200, Overlay, Difference at
// 180, Hue, Soft Light at 128 and Normal at 160, each of noise with random alpha.
const std::vector<uint8_t>& EightLayerFile() {
    static const std::vector<uint8_t> bytes = [] {
        const struct {
            uint16_t mode;
            uint8_t opacity;
        } layers[] = {{0, 255}, {1, 255}, {2, 200}, {3, 255}, {10, 180}, {12, 255}, {9, 128}, {0, 160}};
        std::mt19937 random(24);
        DocumentSpec d;
        d.width = d.height = 1024;
        FrameSpec frame;
        for (uint16_t l = 0; l < 8; ++l) {
            LayerSpec layer;
            layer.name = "layer " + std::to_string(l);
            layer.blendMode = layers[l].mode;
            layer.opacity = layers[l].opacity;
            d.layers.push_back(layer);
            std::vector<uint8_t> pixels(size_t(1024) * 1024 * 4);
            for (size_t i = 0; i < pixels.size(); i += 4) {
                const uint32_t v = uint32_t(random());
                pixels[i] = uint8_t(v), pixels[i + 1] = uint8_t(v >> 8), pixels[i + 2] = uint8_t(v >> 16);
                pixels[i + 3] = l == 0 ? 255 : uint8_t(v >> 24);
            }
            frame.cels.push_back(ImageCel(l, 0, 0, 1024, 1024, pixels));
        }
        d.frames = {frame};
        return Write(d);
    }();
    return bytes;
}

// Read, flattened and encoded as the tool does it for one output file.
size_t EndToEnd(flatten::PixelSource pixels) {
    const Document document = ReadAseFile(std::make_shared<const std::vector<uint8_t>>(EightLayerFile()));
    const std::vector<bool> drawn = flatten::SelectLayers(document, {});
    size_t bytes = 0;
    flatten::RenderOptions options;
    options.pixels = pixels;
    options.frameReady = [&](size_t, const asefile::RgbaImage& image) {
        flatten::WritePng(image.width, image.height, image.pixels.data(), flatten::PngCompression::Default,
                          [&](const uint8_t*, size_t size) { bytes += size; });
    };
    flatten::RenderFrames(host::SharedLibrary(), document, {0}, drawn, options);
    return bytes;
}

size_t FlattenOnly(const Document& document, const std::vector<bool>& drawn, flatten::PixelSource pixels) {
    size_t sum = 0;
    flatten::RenderOptions options;
    options.pixels = pixels;
    options.frameReady = [&](size_t, const asefile::RgbaImage& image) { sum += image.pixels[12345].a; };
    flatten::RenderFrames(host::SharedLibrary(), document, {0}, drawn, options);
    return sum;
}

template <class Run>
void Alternately(benchmark::State& state, Run&& run) {
    using Clock = std::chrono::steady_clock;
    double editor = 0, importer = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(run(flatten::PixelSource::Editor));
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(run(flatten::PixelSource::Importer));
        auto t2 = Clock::now();
        editor += std::chrono::duration<double, std::milli>(t1 - t0).count();
        importer += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["editor_ms"] = editor / n;
    state.counters["importer_ms"] = importer / n;
    state.counters["editor_per_importer"] = editor / importer;
}

void EightLayersEndToEnd(benchmark::State& state) {
    host::SharedLibrary();
    EndToEnd(flatten::PixelSource::Editor);  // first touch of the pages outside the timing
    Alternately(state, EndToEnd);
}

void EightLayersFlattenOnly(benchmark::State& state) {
    const Document document = ReadAseFile(std::make_shared<const std::vector<uint8_t>>(EightLayerFile()));
    const std::vector<bool> drawn = flatten::SelectLayers(document, {});
    FlattenOnly(document, drawn, flatten::PixelSource::Editor);
    Alternately(state, [&](flatten::PixelSource pixels) { return FlattenOnly(document, drawn, pixels); });
}

BENCHMARK(EightLayersEndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(EightLayersFlattenOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
