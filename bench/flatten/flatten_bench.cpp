// The flattener's costs, each against its baseline in one run: flattening a large generated
// file on one thread against several; encoding each PNG once against the old sizing pass
// plus the real one; the three PNG compression settings (with the bytes they give); cel
// streams inflated through libdeflate against zlib; and the time per unit of the work
// estimate on files shaped to stress each of its terms (the figure the default --max-work
// is set from).
#include <benchmark/benchmark.h>
#include <png.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "asefile/DecodeCel.h"
#include "flatten/plan/LayerSelection.h"
#include "flatten/plan/WorkEstimate.h"
#include "asefile/Inflate.h"
#include "asefile/ReadAseFile.h"
#include "MixedLayers.h"
#include "asefile/writer/AseWriter.h"
#include "flatten/plan/EncodeWork.h"
#include "flatten/Export.h"
#include "flatten/png/Png.h"
#include "flatten/render/RenderFrames.h"
#include "flatten/sheets/Sheet.h"
#include "host/Embedding.h"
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

DocumentSpec LargeAnimation(const Shape& s) { return MixedLayersAnimation(s.size, s.layers, s.frames, LinkedCelPlace::AtSource); }

// Sprite-like art: eight layers of flat shapes with outlines, gradients and clear areas on a
// 1024² canvas, sixteen frames moving them. Compresses as drawn art does.
DocumentSpec SpriteAnimation(const Shape& s) {
    const int size = s.size < 512 ? 256 : 1024;
    DocumentSpec d;
    d.width = d.height = uint16_t(size);
    for (int l = 0; l < 8; ++l) {
        LayerSpec layer;
        layer.name = "part " + std::to_string(l);
        layer.blendMode = uint16_t(l == 5 ? 1 : 0);
        d.layers.push_back(layer);
    }
    for (int f = 0; f < 16; ++f) {
        FrameSpec frame;
        for (int l = 0; l < 8; ++l) {
            CelSpec cel;
            cel.layer = uint16_t(l);
            cel.width = cel.height = uint16_t(size / 2);
            cel.x = int16_t((l * 97 + f * 13) % (size / 2));
            cel.y = int16_t((l * 61 + f * 7) % (size / 2));
            cel.pixels.assign(size_t(cel.width) * cel.height * 4, 0);
            const int r = size / 5 + l * 3;
            for (int y = 0; y < cel.height; ++y)
                for (int x = 0; x < cel.width; ++x) {
                    const int dx = x - cel.width / 2, dy = y - cel.height / 2, d2 = dx * dx + dy * dy;
                    if (d2 > r * r) continue;
                    uint8_t* p = &cel.pixels[(size_t(y) * cel.width + size_t(x)) * 4];
                    const bool outline = d2 > (r - 3) * (r - 3);
                    p[0] = outline ? 20 : uint8_t(40 + l * 25);
                    p[1] = outline ? 20 : uint8_t(200 - (y * 64 / cel.height) * 2);
                    p[2] = outline ? 30 : uint8_t(60 + ((x / 16 + y / 16) % 2) * 40);
                    p[3] = 255;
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

// Every frame of the file, every visible layer.
Input AllOf(const DocumentSpec& file) {
    Input in;
    in.document = ReadAseFile(Write(file));
    for (size_t f = 0; f < in.document.frames.size(); ++f) in.frames.push_back(f);
    in.drawn = flatten::SelectLayers(in.document, {});
    return in;
}

const Input& SpriteInput() {
    static const Input input = AllOf(SpriteAnimation(BenchShape()));
    return input;
}

const Input& TheInput() {
    static Input input = [] {
        Input in = AllOf(LargeAnimation(BenchShape()));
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
    const size_t pixels = size_t(flatten::EstimateWork(in.document, in.frames, in.drawn));
    state.SetItemsProcessed(int64_t(state.iterations() * pixels));
    state.counters["frames"] = double(in.frames.size());
}

BENCHMARK(FlattenAllFrames)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(2);

// --- PNG encoding: images 0 = one frame of the noisy animation, 1 = a sheet of its first 16
// frames; 2 = one frame of the sprite-like animation, 3 = a sheet of its 16 frames.

asefile::RgbaImage SheetOf(const Input& in, size_t count) {
    const std::vector<size_t> frames(in.frames.begin(), in.frames.begin() + std::min(count, in.frames.size()));
    sheetlayout::LayoutOptions rows;
    rows.type = sheetlayout::SheetType::Rows;
    rows.columns = 4;
    const std::vector<sheetlayout::FrameView> sizes(frames.size(),
                                                    {nullptr, in.document.header.width, in.document.header.height, 0, {}});
    const sheetlayout::SheetLayout layout = sheetlayout::LayOutFrames(sizes, rows);
    asefile::RgbaImage out = flatten::NewSheet(layout);
    flatten::RenderOptions options;
    options.jobs = 4;
    options.frameReady = [&](size_t i, const asefile::RgbaImage& image) { flatten::PlaceInSheet(out, layout, i, image); };
    flatten::RenderFrames(host::SharedLibrary(), in.document, frames, in.drawn, options);
    return out;
}

const asefile::RgbaImage& EncodingImage(int which) {
    static const asefile::RgbaImage images[] = {
        flatten::FlattenFrame(host::SharedLibrary(), TheInput().document, 0, TheInput().drawn), SheetOf(TheInput(), 16),
        flatten::FlattenFrame(host::SharedLibrary(), SpriteInput().document, 0, SpriteInput().drawn), SheetOf(SpriteInput(), 16)};
    return images[which];
}

void SetEncodingCounters(benchmark::State& state, const asefile::RgbaImage& image, size_t bytes) {
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(image.pixels.size()));
    state.counters["bytes"] = double(bytes);
}

// The encoder as it ran before: the simplified writer once to learn the size, once for real.
void EncodeTwice(benchmark::State& state) {
    const asefile::RgbaImage& image = EncodingImage(int(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        png.width = image.width;
        png.height = image.height;
        png.format = PNG_FORMAT_RGBA;
        png_alloc_size_t size = 0;
        png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr);
        std::vector<uint8_t> out(size);
        png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr);
        bytes = size;
        benchmark::DoNotOptimize(out.data());
    }
    SetEncodingCounters(state, image, bytes);
}

// Once, into the same kind of buffer; the tool itself writes straight into the staged file.
void EncodeOnce(benchmark::State& state) {
    const asefile::RgbaImage& image = EncodingImage(int(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> out = flatten::EncodePng(image.width, image.height, image.pixels);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    SetEncodingCounters(state, image, bytes);
}

BENCHMARK(EncodeTwice)->ArgName("image")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(EncodeOnce)->ArgName("image")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

template <flatten::PngCompression compression>
void EncodeAt(benchmark::State& state) {
    const asefile::RgbaImage& image = EncodingImage(int(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        flatten::WritePng(image.width, image.height, image.pixels.data(), compression,
                          [&](const uint8_t*, size_t size) { bytes += size; });
    }
    SetEncodingCounters(state, image, bytes);
}

BENCHMARK(EncodeAt<flatten::PngCompression::Fast>)
    ->Name("EncodeFast")
    ->ArgName("image")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(EncodeAt<flatten::PngCompression::Default>)
    ->Name("EncodeDefault")
    ->ArgName("image")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(EncodeAt<flatten::PngCompression::Best>)
    ->Name("EncodeBest")
    ->ArgName("image")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond);


// Every distinct compressed cel: arg 0 of the noisy animation, 1 of the sprite-like one.
template <class Inflate>
void InflateCels(benchmark::State& state, Inflate&& inflate) {
    const Input& in = state.range(0) ? SpriteInput() : TheInput();
    std::vector<const CelContent*> streams;
    for (const Frame& frame : in.document.frames)
        for (const Cel& cel : frame.cels)
            if (cel.content->compressed && (streams.empty() || streams.back() != cel.content.get()))
                streams.push_back(cel.content.get());
    uint64_t bytes = 0;
    for (auto _ : state)
        for (const CelContent* c : streams) {
            const uint64_t size = DecodedBytes(in.document, *c);
            std::vector<uint8_t> out = inflate(c->zlib.data(), c->zlib.size(), size, c->where);
            benchmark::DoNotOptimize(out.data());
            bytes += size;
        }
    state.SetBytesProcessed(int64_t(bytes));
}

void InflateLibdeflate(benchmark::State& state) { InflateCels(state, InflateExactly); }
void InflateZlib(benchmark::State& state) { InflateCels(state, InflateExactlyWithZlib); }

BENCHMARK(InflateLibdeflate)->ArgName("sprite")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(InflateZlib)->ArgName("sprite")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// --- Time per work unit, one frame on one thread, flattened and encoded at the default
// setting: the default --max-work is this figure times the seconds a file may take.

DocumentSpec WorkCase(int which) {
    const bool small = BenchShape().size < 512;
    DocumentSpec d;
    switch (which) {
        case 0: {  // many cel layers in every mode, noise
            std::mt19937 random(7);
            d.width = d.height = small ? 128 : 1024;
            for (int l = 0; l < 16; ++l) {
                LayerSpec layer;
                layer.name = "l" + std::to_string(l);
                layer.blendMode = uint16_t(l % 19);
                layer.opacity = 200;
                d.layers.push_back(layer);
            }
            FrameSpec frame;
            for (int l = 0; l < 16; ++l) {
                CelSpec cel;
                cel.layer = uint16_t(l);
                cel.width = cel.height = d.width;
                cel.opacity = 180;
                cel.pixels.resize(size_t(d.width) * d.height * 4);
                for (uint8_t& b : cel.pixels) b = uint8_t(random());
                frame.cels.push_back(cel);
            }
            d.frames = {frame};
            break;
        }
        case 1: {  // nested groups composited apart over a large canvas, one small cel
            d.width = d.height = small ? 256 : 2048;
            d.flags |= kGroupBlendValid;
            for (uint16_t level = 0; level < 24; ++level) {
                LayerSpec group;
                group.name = "g";
                group.type = LayerType::Group;
                group.childLevel = level;
                group.opacity = 200;
                d.layers.push_back(group);
            }
            LayerSpec cel;
            cel.name = "c";
            cel.childLevel = 24;
            d.layers.push_back(cel);
            CelSpec c;
            c.layer = 24;
            c.width = c.height = 16;
            c.pixels = Fill(256, {9, 8, 7, 255});
            d.frames = {FrameSpec{100, {c}, {}}};
            break;
        }
        default: {  // an empty canvas: nearly all of it is encoding
            d.width = d.height = small ? 512 : 4096;
            d.layers = {LayerSpec{"empty"}};
            d.frames = {FrameSpec{}};
        }
    }
    return d;
}

// Keeps the estimate an export was checked against.
struct WorkOfExport : flatten::ExportReport {
    void Line(const std::string&) override {}
    void Print(const std::string&) override {}
    void WorkEstimated(uint64_t estimated) override { work = estimated; }
    uint64_t work = 0;
};

void TimePerWorkUnit(benchmark::State& state) {
    // The whole run of `aseflatten CASE.aseprite -o /dev/null`, in process: reading, flattening,
    // encoding; the estimate is the one the run checks --max-work against.
    char folder[] = "/tmp/flatten_bench_XXXXXX";
    if (!mkdtemp(folder)) return state.SkipWithError("no temporary folder");
    const std::string input = std::string(folder) + "/case.aseprite";
    const std::vector<uint8_t> bytes = Write(WorkCase(int(state.range(0))));
    std::FILE* file = std::fopen(input.c_str(), "wb");
    const bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file) std::fclose(file);
    flatten::ExportRequest request;
    request.inputs = {input};
    request.output = flatten::NamePattern("/dev/null");
    request.jobs = 1;
    request.quiet = true;
    WorkOfExport report;
    for (auto _ : state)
        if (written) flatten::Export(request, report);
    std::remove(input.c_str());
    rmdir(folder);
    if (!written) return state.SkipWithError("the case could not be written");
    state.counters["work"] = double(report.work);
    state.counters["time_per_unit"] = benchmark::Counter(double(report.work), benchmark::Counter::kIsIterationInvariantRate |
                                                                                  benchmark::Counter::kInvert);
}

BENCHMARK(TimePerWorkUnit)->ArgName("case")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
