// Pixel results depend on every float operation being rounded on its own, in order. These
// tests find, in the test itself, inputs whose bytes change when the library's expressions
// are contracted to fused multiply-adds, regrouped or divided through a reciprocal, and
// require the library to give the separately rounded result on them.
#include <gtest/gtest.h>

#include <cmath>

#include "PixelBlendsReference.h"

namespace {

namespace ref = blends_reference;
using korro::Color32;

enum class Variant { Fused, Reciprocal };

// Source-over with both multiply-adds fused (af = k × P.a + I.a, and the colour mix), or
// with its two divisions by 255 done as multiplications by the reciprocal.
Color32 NormalVariant(Color32 p, Color32 i, Variant variant) {
    const bool fused = variant == Variant::Fused;
    const auto over255 = [variant](float x) { return variant == Variant::Reciprocal ? x * (1.0f / 255.0f) : x / 255.0f; };
    const float ia = over255(float(i.a));
    const float k = 1.0f - ia;
    const float af = fused ? std::fma(k, float(p.a), float(i.a)) : k * float(p.a) + float(i.a);
    const int alpha = int(af);
    const float s = alpha != 0 ? 255.0f / float(alpha) : 1.0f;
    const float w = over255(k * float(p.a));
    const uint8_t in[3] = {i.r, i.g, i.b}, prev[3] = {p.r, p.g, p.b};
    uint8_t out[3];
    for (int c = 0; c < 3; ++c) {
        const float mix = fused ? std::fma(ia, float(in[c]), w * float(prev[c])) : ia * float(in[c]) + w * float(prev[c]);
        const float v = mix * s;
        out[c] = v >= 255.0f ? 255 : uint8_t(int(v));
    }
    return Color32{out[0], out[1], out[2], uint8_t(alpha)};
}

TEST(PixelBlendsBuildSettings, NormalIsNotContractedNorDividedThroughAReciprocal) {
    const auto normal = host::SharedLibrary().PixelBlends.Normal;
    const Color32 colours[] = {{255, 255, 255, 0}, {200, 100, 50, 0}, {1, 128, 254, 0}, {77, 33, 190, 0}};
    for (Variant variant : {Variant::Fused, Variant::Reciprocal}) {
        int sensitive = 0;
        for (int pa = 0; pa < 256; ++pa) {
            for (int ia = 0; ia < 256; ++ia) {
                for (Color32 p : colours) {
                    for (Color32 i : colours) {
                        p.a = uint8_t(pa);
                        i.a = uint8_t(ia);
                        const Color32 separate = ref::Normal(p, i);
                        if (NormalVariant(p, i, variant) == separate) continue;
                        ++sensitive;
                        ASSERT_EQ(ref::Blend(normal, p, i), separate) << i << " over " << p;
                    }
                }
            }
        }
        EXPECT_GT(sensitive, 100) << (variant == Variant::Fused ? "fused" : "reciprocal");
    }
}

// SoftLightChannel is not here: over all byte pairs, fusing its multiply-adds or dividing
// through a reciprocal changes intermediate floats but never a result byte.

// The luminosity sum runs left to right; fusing or regrouping it changes results.
TEST(PixelBlendsBuildSettings, LuminositySumIsNeitherFusedNorRegrouped) {
    const auto luminosity = host::SharedLibrary().PixelBlends.GetLuminosity;
    int fusedSensitive = 0, regroupedSensitive = 0;
    for (int r = 0; r < 256; ++r) {
        for (int g = 0; g < 256; ++g) {
            for (int b : {0, 29, 128, 255}) {
                const float fr = ref::ByteToFloat(uint8_t(r)), fg = ref::ByteToFloat(uint8_t(g)),
                            fb = ref::ByteToFloat(uint8_t(b));
                const float separate = ref::Lum(fr, fg, fb);
                const float fused = std::fma(fb, 0.11f, std::fma(fg, 0.59f, fr * 0.3f));
                const float regrouped = fr * 0.3f + (fg * 0.59f + fb * 0.11f);
                if (fused == separate && regrouped == separate) continue;
                fusedSensitive += fused != separate;
                regroupedSensitive += regrouped != separate;
                ASSERT_EQ(luminosity(fr, fg, fb), separate) << r << ", " << g << ", " << b;
            }
        }
    }
    EXPECT_GT(fusedSensitive, 0);
    EXPECT_GT(regroupedSensitive, 0);
}

}  // namespace
