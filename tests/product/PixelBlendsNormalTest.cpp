/*
 * Checks the shared library's Normal blend, a source-over whose alpha is truncated to a byte,
 * first on worked examples and then, over sweeps of alphas and colours, against the
 * single-precision ref::Normal, which it must match byte for byte. The reference can also fill a
 * NormalTrace with the alpha and colours it held before conversion to bytes. The tests use that
 * trace to find inputs that reach or pass 255, where truncating, clamping and wrapping give
 * different bytes.
 */
#include <gtest/gtest.h>

#include "PixelBlendsReference.h"

namespace {

namespace ref = blends_reference;
using korro::Color32;

Color32 Normal(Color32 prev, Color32 in) { return ref::Blend(host::SharedLibrary().PixelBlends.Normal, prev, in); }

TEST(PixelBlendsNormal, Examples) {
    struct Case {
        Color32 prev, in, expected;
    };
    // In the first case the previous pixel contributes 190 of its alpha; 65 + 190 lands just below
    // 255 in floats, so the alpha becomes 254. Red is (10 × 65/255 + 200 × 190/255) × 255/254 ≈
    // 152.2, stored as 152.
    const Case cases[] = {
        {{200, 100, 50, 255}, {10, 20, 30, 65}, {152, 79, 45, 254}},
        {{200, 100, 50, 255}, {10, 20, 30, 0}, {200, 100, 50, 255}},  // transparent over opaque
        {{1, 1, 1, 7}, {9, 9, 9, 0}, {0, 0, 0, 7}},                   // quotient just below 1
        {{0, 0, 0, 0}, {1, 1, 1, 7}, {0, 0, 0, 7}},                   // no clear short-cut
        {{50, 60, 70, 0}, {80, 90, 100, 0}, {0, 0, 0, 0}},            // both transparent
        {{50, 60, 70, 128}, {80, 90, 100, 255}, {80, 90, 100, 255}},
    };
    for (const Case& c : cases) EXPECT_EQ(Normal(c.prev, c.in), c.expected) << c.in << " over " << c.prev;
}

TEST(PixelBlendsNormal, OpaqueIncomingIsCopiedAndTransparentIncomingKeepsOpaquePixel) {
    ref::Random random{1};
    for (int n = 0; n < 20000; ++n) {
        const Color32 prev = random.Pixel();
        Color32 in = random.Pixel();
        in.a = 255;
        ASSERT_EQ(Normal(prev, in), in) << in << " over " << prev;
        // The kept pixel must be opaque: with a low alpha, the scaling by 255/alpha can land just
        // under the old colour and lose one, as {1, 1, 1, 7} does in the examples.
        Color32 opaque = prev;
        opaque.a = 255;
        in.a = 0;
        ASSERT_EQ(Normal(opaque, in), opaque) << in << " over " << opaque;
    }
}

// af lands just below 255 for these incoming alphas, and the alpha is truncated.
TEST(PixelBlendsNormal, OverOpaqueOnlyOddAlphas65To125Give254) {
    for (int ia = 0; ia < 256; ++ia) {
        const int expected = (ia >= 65 && ia <= 125 && ia % 2 == 1) ? 254 : 255;
        EXPECT_EQ(Normal({200, 100, 50, 255}, {10, 20, 30, uint8_t(ia)}).a, expected) << ia;
    }
}

TEST(PixelBlendsNormal, EveryAlphaPairMatchesSinglePrecisionReference) {
    ref::Random random{2};
    for (int pa = 0; pa < 256; ++pa) {
        for (int ia = 0; ia < 256; ++ia) {
            for (int n = 0; n < 8; ++n) {
                Color32 prev = random.Pixel(), in = random.Pixel();
                prev.a = uint8_t(pa);
                in.a = uint8_t(ia);
                ref::NormalTrace trace;
                const Color32 expected = ref::Normal(prev, in, &trace);
                // The reference narrows this alpha to a byte, so a value of 256 would wrap to 0
                // and make the expectation meaningless.
                ASSERT_LE(trace.af, 255.0f);
                ASSERT_EQ(Normal(prev, in), expected) << in << " over " << prev;
            }
        }
    }
}

// Every pair of colour bytes for alpha pairs at the ends of the range and where truncating
// the alpha drops a fraction.
TEST(PixelBlendsNormal, EveryColourPairForSelectedAlphasMatchesReference) {
    const std::pair<uint8_t, uint8_t> alphas[] = {{1, 1},   {7, 0},   {255, 65},  {128, 128}, {255, 1},
                                                  {3, 200}, {254, 2}, {100, 100}, {0, 77},    {60, 250}};
    for (auto [pa, ia] : alphas) {
        for (int pc = 0; pc < 256; ++pc) {
            // Each call tests three neighbouring incoming values, one per channel, so 86 steps
            // reach all 256. At ic = 255 the other two channels wrap to 0 and 1, which only
            // repeats earlier values.
            for (int ic = 0; ic < 256; ic += 3) {
                const Color32 prev{uint8_t(pc), uint8_t(pc), uint8_t(pc), pa};
                const Color32 in{uint8_t(ic), uint8_t(ic + 1), uint8_t(ic + 2), ia};
                ASSERT_EQ(Normal(prev, in), ref::Normal(prev, in)) << in << " over " << prev;
            }
        }
    }
}

// A colour result above 255 (the alpha was truncated, the colour weight was not) is stored
// as 255, not as its low 8 bits.
TEST(PixelBlendsNormal, ColourAbove255IsStoredAs255) {
    struct Case {
        Color32 pixel;
        float raw;
    };
    // White at alpha 1 over itself has a float alpha near 1.996, stored as 1, so the scale is 255
    // and red reaches 1.996 × 255 ≈ 509, whose low 8 bits are 253. At alpha 128 it is 191.749 ×
    // 255/191 ≈ 256, whose low 8 bits are 0.
    for (Case c : {Case{{255, 255, 255, 1}, 509.0f}, Case{{255, 255, 255, 128}, 256.0f}}) {
        ref::NormalTrace trace;
        ref::Normal(c.pixel, c.pixel, &trace);
        ASSERT_NEAR(trace.rawColor[0], c.raw, 0.5f);
        const Color32 out = Normal(c.pixel, c.pixel);
        EXPECT_EQ(out.r, 255);
        EXPECT_EQ(out.g, 255);
        EXPECT_EQ(out.b, 255);
    }
    int saturated = 0;
    for (int pa = 0; pa < 256; ++pa) {
        for (int ia = 0; ia < 256; ++ia) {
            const Color32 prev{255, 254, 0, uint8_t(pa)}, in{255, 255, 255, uint8_t(ia)};
            ref::NormalTrace trace;
            ref::Normal(prev, in, &trace);
            // Values from 255 up to 256 truncate to 255 anyway; clamping differs from wrapping
            // only from 256 on.
            if (trace.rawColor[0] < 256.0f) continue;
            ++saturated;
            ASSERT_EQ(Normal(prev, in).r, 255) << in << " over " << prev;
        }
    }
    // Fails if the sweep skipped every pair and so asserted nothing.
    EXPECT_GT(saturated, 0);
}

}  // namespace
