// The vector blend kernels of every target this processor runs, against the scalar blend
// functions, pixel for pixel: exhaustive over alpha pairs and over one channel's pairs,
// grays, the saturation cases of source-over, random stacks and every tail length.
#include <algorithm>
#include <thread>
#include <utility>

#include "tests/unit/KernelsTestSupport.h"

namespace kernels_test {
namespace {

using korro::Kernels::KernelsFor;

// Blends layer onto canvas with the target's kernel and with the scalar function, and
// reports the first pixels that differ.
void ExpectSameAsScalar(Target target, int32_t mode, const std::vector<Color32>& canvas, const std::vector<Color32>& layer,
                        const char* what) {
    ASSERT_EQ(canvas.size(), layer.size());
    std::vector<Color32> vector = canvas;
    KernelsFor(target).blendRun(mode, layer.data(), vector.data(), int32_t(vector.size()));
    const auto blend = ScalarBlend(mode);
    int reported = 0;
    for (size_t k = 0; k < canvas.size(); ++k) {
        Color32 scalar{};
        blend(canvas[k], layer[k], scalar);
        if (!(scalar == vector[k]) && reported++ < 5)
            ADD_FAILURE() << TargetName(target) << " mode " << mode << " " << what << ": prev " << Show(canvas[k]) << " in "
                          << Show(layer[k]) << " scalar " << Show(scalar) << " vector " << Show(vector[k]);
    }
}

class KernelsBlendRunTest : public VectorTargetTest {};

// Every (previous alpha, incoming alpha) pair with several colour pairs, including the
// pixels where truncating the alpha pushes a channel above 255.
TEST_P(KernelsBlendRunTest, EveryAlphaAgainstEveryAlpha) {
    const Color32 colourPairs[][2] = {{{0, 0, 0, 0}, {0, 0, 0, 0}},         {{255, 255, 255, 0}, {255, 255, 255, 0}},
                                      {{1, 1, 1, 0}, {1, 1, 1, 0}},         {{200, 100, 50, 0}, {10, 20, 30, 0}},
                                      {{0, 128, 255, 0}, {255, 127, 0, 0}}, {{100, 150, 200, 0}, {50, 60, 70, 0}},
                                      {{29, 29, 29, 0}, {0, 0, 0, 0}},      {{128, 128, 128, 0}, {255, 0, 0, 0}}};
    const Target target = GetParam();
    for (const auto& pair : colourPairs) {
        std::vector<Color32> canvas, layer;
        for (int pa = 0; pa < 256; ++pa) {
            for (int ia = 0; ia < 256; ++ia) {
                Color32 p = pair[0], i = pair[1];
                p.a = uint8_t(pa);
                i.a = uint8_t(ia);
                canvas.push_back(p);
                layer.push_back(i);
            }
        }
        for (int32_t mode : AllModeValues()) ExpectSameAsScalar(target, mode, canvas, layer, "alpha pairs");
    }
}

// Every (previous, incoming) value of one channel, with the other channels and the alphas
// fixed at a few settings; each channel position in turn.
TEST_P(KernelsBlendRunTest, EveryChannelPairOfOneChannel) {
    const uint8_t alphaPairs[][2] = {{255, 255}, {255, 128}, {128, 200}, {7, 1}, {0, 77}};
    const uint8_t others[] = {0, 100, 255};
    const Target target = GetParam();
    for (int channel = 0; channel < 3; ++channel) {
        for (const auto& alphas : alphaPairs) {
            for (uint8_t other : others) {
                std::vector<Color32> canvas, layer;
                for (int p = 0; p < 256; ++p) {
                    for (int i = 0; i < 256; ++i) {
                        uint8_t pc[3] = {other, uint8_t(255 - other), other};
                        uint8_t ic[3] = {uint8_t(other / 2), other, uint8_t(255 - other)};
                        pc[channel] = uint8_t(p);
                        ic[channel] = uint8_t(i);
                        canvas.push_back(Color32{pc[0], pc[1], pc[2], alphas[0]});
                        layer.push_back(Color32{ic[0], ic[1], ic[2], alphas[1]});
                    }
                }
                for (int32_t mode : AllModeValues()) ExpectSameAsScalar(target, mode, canvas, layer, "channel pairs");
            }
        }
    }
}

// Every gray against every gray, opaque and partial: the relit grays of the non-separable
// modes (the 14 levels whose luminosity lands above their value give 0 / 0 inside
// ClipColor) and the equal-channel ties of SetSaturation.
TEST_P(KernelsBlendRunTest, GraysAndTies) {
    const Target target = GetParam();
    std::vector<Color32> canvas, layer;
    for (int p = 0; p < 256; ++p) {
        for (int i = 0; i < 256; ++i) {
            canvas.push_back(Color32{uint8_t(p), uint8_t(p), uint8_t(p), 255});
            layer.push_back(Color32{uint8_t(i), uint8_t(i), uint8_t(i), uint8_t(i % 2 ? 255 : i)});
        }
    }
    // Two channels tied at the top or bottom, in every position.
    for (int v = 0; v < 256; v += 3) {
        for (int u = 0; u < 256; u += 5) {
            const uint8_t a = uint8_t(v), b = uint8_t(u);
            for (Color32 c : {Color32{a, a, b, 255}, Color32{a, b, a, 255}, Color32{b, a, a, 255}}) {
                canvas.push_back(c);
                layer.push_back(Color32{uint8_t(u), uint8_t(255 - v), uint8_t(v), 200});
                canvas.push_back(Color32{uint8_t(255 - u), uint8_t(v), uint8_t(u), 255});
                layer.push_back(c);
            }
        }
    }
    for (int32_t mode : AllModeValues()) ExpectSameAsScalar(target, mode, canvas, layer, "grays and ties");
}

// Random pixels in the merge's mix of alphas, previous pixels from earlier blends.
TEST_P(KernelsBlendRunTest, RandomPixels) {
    std::mt19937 rng(20261220);
    const size_t count = 1 << 18;
    std::vector<Color32> canvas = RandomLayerPixels(rng, count);
    for (size_t k = 0; k < count; k += 7) canvas[k] = Color32{0, 0, 0, 0};
    for (size_t k = 3; k < count; k += 11) canvas[k].a = 0;
    const std::vector<Color32> layer = RandomLayerPixels(rng, count);
    const Target target = GetParam();
    for (int32_t mode : AllModeValues()) ExpectSameAsScalar(target, mode, canvas, layer, "random");
}

// Runs of clear, opaque, alpha-0-with-colour and partial pixels on both sides, so whole
// vectors and mixed ones of every pairing of kinds meet, in every mode, at odd lengths.
TEST_P(KernelsBlendRunTest, RunsOfPixelKinds) {
    std::mt19937 rng(1221);
    const Target target = GetParam();
    for (size_t count : {size_t(1), size_t(15), size_t(67), size_t(4099)}) {
        for (int round = 0; round < 4; ++round) {
            const std::vector<Color32> canvas = RunsOfPixelKinds(rng, count);
            const std::vector<Color32> layer = RunsOfPixelKinds(rng, count);
            for (int32_t mode : AllModeValues()) ExpectSameAsScalar(target, mode, canvas, layer, "runs of kinds");
        }
    }
}

// Every run length 1..67 at every start offset within a vector: the full vectors, the
// partial tail, and the pixels next to the run left untouched.
TEST_P(KernelsBlendRunTest, RaggedRunsTouchOnlyTheirPixels) {
    std::mt19937 rng(7);
    const std::vector<Color32> layer = RandomLayerPixels(rng, 96);
    const std::vector<Color32> canvas = RandomLayerPixels(rng, 96);
    const Target target = GetParam();
    for (int32_t mode : {0, 1, 9, 12}) {
        const auto blend = ScalarBlend(mode);
        for (int32_t length = 1; length <= 67; ++length) {
            for (int32_t offset = 0; offset < 17; ++offset) {
                std::vector<Color32> vector = canvas;
                KernelsFor(target).blendRun(mode, layer.data() + offset, vector.data() + offset + 3, length);
                for (int32_t k = 0; k < int32_t(canvas.size()); ++k) {
                    Color32 expected = canvas[size_t(k)];
                    const int32_t j = k - offset - 3;
                    if (j >= 0 && j < length) blend(canvas[size_t(k)], layer[size_t(offset + j)], expected);
                    ASSERT_TRUE(expected == vector[size_t(k)]) << TargetName(target) << " mode " << mode << " length " << length
                                                               << " offset " << offset << " pixel " << k;
                }
            }
        }
    }
}

// Source-over over its whole domain: every (incoming alpha, previous alpha, incoming
// channel, previous channel), 2^32 combinations, three channels per pixel. This is also
// the exhaustive proof of the reciprocal-free divisions by 255 for every numerator they
// see. Takes a few seconds on all cores.
TEST_P(KernelsBlendRunTest, NormalOverItsWholeDomain) {
    const Target target = GetParam();
    const unsigned threadCount = std::max(1u, std::thread::hardware_concurrency());
    std::vector<uint64_t> mismatches(threadCount, 0);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            std::vector<Color32> canvas, layer, vector, scalar;
            for (uint32_t alphas = t; alphas < 65536; alphas += threadCount) {
                const uint8_t pa = uint8_t(alphas >> 8), ia = uint8_t(alphas);
                canvas.clear();
                layer.clear();
                uint32_t pair = 0;
                while (pair < 65536) {
                    uint8_t pc[3] = {0, 0, 0}, ic[3] = {0, 0, 0};
                    for (int c = 0; c < 3 && pair < 65536; ++c, ++pair) {
                        pc[c] = uint8_t(pair >> 8);
                        ic[c] = uint8_t(pair);
                    }
                    canvas.push_back(Color32{pc[0], pc[1], pc[2], pa});
                    layer.push_back(Color32{ic[0], ic[1], ic[2], ia});
                }
                scalar.resize(canvas.size());
                for (size_t k = 0; k < canvas.size(); ++k) korro::PixelBlends::Normal(canvas[k], layer[k], scalar[k]);
                vector = canvas;
                KernelsFor(target).blendRun(0, layer.data(), vector.data(), int32_t(vector.size()));
                if (std::memcmp(vector.data(), scalar.data(), scalar.size() * sizeof(Color32)) != 0) ++mismatches[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    uint64_t total = 0;
    for (uint64_t m : mismatches) total += m;
    EXPECT_EQ(total, 0u) << "alpha pairs with a differing pixel";
}

// Clear and opaque pixels with one or two others (partial, or alpha 0 with a colour) in
// about every vector, as on the anti-aliased rims of sprites: the lanes the packed form
// packs come one or two a vector, and their packs fill and spill over many vectors.
std::vector<Color32> RimPixels(std::mt19937& rng, size_t count) {
    std::vector<Color32> pixels = RunsOfPixelKinds(rng, count);
    for (Color32& p : pixels)
        if (p.a != 0 && p.a != 255) p.a = 255;
    for (size_t k = rng() % 16; k < count; k += 1 + rng() % 16) pixels[k].a = uint8_t(rng() % 4 == 0 ? 0 : 1 + rng() % 254);
    return pixels;
}

const char* FormName(korro::Kernels::RunForm form) {
    switch (form) {
        case korro::Kernels::RunForm::Pixels: return "pixels";
        case korro::Kernels::RunForm::PackedPixels: return "packed pixels";
        case korro::Kernels::RunForm::Planes: return "planes";
    }
    return "?";
}

// The run after blending each segment onto it in turn with the scalar functions.
std::vector<Color32> ScalarFold(std::vector<Color32> run, const std::vector<korro::Kernels::LayerSegment>& segments) {
    for (const korro::Kernels::LayerSegment& segment : segments) {
        const auto blend = ScalarBlend(segment.mode);
        for (int32_t k = 0; k < segment.count; ++k) {
            Color32 out{};
            blend(run[size_t(segment.offset + k)], segment.source[k], out);
            run[size_t(segment.offset + k)] = out;
        }
    }
    return run;
}

constexpr korro::Kernels::RunForm kEveryRunForm[] = {korro::Kernels::RunForm::Pixels, korro::Kernels::RunForm::PackedPixels,
                                                     korro::Kernels::RunForm::Planes};

// A run of the image, segments over it and what blending each in turn with the scalar
// functions makes of it.
struct SegmentsOverRun {
    std::vector<Color32> canvas, expected;
    std::vector<std::vector<Color32>> sources;
    std::vector<korro::Kernels::LayerSegment> segments;

    explicit SegmentsOverRun(std::vector<Color32> pixels) : canvas(pixels), expected(std::move(pixels)) {}
    void Add(std::vector<Color32> source, int32_t mode, int32_t offset, const Color32* rowUp = nullptr) {
        sources.push_back(std::move(source));
        const int32_t length = int32_t(sources.back().size());
        segments.push_back({sources.back().data(), mode, offset, length, rowUp});
        expected = ScalarFold(std::move(expected), {segments.back()});
    }
    // The run's first count pixels blended in each form, and nothing outside them.
    void ExpectEveryForm(Target target, int32_t count, int trial) const {
        for (korro::Kernels::RunForm form : kEveryRunForm) {
            std::vector<Color32> run = canvas;
            KernelsFor(target).blendLayersOverRun(segments.data(), int32_t(segments.size()), run.data(), count, form,
                                                  korro::Kernels::RunBackdrop::Canvas);
            ASSERT_EQ(std::memcmp(run.data(), expected.data(), run.size() * sizeof(Color32)), 0)
                << "trial " << trial << " count " << count << " as " << FormName(form);
        }
    }
};

// Several layers' segments over one run of the image, as the merge hands them over, in each
// form the run can be held in: the same pixels as blending each segment in turn with the
// scalar functions, and nothing outside. Every target takes the same 1200 draws; the rare
// pixels that catch a rule's end cases are among them.
TEST_P(KernelsBlendRunTest, LayerSegmentsOverOneRun) {
    std::mt19937 rng(11);
    const Target target = GetParam();
    for (int trial = 0; trial < 1200; ++trial) {
        const int32_t count = 1 + int32_t(rng() % korro::Kernels::kLayersRunPixels);
        // Random pixels, runs of pixel kinds, or sprite rims, so the short-cuts meet too.
        const int kind = trial % 3;
        const auto pixels = [&](size_t n) {
            return kind == 0 ? RandomLayerPixels(rng, n) : kind == 1 ? RunsOfPixelKinds(rng, n) : RimPixels(rng, n);
        };
        SegmentsOverRun run(pixels(size_t(count) + 8));
        const int segmentCount = 1 + int(rng() % 9);
        for (int s = 0; s < segmentCount; ++s) {
            const int32_t offset = int32_t(rng() % uint32_t(count));
            const int32_t length = 1 + int32_t(rng() % uint32_t(count - offset));
            std::vector<Color32> source = pixels(size_t(length));
            // Half the draws all Normal, the mode whose full-blend lanes are packed.
            const int32_t mode = trial % 2 ? 0 : AllModeValues()[rng() % AllModeValues().size()];
            run.Add(std::move(source), mode, offset);
        }
        run.ExpectEveryForm(target, count, trial);
    }
}

// Normal layers where each pixel has its own highest opaque layer, or none, with partial and
// alpha-0-with-colour pixels above it and pixels of every kind beneath, so that whatever a
// vector reads beneath its lanes' opaque layers would show: a vector starts from the lowest
// layer where every lane has met an opaque source. Each block of 16 pixels (a whole vector
// on every target) takes one pattern: one layer for every lane, a layer rising or falling
// from lane to lane, a layer drawn per lane (or none), one layer but one lane with none.
// The layers cover the whole run (blended straight from its pixels), follow a layer of
// another mode (held in the plane buffer), or fall short of the run on either side (the
// pixels next to them untouched).
TEST_P(KernelsBlendRunTest, OpaqueCoversOfEachLane) {
    std::mt19937 rng(31);
    const Target target = GetParam();
    for (int trial = 0; trial < 600; ++trial) {
        const int32_t count = trial % 4 == 0 ? 1 + int32_t(rng() % 40) : 1 + int32_t(rng() % korro::Kernels::kLayersRunPixels);
        const int layerCount = 1 + int(rng() % 10);
        const int variant = trial % 3;  // 0: the whole run; 1: after a layer of another mode; 2: short of the run
        const int32_t offset = variant == 2 ? int32_t(rng() % uint32_t(count)) : 0;
        const int32_t length = variant == 2 ? 1 + int32_t(rng() % uint32_t(count - offset)) : count;
        std::vector<int> highest(static_cast<size_t>(length));
        for (int32_t block = 0; block < length; block += 16) {
            const int32_t end = std::min(length, block + 16);
            const uint32_t pattern = rng() % 5;
            const int drawn = int(rng() % uint32_t(layerCount));
            for (int32_t k = block; k < end; ++k) {
                const int lane = int(k - block);
                highest[size_t(k)] = pattern == 1   ? lane % layerCount
                                     : pattern == 2 ? layerCount - 1 - lane % layerCount
                                     : pattern == 3 ? int(rng() % uint32_t(layerCount + 1)) - 1
                                                    : drawn;
            }
            if (pattern == 4) highest[size_t(block + int32_t(rng() % uint32_t(end - block)))] = -1;
        }
        SegmentsOverRun run(RandomLayerPixels(rng, size_t(count) + 8));
        if (variant == 1) run.Add(RandomLayerPixels(rng, size_t(count)), 1, 0);
        for (int l = 0; l < layerCount; ++l) {
            std::vector<Color32> layer = RandomLayerPixels(rng, size_t(length));
            for (int32_t k = 0; k < length; ++k) {
                Color32& p = layer[size_t(k)];
                if (l == highest[size_t(k)]) p.a = 255;
                else if (l > highest[size_t(k)] && p.a == 255) p.a = uint8_t(rng() % 255);
            }
            run.Add(std::move(layer), 0, offset);
        }
        run.ExpectEveryForm(target, count, trial);
    }
}

// Stacks of layers that share a mode and the same pixels of the run, as full-image layers
// hand them over: the plane form blends each such group in one pass, two vectors at a time,
// with a tail vector and groups longer than one pass takes. Each segment names a row up to
// ask for, which must change nothing.
TEST_P(KernelsBlendRunTest, LayerGroupsOverOneRun) {
    std::mt19937 rng(12);
    const Target target = GetParam();
    const std::vector<Color32> rowUp(korro::Kernels::kLayersRunPixels, Color32{1, 2, 3, 4});
    for (int trial = 0; trial < 400; ++trial) {
        const int32_t count = 1 + int32_t(rng() % korro::Kernels::kLayersRunPixels);
        const bool runs = trial % 2 == 1;
        const auto pixels = [&](size_t n) { return runs ? RunsOfPixelKinds(rng, n) : RandomLayerPixels(rng, n); };
        SegmentsOverRun run(pixels(size_t(count) + 8));
        const int groupCount = 1 + int(rng() % 3);
        for (int g = 0; g < groupCount; ++g) {
            const bool whole = rng() % 2 == 0;
            const int32_t offset = whole ? 0 : int32_t(rng() % uint32_t(count));
            const int32_t length = whole ? count : 1 + int32_t(rng() % uint32_t(count - offset));
            const int32_t mode = rng() % 2 == 0 ? 0 : AllModeValues()[rng() % AllModeValues().size()];
            const int layers = trial % 10 == 0 ? 20 : 1 + int(rng() % 9);
            for (int l = 0; l < layers; ++l) run.Add(pixels(size_t(length)), mode, offset, rowUp.data());
        }
        run.ExpectEveryForm(target, count, trial);
    }
}

// Stacks of layers that each cover the whole run, as full-canvas layers do, with blocks of 16
// pixels (a whole vector on every target) made opaque in one or two drawn layers, or opaque
// but for one partial lane, or each pixel opaque in a layer of its own (with one pixel left
// out, or none): all Normal, where each vector starts from the highest layer above which
// every lane has met an opaque source, and with one layer of another mode or one layer short
// of the run, where the run falls back to the layer-major forms.
TEST_P(KernelsBlendRunTest, StacksCoveringTheRun) {
    std::mt19937 rng(23);
    const Target target = GetParam();
    for (int trial = 0; trial < 800; ++trial) {
        const int32_t count = trial % 4 == 0 ? 1 + int32_t(rng() % 40) : 1 + int32_t(rng() % korro::Kernels::kLayersRunPixels);
        const int kind = trial % 3;
        const auto pixels = [&](size_t n) {
            return kind == 0 ? RandomLayerPixels(rng, n) : kind == 1 ? RunsOfPixelKinds(rng, n) : RimPixels(rng, n);
        };
        const std::vector<Color32> canvas = pixels(size_t(count) + 8);
        const int layerCount = 1 + int(rng() % 10);
        std::vector<std::vector<Color32>> sources;
        for (int l = 0; l < layerCount; ++l) sources.push_back(pixels(size_t(count)));
        for (int32_t block = 0; block < count; block += 16) {
            const int32_t end = std::min(count, block + 16);
            const auto makeOpaque = [&](int l) {
                for (int32_t k = block; k < end; ++k) sources[size_t(l)][size_t(k)].a = 255;
            };
            switch (rng() % 6) {
                case 0: break;
                case 1: makeOpaque(int(rng() % uint32_t(layerCount))); break;
                case 2: {
                    const int l = int(rng() % uint32_t(layerCount));
                    makeOpaque(l);
                    sources[size_t(l)][size_t(block + int32_t(rng() % uint32_t(end - block)))].a = uint8_t(1 + rng() % 254);
                    break;
                }
                case 3:
                    makeOpaque(int(rng() % uint32_t(layerCount)));
                    makeOpaque(int(rng() % uint32_t(layerCount)));
                    break;
                default: {
                    const int32_t left = rng() % 2 ? block + int32_t(rng() % uint32_t(end - block)) : -1;
                    for (int32_t k = block; k < end; ++k)
                        if (k != left) sources[rng() % uint32_t(layerCount)][size_t(k)].a = 255;
                }
            }
        }
        std::vector<korro::Kernels::LayerSegment> segments;
        for (const auto& source : sources) segments.push_back({source.data(), 0, 0, count});
        const int variant = trial % 4;  // 0, 1: all Normal; 2: another mode; 3: a shorter layer
        korro::Kernels::LayerSegment& odd = segments[rng() % segments.size()];
        if (variant == 2) odd.mode = AllModeValues()[1 + rng() % (AllModeValues().size() - 1)];
        if (variant == 3 && count > 1) {
            odd.count = count - 1;
            if (rng() % 2) odd.offset = 1;
        }
        // Onto the run's pixels, and onto a clear backdrop in place of a new image's
        // leftovers: the pixels past count keep the leftovers.
        const std::vector<Color32> expected = ScalarFold(canvas, segments);
        std::vector<Color32> leftovers(canvas.size(), Color32{0xA5, 0xA5, 0xA5, 0xA5}), clear = leftovers;
        std::fill_n(clear.begin(), count, Color32{0, 0, 0, 0});
        const std::vector<Color32> expectedOnClear = ScalarFold(clear, segments);
        for (korro::Kernels::RunForm form : kEveryRunForm) {
            std::vector<Color32> run = canvas;
            KernelsFor(target).blendLayersOverRun(segments.data(), int32_t(segments.size()), run.data(), count, form,
                                                  korro::Kernels::RunBackdrop::Canvas);
            ASSERT_EQ(std::memcmp(run.data(), expected.data(), run.size() * sizeof(Color32)), 0)
                << "trial " << trial << " count " << count << " layers " << layerCount << " variant " << variant << " as "
                << FormName(form);
            run = leftovers;
            KernelsFor(target).blendLayersOverRun(segments.data(), int32_t(segments.size()), run.data(), count, form,
                                                  korro::Kernels::RunBackdrop::Clear);
            ASSERT_EQ(std::memcmp(run.data(), expectedOnClear.data(), run.size() * sizeof(Color32)), 0)
                << "trial " << trial << " count " << count << " layers " << layerCount << " variant " << variant << " as "
                << FormName(form) << " onto a clear backdrop";
        }
    }
}

// Clear layers (all four bytes 0) over every backdrop alpha and every value of each channel,
// in Normal stacks covering the run: a clear source gives an opaque or a clear backdrop back
// and a partial one through source-over's divisions. The vectors hold clear lanes beside
// opaque and partial ones, in the image's own pixels and over a layer opaque in some lanes.
TEST_P(KernelsBlendRunTest, ClearLayersOverEveryBackdrop) {
    const Target target = GetParam();
    std::vector<Color32> backdrops;
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c) backdrops.push_back(Color32{uint8_t(c), uint8_t(255 - c), uint8_t(c * 7), uint8_t(a)});
    const int32_t count = korro::Kernels::kLayersRunPixels - 3;  // a tail on every target
    for (size_t from = 0; from < backdrops.size(); from += size_t(count)) {
        const size_t n = std::min(backdrops.size() - from, size_t(count));
        std::vector<Color32> canvas(backdrops.begin() + ptrdiff_t(from), backdrops.begin() + ptrdiff_t(from + n));
        canvas.resize(size_t(count), Color32{0, 0, 0, 0});
        const Color32 clear{0, 0, 0, 0}, opaque{9, 99, 199, 255}, partial{40, 80, 120, 130};
        // Over the image: clear, clear with opaque lanes, clear with partial lanes, clear. Over
        // a layer opaque in some lanes: its other lanes are the backdrops, which the layers
        // above make partial in places before clear ones pass over them.
        std::vector<std::vector<Color32>> layers(4, std::vector<Color32>(size_t(count), clear));
        for (size_t k = 0; k < size_t(count); ++k) {
            if (k % 11 == 0) layers[1][k] = opaque;
            if (k % 13 == 0) layers[2][k] = partial;
        }
        std::vector<std::vector<Color32>> over = layers;
        over.insert(over.begin(), canvas);
        for (size_t k = 0; k < size_t(count); k += 5) over[0][k] = opaque;
        for (const auto* stack : {&layers, &over}) {
            std::vector<korro::Kernels::LayerSegment> segments;
            for (const auto& layer : *stack) segments.push_back({layer.data(), 0, 0, count});
            const std::vector<Color32> expected = ScalarFold(canvas, segments);
            std::vector<Color32> run = canvas;
            KernelsFor(target).blendLayersOverRun(segments.data(), int32_t(segments.size()), run.data(), count,
                                                  korro::Kernels::RunForm::Pixels, korro::Kernels::RunBackdrop::Canvas);
            for (size_t k = 0; k < size_t(count); ++k)
                ASSERT_EQ(run[k], expected[k]) << "backdrop " << Show(canvas[k]) << " pixel " << k << " of run "
                                               << from / size_t(count) << (stack == &over ? " over a layer" : "");
        }
    }
}

KORRO_EVERY_VECTOR_TARGET(KernelsBlendRunTest);

}  // namespace
}  // namespace kernels_test
