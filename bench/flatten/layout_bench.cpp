// Sheet layout: time to plan a sheet of N sprite-like frames (trimming, duplicate search
// and placement), packed against rows in one run, then placement alone on the trimmed
// sizes; and how much of each sheet the frames fill (the sum of frame areas over the
// sheet's area).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "sheetlayout/GridLayout.h"
#include "sheetlayout/PackLayout.h"
#include "sheetlayout/SheetLayout.h"
#include "sheetlayout/Trim.h"

namespace {

using namespace sheetlayout;

// Frames as a sprite's: a 48 x 48 canvas holding one figure of varying size and place, a
// few frames repeated (held poses) and a few empty.
struct Frames {
    std::vector<std::vector<asefile::Rgba>> pixels;
    std::vector<FrameView> views;
};

const Frames& SpriteFrames(size_t count) {
    static std::vector<std::pair<size_t, Frames>> made;
    for (auto& [n, frames] : made)
        if (n == count) return frames;
    std::mt19937 rng(7);
    Frames f;
    const uint32_t side = 48;
    for (size_t i = 0; i < count; ++i) {
        std::vector<asefile::Rgba> image(size_t(side) * side);
        if (i % 50 != 49) {
            const uint32_t w = 8 + rng() % 40, h = 8 + rng() % 40;
            const uint32_t x = rng() % (side - w + 1), y = rng() % (side - h + 1);
            const asefile::Rgba c{uint8_t(rng()), uint8_t(rng()), uint8_t(i), 255};
            for (uint32_t v = y; v < y + h; ++v)
                for (uint32_t u = x; u < x + w; ++u) image[size_t(v) * side + u] = c;
        }
        if (i % 10 == 9) image = f.pixels.back();
        f.pixels.push_back(std::move(image));
    }
    for (const auto& p : f.pixels) f.views.push_back({p.data(), side, side, 0, {}});
    made.emplace_back(count, std::move(f));
    return made.back().second;
}

void LayOutSprites(benchmark::State& state, SheetType type) {
    const Frames& frames = SpriteFrames(size_t(state.range(0)));
    LayoutOptions o;
    o.type = type;
    o.trim = TrimMode::EachFrame;
    o.mergeDuplicates = true;
    o.shapePadding = 1;
    SheetLayout plan;
    for (auto _ : state) {
        plan = LayOutFrames(frames.views, o);
        benchmark::DoNotOptimize(plan.slots.data());
    }
    state.counters["fill"] = FillRatio(plan);
    state.counters["sheet_w"] = plan.width;
    state.counters["sheet_h"] = plan.height;
    // Seconds per 1,000 frames: the iteration's time over the thousands of frames in it.
    state.counters["s_per_1000_frames"] = benchmark::Counter(double(state.range(0)) / 1000.0,
                                                             benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}

void Packed(benchmark::State& state) { LayOutSprites(state, SheetType::Packed); }
void Rows(benchmark::State& state) { LayOutSprites(state, SheetType::Rows); }

// Placement alone, on the frames' trimmed sizes: the packer against the squarest table.
std::vector<Size> TrimmedSizes(size_t count) {
    std::vector<Size> sizes;
    for (const FrameView& v : SpriteFrames(count).views) {
        const Rect r = VisibleBounds(v);
        if (r.w != 0) sizes.push_back({r.w, r.h});
    }
    return sizes;
}

void PlaceOnly(benchmark::State& state, bool packed) {
    const std::vector<Size> sizes = TrimmedSizes(size_t(state.range(0)));
    Size extent;
    for (auto _ : state) {
        Placed p = packed ? *PackSmallest(sizes, 1) : PlaceInTable(sizes, SquarestPerLine(sizes, true, 1), true, 1);
        extent = p.extent;
        benchmark::DoNotOptimize(p.at.data());
    }
    uint64_t used = 0;
    for (const Size& s : sizes) used += s.w * s.h;
    state.counters["fill"] = double(used) / double(extent.w * extent.h);
    state.counters["s_per_1000_frames"] = benchmark::Counter(double(state.range(0)) / 1000.0,
                                                             benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}

void PackOnly(benchmark::State& state) { PlaceOnly(state, true); }
void TableOnly(benchmark::State& state) { PlaceOnly(state, false); }

}  // namespace

BENCHMARK(Rows)->ArgName("frames")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Packed)->ArgName("frames")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(TableOnly)->ArgName("frames")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(PackOnly)->ArgName("frames")->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
