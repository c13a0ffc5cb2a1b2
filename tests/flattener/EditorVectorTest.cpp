// The editor compositor's vector rows against its scalar rule, byte for byte, on every
// processor target Highway built and this machine runs (each forced in turn): random and
// structured pixels, every mode, opacities at the edges, both saturation rules, row lengths
// that leave tails, and whole stacks of layers.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "editorpixels/BlendRow.h"

namespace flattener_test {
namespace {

using editorpixels::Rgba;
using editorpixels::SaturationRule;

// Every pairing of edge values of alpha and colour, with ties and greys among the colours.
std::vector<Rgba> StructuredPixels() {
    const uint8_t alphas[] = {0, 1, 2, 127, 128, 129, 254, 255};
    const Rgba colours[] = {{0, 0, 0, 0},     {255, 255, 255, 0}, {1, 1, 1, 0},       {128, 128, 128, 0},
                            {200, 50, 10, 0}, {30, 30, 90, 0},    {90, 30, 30, 0},    {30, 90, 90, 0},
                            {255, 0, 0, 0},   {0, 255, 255, 0},   {127, 128, 129, 0}, {254, 1, 128, 0}};
    std::vector<Rgba> out;
    for (const Rgba& c : colours)
        for (uint8_t a : alphas) out.push_back(Rgba{c.r, c.g, c.b, a});
    return out;
}

struct Rows {
    std::vector<Rgba> backdrop, source;
};

// Random pixels (a fifth of them the mask colour, a fifth opaque) and every structured
// backdrop under every structured source.
std::vector<Rows> Inputs() {
    std::mt19937 random(11);
    Rows noise;
    for (int i = 0; i < 4099; ++i) {
        auto pixel = [&] {
            const uint32_t v = random();
            const int kind = int(random() % 5);
            if (kind == 0) return Rgba{};
            return Rgba{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), kind == 1 ? uint8_t(255) : uint8_t(v >> 24)};
        };
        noise.backdrop.push_back(pixel());
        noise.source.push_back(pixel());
    }
    Rows pairs;
    const std::vector<Rgba> structured = StructuredPixels();
    for (const Rgba& b : structured)
        for (const Rgba& s : structured) pairs.backdrop.push_back(b), pairs.source.push_back(s);
    return {noise, pairs};
}

template <class Check>
void OnEveryTarget(Check&& check) {
    const std::vector<editorpixels::LaneTarget> targets = editorpixels::BlendRowTargets();
    ASSERT_FALSE(targets.empty());
    std::string names;
    for (const editorpixels::LaneTarget& t : targets) names += std::string(" ") + t.name;
    std::printf("[ figures  ] targets:%s\n", names.c_str());
    for (const editorpixels::LaneTarget& t : targets) {
        ASSERT_TRUE(editorpixels::ForceBlendRowTarget(t.target)) << "could not force " << t.name;
        ASSERT_EQ(editorpixels::BlendRowTarget(), t.target) << "forcing " << t.name << " ran another build";
        check(std::string(t.name));
    }
    ASSERT_TRUE(editorpixels::ForceBlendRowTarget(0));
    ASSERT_EQ(editorpixels::BlendRowTarget(), targets.front().target);
}

TEST(EditorVectors, RowsEqualTheScalarRuleOnEveryTarget) {
    const std::vector<Rows> inputs = Inputs();
    OnEveryTarget([&](const std::string& target) {
        for (const Rows& in : inputs)
            for (int mode = 0; mode <= 19; ++mode)
                for (int opacity : {0, 1, 127, 128, 200, 254, 255})
                    for (SaturationRule rule : {SaturationRule::Strict, SaturationRule::Ranged}) {
                        if (rule == SaturationRule::Ranged && (mode < 12 || mode > 13)) continue;
                        // Lengths and starts that leave tails and unaligned vectors.
                        for (size_t offset : {size_t(0), size_t(3)}) {
                            const size_t count = in.source.size() - offset - (opacity % 7);
                            std::vector<Rgba> expected(in.backdrop.begin() + long(offset), in.backdrop.end());
                            std::vector<Rgba> actual = expected;
                            editorpixels::BlendRowScalar(mode, expected.data(), in.source.data() + offset, count, opacity, rule);
                            editorpixels::BlendRow(mode, actual.data(), in.source.data() + offset, count, opacity, rule);
                            for (size_t i = 0; i < expected.size(); ++i)
                                ASSERT_EQ(actual[i], expected[i])
                                    << target << ", mode " << mode << ", opacity " << opacity << ", pixel " << i << ": backdrop "
                                    << int(in.backdrop[i + offset].r) << "," << int(in.backdrop[i + offset].g) << ","
                                    << int(in.backdrop[i + offset].b) << "," << int(in.backdrop[i + offset].a) << " source "
                                    << int(in.source[i + offset].r) << "," << int(in.source[i + offset].g) << ","
                                    << int(in.source[i + offset].b) << "," << int(in.source[i + offset].a);
                        }
                    }
    });
}

// Rows shorter than a vector and every tail length a vector leaves: the tail goes through a
// padded vector, which must neither change the pixels past the row nor differ from the rule.
TEST(EditorVectors, EveryShortRowAndTailEqualsTheScalarRule) {
    const Rows noise = Inputs().front();
    OnEveryTarget([&](const std::string& target) {
        for (int mode = 0; mode <= 19; ++mode)
            for (int opacity : {93, 255})
                for (size_t count = 0; count <= 67; ++count) {
                    std::vector<Rgba> expected(noise.backdrop.begin(), noise.backdrop.begin() + 80), actual = expected;
                    const Rgba* source = noise.source.data() + count;
                    editorpixels::BlendRowScalar(mode, expected.data(), source, count, opacity, SaturationRule::Strict);
                    editorpixels::BlendRow(mode, actual.data(), source, count, opacity, SaturationRule::Strict);
                    ASSERT_EQ(actual, expected)
                        << target << ", mode " << mode << ", opacity " << opacity << ", " << count << " pixels";
                }
    });
}

// The vector Normal divides through one single-precision weight a pixel: every numerator and
// result alpha it can meet, against the scalar rule's integer division. Each row pairs every
// colour difference -255..255 with one backdrop alpha and one source alpha.
TEST(EditorVectors, EveryQuotientOfNormalEqualsTheIntegerDivision) {
    std::vector<Rgba> backdrop, source;
    for (int ba = 0; ba < 256; ++ba)
        for (int sa = 0; sa < 256; ++sa)
            for (int d = -255; d <= 255; ++d) {
                backdrop.push_back(Rgba{uint8_t(d < 0 ? -d : 0), uint8_t(d < 0 ? 0 : 255 - d), 7, uint8_t(ba)});
                source.push_back(Rgba{0, 255, uint8_t(sa), uint8_t(sa)});
            }
    std::vector<Rgba> expected = backdrop;
    editorpixels::BlendRowScalar(0, expected.data(), source.data(), expected.size(), 255, SaturationRule::Strict);
    OnEveryTarget([&](const std::string& target) {
        std::vector<Rgba> actual = backdrop;
        editorpixels::BlendRow(0, actual.data(), source.data(), actual.size(), 255, SaturationRule::Strict);
        for (size_t i = 0; i < actual.size(); ++i)
            ASSERT_EQ(actual[i], expected[i]) << target << ": backdrop alpha " << i / (256 * 511) << ", source alpha "
                                              << i / 511 % 256 << ", difference " << int(i % 511) - 255;
    });
}

// The byte products (MUL8 of two channels or two alphas) run in 16-bit lanes: every pair of
// channel bytes, under partial and full alphas and opacities, in the modes built on them.
TEST(EditorVectors, EveryPairOfChannelBytesEqualsTheScalarRule) {
    struct Alphas {
        uint8_t backdrop, source;
        int opacity;
    };
    const Alphas alphas[] = {{255, 255, 255}, {255, 131, 200}, {77, 255, 255}, {128, 61, 1}};
    OnEveryTarget([&](const std::string& target) {
        for (const Alphas& a : alphas) {
            std::vector<Rgba> backdrop, source;
            for (int x = 0; x < 256; ++x)
                for (int y = 0; y < 256; ++y) {
                    backdrop.push_back(Rgba{uint8_t(x), uint8_t(y), uint8_t(x ^ y), a.backdrop});
                    source.push_back(Rgba{uint8_t(y), uint8_t(x), uint8_t(255 - x), a.source});
                }
            for (int mode : {0, 1, 2, 3, 8, 11}) {
                std::vector<Rgba> expected = backdrop, actual = backdrop;
                editorpixels::BlendRowScalar(mode, expected.data(), source.data(), expected.size(), a.opacity,
                                             SaturationRule::Strict);
                editorpixels::BlendRow(mode, actual.data(), source.data(), actual.size(), a.opacity, SaturationRule::Strict);
                for (size_t i = 0; i < actual.size(); ++i)
                    ASSERT_EQ(actual[i], expected[i])
                        << target << ", mode " << mode << ", alphas " << int(a.backdrop) << "/" << int(a.source) << ", opacity "
                        << a.opacity << ", bytes " << i / 256 << "," << i % 256;
            }
        }
    });
}

TEST(EditorVectors, StacksOfLayersEqualTheScalarRuleOnEveryTarget) {
    std::mt19937 random(3);
    const size_t width = 517;
    std::vector<std::vector<Rgba>> layers(12, std::vector<Rgba>(width));
    std::vector<int> modes, opacities;
    for (size_t l = 0; l < layers.size(); ++l) {
        modes.push_back(l == 0 ? 0 : int(random() % 19));
        opacities.push_back(l % 3 == 0 ? 255 : int(random() % 256));
        for (Rgba& p : layers[l]) {
            const uint32_t v = random();
            // Runs of clear, opaque and partial pixels, as drawn art has.
            const int kind = int((&p - layers[l].data()) / 37 + l) % 3;
            p = kind == 0 ? Rgba{}
                          : Rgba{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), kind == 1 ? uint8_t(255) : uint8_t(v >> 24)};
        }
    }
    OnEveryTarget([&](const std::string& target) {
        std::vector<Rgba> expected(width), actual(width);
        for (size_t l = 0; l < layers.size(); ++l) {
            editorpixels::BlendRowScalar(modes[l], expected.data(), layers[l].data(), width, opacities[l],
                                         SaturationRule::Strict);
            editorpixels::BlendRow(modes[l], actual.data(), layers[l].data(), width, opacities[l], SaturationRule::Strict);
            ASSERT_EQ(actual, expected) << target << " after layer " << l << " (mode " << modes[l] << ")";
        }
    });
}

}  // namespace
}  // namespace flattener_test
