/*
 * Checks the float colour operations of the library (luminosity, saturation, clipping, minimum and
 * maximum by reference) against worked examples and a reference implementation. The wrappers turn
 * the library's in-place calls on three pointers into functions from one Triple to another, and
 * results are then compared bit for bit, with NaN equal to NaN. Examples come first, followed by
 * gray levels that turn into NaN, special values in every channel position, and random triples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "PixelBlendsReference.h"

namespace {

namespace ref = blends_reference;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Same value, or both NaN.
bool Same(float x, float y) { return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0; }

struct Triple {
    float r, g, b;
};
std::ostream& operator<<(std::ostream& os, const Triple& t) { return os << '(' << t.r << ", " << t.g << ", " << t.b << ')'; }

// The library overwrites the three floats it is given. The parameter is taken by value, so only
// this local copy changes and a test can reuse its input for the reference call. The next two
// wrappers work the same way.
Triple ClipColor(Triple t) {
    host::SharedLibrary().PixelBlends.ClipColor(&t.r, &t.g, &t.b);
    return t;
}
Triple SetLuminosity(Triple t, float l) {
    host::SharedLibrary().PixelBlends.SetLuminosity(&t.r, &t.g, &t.b, l);
    return t;
}
Triple SetSaturation(Triple t, float s) {
    host::SharedLibrary().PixelBlends.SetSaturation(&t.r, &t.g, &t.b, s);
    return t;
}
Triple FromRgb(ref::Rgb v) { return Triple{v.c[0], v.c[1], v.c[2]}; }
ref::Rgb ToRgb(Triple t) { return ref::Rgb{{t.r, t.g, t.b}}; }

// Each argument is evaluated once, into a_ and e_. A bare braced Triple must be wrapped in
// parentheses, as the preprocessor would otherwise split it at its commas. The comparison is on
// bytes, so 0 and -0 differ. A mismatch is recorded without ending the test.
#define EXPECT_SAME_TRIPLE(actual, expected)                                                         \
    do {                                                                                             \
        const Triple a_ = (actual), e_ = (expected);                                                 \
        EXPECT_TRUE(Same(a_.r, e_.r) && Same(a_.g, e_.g) && Same(a_.b, e_.b)) << a_ << " vs " << e_; \
    } while (0)

TEST(PixelBlendsColorOperations, LuminosityAndSaturationExamples) {
    const auto& pb = host::SharedLibrary().PixelBlends;
    EXPECT_EQ(pb.GetLuminosity(1, 1, 1), 1.0f);
    // 0.5 × 0.3 + 0.25 × 0.59 + 0.75 × 0.11 = 0.38. The tolerance here checks the weights; the
    // exact comparison that follows checks the rounding of each step.
    EXPECT_NEAR(pb.GetLuminosity(0.5f, 0.25f, 0.75f), 0.38f, 1e-6f);
    EXPECT_EQ(pb.GetLuminosity(0.5f, 0.25f, 0.75f), ref::Lum(0.5f, 0.25f, 0.75f));
    EXPECT_EQ(pb.GetSaturation(0.4f, 0.4f, 0.4f), 0.0f);
    EXPECT_NEAR(pb.GetSaturation(0.2f, 0.9f, 0.5f), 0.7f, 1e-6f);
}

// The result is the caller's own storage: a on strict order, b on ties and NaN.
TEST(PixelBlendsColorOperations, MinRefAndMaxRefReturnTheCallersAddress) {
    const auto& pb = host::SharedLibrary().PixelBlends;
    struct Case {
        float a, b;
        bool minIsA, maxIsA;
    };
    const Case cases[] = {{1, 2, true, false},     {2, 1, false, true},     {3, 3, false, false},
                          {kNaN, 1, false, false}, {1, kNaN, false, false}, {-kInf, kInf, true, false}};
    for (Case c : cases) {
        float a = c.a, b = c.b;
        // Addresses are compared because values can't tell the operands apart on a tie: for 3 and
        // 3 both functions must return &b.
        EXPECT_EQ(pb.MinRef(&a, &b), c.minIsA ? &a : &b) << c.a << ", " << c.b;
        EXPECT_EQ(pb.MaxRef(&a, &b), c.maxIsA ? &a : &b) << c.a << ", " << c.b;
    }
}

TEST(PixelBlendsColorOperations, ClipAndRelightExamples) {
    EXPECT_SAME_TRIPLE(ClipColor({0, 0.5f, 1}), (Triple{0, 0.5f, 1}));
    // Both steps; the second uses the incoming maximum 1.2, so the top ends below 1.
    const Triple both = ClipColor({-0.1f, 0.5f, 1.2f});
    // The luminosity is 0.397. Lifting the minimum to 0 scales distances from it by 0.397 ÷ 0.497,
    // giving about (0, 0.479, 1.038). The second step scales by (1 − 0.397) ÷ (1.2 − 0.397) =
    // 0.751, so blue ends at 0.879; with the updated maximum 1.038 it would end at 1.
    EXPECT_NEAR(both.r, 0.099f, 5e-4f);
    EXPECT_NEAR(both.g, 0.459f, 5e-4f);
    EXPECT_NEAR(both.b, 0.879f, 5e-4f);
    EXPECT_SAME_TRIPLE(both, FromRgb(ref::ClipColor(ToRgb({-0.1f, 0.5f, 1.2f}))));
    const Triple lit = SetLuminosity({0.2f, 0.4f, 0.6f}, 0.9f);
    // The luminosity 0.362 must rise by 0.538, which gives (0.738, 0.938, 1.138). Blue is above 1,
    // so distances from 0.9 shrink by 0.1 ÷ 0.238 = 0.42, and red becomes 0.9 − 0.162 × 0.42 =
    // 0.832.
    EXPECT_NEAR(lit.r, 0.832f, 5e-4f);
    EXPECT_NEAR(lit.g, 0.916f, 5e-4f);
    EXPECT_NEAR(lit.b, 1.0f, 5e-4f);
    EXPECT_SAME_TRIPLE(lit, FromRgb(ref::SetLum(ToRgb({0.2f, 0.4f, 0.6f}), 0.9f)));
}

TEST(PixelBlendsColorOperations, SetSaturationExamplesAndTieRules) {
    struct Case {
        Triple in, expected;
    };
    // The minimum becomes 0, the maximum becomes s, and the middle is scaled between them: (0.5 −
    // 0.1) × 0.5 ÷ (0.9 − 0.1) = 0.25. With three equal channels there is no range to divide by,
    // and all become 0.
    const Case cases[] = {
        {{0.1f, 0.5f, 0.9f}, {0, 0.25f, 0.5f}},
        {{0.5f, 0.5f, 0.5f}, {0, 0, 0}},
        {{0.2f, 0.2f, 0.8f}, {0, 0, 0.5f}},
        {{0.8f, 0.2f, 0.2f}, {0.5f, 0, 0}},
    };
    for (const Case& c : cases) {
        const Triple out = SetSaturation(c.in, 0.5f);
        EXPECT_NEAR(out.r, c.expected.r, 1e-6f) << c.in;
        EXPECT_NEAR(out.g, c.expected.g, 1e-6f) << c.in;
        EXPECT_NEAR(out.b, c.expected.b, 1e-6f) << c.in;
        EXPECT_SAME_TRIPLE(out, FromRgb(ref::SetSat(ToRgb(c.in), 0.5f)));
    }
    // Tied at the top: the later channel (b) is the maximum and gets s exactly, the earlier
    // one goes through the middle-channel formula.
    const float s = 0.3f;
    const Triple top = SetSaturation({0.2f, 0.8f, 0.8f}, s);
    EXPECT_EQ(top.r, 0.0f);
    EXPECT_EQ(top.b, s);
    // Multiplying by s and then dividing by the same range need not round back to s, so green is
    // compared with the formula and not with s.
    EXPECT_EQ(top.g, ref::Div(ref::Mul(ref::Sub(0.8f, 0.2f), s), ref::Sub(0.8f, 0.2f)));
}

// A gray relit to luminosity 0 gives 0 ÷ 0 in ClipColor exactly when its computed
// luminosity exceeds its value and the shifted gray's luminosity equals its own value.
TEST(PixelBlendsColorOperations, ExactlyFourteenGrayLevelsBecomeNaNWhenRelitToZero) {
    const auto& pb = host::SharedLibrary().PixelBlends;
    const std::set<int> expected = {29, 45, 58, 77, 90, 116, 121, 125, 154, 180, 232, 242, 250, 251};
    std::set<int> nanLevels;
    for (int v = 0; v < 256; ++v) {
        const float c = ref::ByteToFloat(uint8_t(v));
        const Triple lit = SetLuminosity({c, c, c}, 0.0f);
        EXPECT_SAME_TRIPLE(lit, FromRgb(ref::SetLum(ref::Rgb{{c, c, c}}, 0.0f)));
        const bool isNaN = std::isnan(lit.r);
        // The three channels start equal, so they must become NaN together or not at all.
        EXPECT_EQ(isNaN, std::isnan(lit.g) || std::isnan(lit.b)) << v;
        if (!isNaN) continue;
        nanLevels.insert(v);
        // The NaN comes from ClipColor on the shifted, slightly negative gray.
        const float shifted = ref::Add(c, ref::Sub(0.0f, pb.GetLuminosity(c, c, c)));
        // Only a negative gray enters the step that lifts the minimum to 0. There the distance
        // from the luminosity and the divisor are both 0 when the next check holds.
        ASSERT_LT(shifted, 0.0f);
        ASSERT_EQ(pb.GetLuminosity(shifted, shifted, shifted), shifted);
        const Triple clipped = ClipColor({shifted, shifted, shifted});
        EXPECT_TRUE(std::isnan(clipped.r) && std::isnan(clipped.g) && std::isnan(clipped.b)) << v;
    }
    // Comparing whole sets catches a level that stops giving NaN as well as one that starts to.
    EXPECT_EQ(nanLevels, expected);
}

TEST(PixelBlendsColorOperations, NaNAndInfinityInputs) {
    const auto& pb = host::SharedLibrary().PixelBlends;
    // Max and Min give their second operand when a comparison involves NaN.
    EXPECT_EQ(pb.GetSaturation(kNaN, 0.5f, 0.2f), ref::Sub(0.5f, 0.2f));
    // In the last channel NaN is the second operand, so it comes out as both maximum and minimum.
    // In the first channel, as above, it is dropped.
    EXPECT_TRUE(std::isnan(pb.GetSaturation(0.5f, 0.2f, kNaN)));
    EXPECT_TRUE(std::isnan(pb.GetLuminosity(0.5f, kNaN, 0.2f)));
    EXPECT_EQ(pb.GetLuminosity(kInf, 0, 0), kInf);
    // A gray outside 0..1 whose luminosity equals its value divides 0 by 0.
    for (float v : {-0.5f, 2.0f}) {
        const Triple out = ClipColor({v, v, v});
        EXPECT_TRUE(std::isnan(out.r) && std::isnan(out.g) && std::isnan(out.b)) << v;
    }
    // NaN as the middle channel stays NaN; NaN as the last channel is both minimum and
    // maximum, so everything becomes 0.
    EXPECT_SAME_TRIPLE(SetSaturation({kNaN, 0.2f, 0.8f}, 0.5f), (Triple{kNaN, 0, 0.5f}));
    EXPECT_SAME_TRIPLE(SetSaturation({0.2f, 0.8f, kNaN}, 0.5f), (Triple{0, 0, 0}));

    // Both zeros are listed because the byte comparison also checks the sign of a zero result.
    const float specials[] = {kNaN, kInf, -kInf, 0.0f, -0.0f, 0.5f, 1.0f, -0.25f, 1.5f};
    for (float x : specials) {
        for (float y : specials) {
            for (float z : specials) {
                const Triple t{x, y, z};
                EXPECT_TRUE(Same(pb.GetLuminosity(x, y, z), ref::Lum(x, y, z))) << t;
                EXPECT_TRUE(Same(pb.GetSaturation(x, y, z), ref::Sat(x, y, z))) << t;
                EXPECT_SAME_TRIPLE(ClipColor(t), FromRgb(ref::ClipColor(ToRgb(t))));
                for (float level : {kNaN, kInf, 0.4f}) {
                    EXPECT_SAME_TRIPLE(SetLuminosity(t, level), FromRgb(ref::SetLum(ToRgb(t), level)));
                    EXPECT_SAME_TRIPLE(SetSaturation(t, level), FromRgb(ref::SetSat(ToRgb(t), level)));
                }
            }
        }
    }
}

TEST(PixelBlendsColorOperations, RandomInputsMatchReference) {
    const auto& pb = host::SharedLibrary().PixelBlends;
    ref::Random random{4};
    // The shift leaves 24 bits of a 64-bit value, which a float holds exactly. The result lies in
    // -0.5 up to but not including 1.5, so channels fall below 0 and above 1 and both clipping
    // steps are reached.
    const auto unit = [&random] { return float(random.Next() >> 40) / float(1 << 24) * 2.0f - 0.5f; };
    for (int n = 0; n < 100000; ++n) {
        const Triple t{unit(), unit(), unit()};
        const float level = unit();
        // Plain equality is enough for these two, as the inputs are finite and no NaN can arise.
        ASSERT_EQ(pb.GetLuminosity(t.r, t.g, t.b), ref::Lum(t.r, t.g, t.b)) << t;
        ASSERT_EQ(pb.GetSaturation(t.r, t.g, t.b), ref::Sat(t.r, t.g, t.b)) << t;
        EXPECT_SAME_TRIPLE(ClipColor(t), FromRgb(ref::ClipColor(ToRgb(t))));
        EXPECT_SAME_TRIPLE(SetLuminosity(t, level), FromRgb(ref::SetLum(ToRgb(t), level)));
        EXPECT_SAME_TRIPLE(SetSaturation(t, level), FromRgb(ref::SetSat(ToRgb(t), level)));
    }
}

}  // namespace
