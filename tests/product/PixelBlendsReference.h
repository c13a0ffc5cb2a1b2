#pragma once
// Independent reference formulations of the blend methods for the product tests.
//
// Single-precision operations are computed in double and rounded once to float: for +, −, ×,
// ÷ and √ of floats that double rounding gives the correctly rounded single-precision result
// (53 ≥ 2 × 24 + 2), and it cannot be contracted or reordered by the test's compiler.
// Byte rules are computed from their definitions with exact integer arithmetic.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "host/testing/Host.h"
#include "tests/support/TestSupport.h"

namespace blends_reference {

using korro::Color32;
using test_support::Blend;
using test_support::Random;

// ---- single precision, one rounding per operation ----
inline float Add(float x, float y) { return float(double(x) + double(y)); }
inline float Sub(float x, float y) { return float(double(x) - double(y)); }
inline float Mul(float x, float y) { return float(double(x) * double(y)); }
inline float Div(float x, float y) { return float(double(x) / double(y)); }
inline float Sqrt(float x) { return float(std::sqrt(double(x))); }
inline float ByteToFloat(uint8_t v) { return Div(float(v), 255.0f); }

// ---- byte arithmetic from the definitions ----
// round(a × b / 255); 255 is odd, so 2 × remainder never equals 255 (no tie).
inline int RoundedProductOver255(int a, int b) {
    const int product = a * b;
    return product / 255 + (2 * (product % 255) > 255 ? 1 : 0);
}
inline int Screen(int a, int b) { return 255 - RoundedProductOver255(255 - a, 255 - b); }
inline int HardLight(int a, int b) { return b < 128 ? RoundedProductOver255(a, 2 * b) : Screen(a, 2 * b - 255); }
inline int Dodge(int p, int i) {
    if (p == 0) return 0;
    const int64_t quotient = (i == 255) ? 1000 : int64_t(p) * 255 / (255 - i);
    return quotient >= 255 ? 255 : int(quotient);
}
inline int Burn(int p, int i) {
    if (p == 255) return 255;
    if (i == 0) return 0;
    const int64_t quotient = int64_t(255 - p) * 255 / i;
    return quotient >= 255 ? 0 : int(255 - quotient);
}
inline int DivideRule(int p, int i) {
    if (p == 0) return 0;
    if (i == 0) return 255;
    const int64_t quotient = int64_t(p) * 255 / i;
    return quotient >= 255 ? 255 : int(quotient);
}
inline int Exclusion(int a, int b) { return a + b - 2 * RoundedProductOver255(a, b); }

// Soft light in single precision, in the rule's order; rawScaled receives r × 255 + 0.5.
inline int SoftLight(uint8_t inA, uint8_t inB, float* rawScaled = nullptr) {
    const float a = ByteToFloat(inA), b = ByteToFloat(inB);
    float r;
    if (b <= 0.5f) {
        const float u = Mul(a, Sub(1.0f, Add(b, b)));
        r = Sub(a, Mul(Sub(1.0f, a), u));
    } else {
        const float d = a <= 0.25f ? Mul(Add(Mul(Sub(Mul(a, 16.0f), 12.0f), a), 4.0f), a) : Sqrt(a);
        r = Add(a, Mul(Sub(Add(b, b), 1.0f), Sub(d, a)));
    }
    const float scaled = Add(Mul(r, 255.0f), 0.5f);
    if (rawScaled) *rawScaled = scaled;
    return int(scaled);
}

// ---- source-over ----
struct NormalTrace {
    float af;           // the float alpha before truncation
    float rawColor[3];  // step-8 values before conversion to bytes
};
inline Color32 Normal(Color32 p, Color32 i, NormalTrace* trace = nullptr) {
    const float ia = Div(float(i.a), 255.0f);
    const float k = Sub(1.0f, ia);
    const float kp = Mul(k, float(p.a));
    const float af = Add(kp, float(i.a));
    const int alpha = int(af);
    const float s = alpha != 0 ? Div(255.0f, float(alpha)) : 1.0f;
    const float w = Div(kp, 255.0f);
    const uint8_t in[3] = {i.r, i.g, i.b}, prev[3] = {p.r, p.g, p.b};
    uint8_t out[3];
    for (int c = 0; c < 3; ++c) {
        const float v = Mul(Add(Mul(ia, float(in[c])), Mul(w, float(prev[c]))), s);
        if (trace) trace->rawColor[c] = v;
        out[c] = v >= 255.0f ? 255 : uint8_t(int(v));
    }
    if (trace) trace->af = af;
    return Color32{out[0], out[1], out[2], uint8_t(alpha)};
}

// ---- colour operations (non-separable modes) ----
inline float Min(float x, float y) { return x < y ? x : y; }
inline float Max(float x, float y) { return x > y ? x : y; }
inline float Lum(float r, float g, float b) { return Add(Add(Mul(r, 0.3f), Mul(g, 0.59f)), Mul(b, 0.11f)); }
inline float Sat(float r, float g, float b) { return Sub(Max(r, Max(g, b)), Min(r, Min(g, b))); }

struct Rgb {
    float c[3];
};
inline Rgb ClipColor(Rgb v) {
    const float l = Lum(v.c[0], v.c[1], v.c[2]);
    const float n = Min(v.c[0], Min(v.c[1], v.c[2]));
    const float x = Max(v.c[0], Max(v.c[1], v.c[2]));
    if (n < 0.0f)
        for (float& c : v.c) c = Add(l, Div(Mul(l, Sub(c, l)), Sub(l, n)));
    if (x > 1.0f)
        for (float& c : v.c) c = Add(l, Div(Mul(Sub(1.0f, l), Sub(c, l)), Sub(x, l)));
    return v;
}
inline Rgb SetLum(Rgb v, float l) {
    const float d = Sub(l, Lum(v.c[0], v.c[1], v.c[2]));
    for (float& c : v.c) c = Add(c, d);
    return ClipColor(v);
}
// Channel indices: minimum and maximum by "later channel wins ties", found by scanning.
inline Rgb SetSat(Rgb v, float s) {
    int lo = 2, hi = 2;
    // MinRef(g, b) then MinRef(r, that): a channel replaces the later pick only if strictly smaller.
    if (v.c[1] < v.c[lo]) lo = 1;
    if (v.c[0] < v.c[lo]) lo = 0;
    if (v.c[1] > v.c[hi]) hi = 1;
    if (v.c[0] > v.c[hi]) hi = 0;
    if (!(v.c[hi] > v.c[lo])) return Rgb{{0.0f, 0.0f, 0.0f}};
    const int mid = 3 - lo - hi;
    Rgb out;
    out.c[mid] = Div(Mul(Sub(v.c[mid], v.c[lo]), s), Sub(v.c[hi], v.c[lo]));
    out.c[hi] = s;
    out.c[lo] = 0.0f;
    return out;
}
inline uint8_t ExitByte(float c) {
    const float v = Mul(c, 255.0f);
    if (std::isnan(v)) return 0;
    const double rounded = std::nearbyint(double(v));    // default mode: halves to even
    if (rounded < 0.0 || rounded > 255.0) std::abort();  // the modes never leave 0..255
    return uint8_t(rounded);
}
inline Rgb ToRgb(Color32 c) { return Rgb{{ByteToFloat(c.r), ByteToFloat(c.g), ByteToFloat(c.b)}}; }
inline Color32 ToBlend(Rgb v) { return Color32{ExitByte(v.c[0]), ExitByte(v.c[1]), ExitByte(v.c[2]), 0}; }

inline Color32 HueBlend(Color32 p, Color32 i) {
    const Rgb cb = ToRgb(p);
    return ToBlend(SetLum(SetSat(ToRgb(i), Sat(cb.c[0], cb.c[1], cb.c[2])), Lum(cb.c[0], cb.c[1], cb.c[2])));
}
inline Color32 SaturationBlend(Color32 p, Color32 i) {
    const Rgb cb = ToRgb(p), cs = ToRgb(i);
    return ToBlend(SetLum(SetSat(cb, Sat(cs.c[0], cs.c[1], cs.c[2])), Lum(cb.c[0], cb.c[1], cb.c[2])));
}
inline Color32 ColorBlendBlend(Color32 p, Color32 i) {
    const Rgb cb = ToRgb(p);
    return ToBlend(SetLum(ToRgb(i), Lum(cb.c[0], cb.c[1], cb.c[2])));
}
inline Color32 LuminosityBlend(Color32 p, Color32 i) {
    const Rgb cs = ToRgb(i);
    return ToBlend(SetLum(ToRgb(p), Lum(cs.c[0], cs.c[1], cs.c[2])));
}

// ---- the modes ----
using ModeEntry = test_support::BlendEntry;
using BlendColorRule = Color32 (*)(Color32 prev, Color32 in);  // r, g, b only

template <int (*rule)(int, int)>
Color32 PerChannel(Color32 p, Color32 i) {
    return Color32{uint8_t(rule(p.r, i.r)), uint8_t(rule(p.g, i.g)), uint8_t(rule(p.b, i.b)), 0};
}
inline int DarkenRule(int p, int i) { return p < i ? p : i; }
inline int LightenRule(int p, int i) { return p > i ? p : i; }
inline int MultiplyRule(int p, int i) { return RoundedProductOver255(p, i); }
inline int OverlayRule(int p, int i) { return HardLight(i, p); }
inline int SoftLightRule(int p, int i) { return SoftLight(uint8_t(p), uint8_t(i)); }
inline int DifferenceRule(int p, int i) { return std::abs(p - i); }
inline int AdditionRule(int p, int i) { return p + i < 255 ? p + i : 255; }
inline int SubtractRule(int p, int i) { return p > i ? p - i : 0; }

struct Mode {
    std::string name;
    ModeEntry entry;
    BlendColorRule blendColor;  // null for Normal, which has no frame
    bool wholeColor = false;    // a rule on the whole colours rather than per channel
};

inline int ScreenRule(int p, int i) { return Screen(p, i); }
inline int HardLightRule(int p, int i) { return HardLight(p, i); }
inline int ColorDodgeRule(int p, int i) { return Dodge(p, i); }
inline int ColorBurnRule(int p, int i) { return Burn(p, i); }
inline int ExclusionRule(int p, int i) { return Exclusion(p, i); }

// The eighteen framed modes of the table, each with its reference blend colour (NameRule per
// channel, or NameBlend on the whole colour).
inline std::vector<Mode> FramedModes() {
    const auto& pb = host::SharedLibrary().PixelBlends;
#define KORRO_REFERENCE_MODE_Normal(name)
#define KORRO_REFERENCE_MODE_Separable(name) {#name, pb.name, PerChannel<name##Rule>, false},
#define KORRO_REFERENCE_MODE_WholeColor(name) {#name, pb.name, name##Blend, true},
#define KORRO_BLEND_MODE(number, name, kind, ...) KORRO_REFERENCE_MODE_##kind(name)
    return {
#include "korro/BlendModeTable.def"
    };
#undef KORRO_BLEND_MODE
#undef KORRO_REFERENCE_MODE_Normal
#undef KORRO_REFERENCE_MODE_Separable
#undef KORRO_REFERENCE_MODE_WholeColor
}

inline ModeEntry ModeNamed(const std::string& name) {
    for (const Mode& mode : FramedModes())
        if (mode.name == name) return mode.entry;
    std::abort();
}

// The whole frame: clear short-cut, blend colour with the incoming alpha, source-over.
inline Color32 Framed(const Mode& mode, Color32 p, Color32 i) {
    if (p.r == 0 && p.g == 0 && p.b == 0 && p.a == 0) return i;
    Color32 blend = mode.blendColor(p, i);
    blend.a = i.a;
    return Normal(p, blend);
}

// ---- deterministic inputs ----
// Pixels whose channels repeat and hit the ends of the range, to reach ties and clipping.
inline std::vector<Color32> EdgePixels(uint8_t alpha) {
    static const uint8_t kLevels[] = {0, 1, 29, 100, 127, 128, 200, 254, 255};
    std::vector<Color32> pixels;
    for (uint8_t r : kLevels)
        for (uint8_t g : kLevels)
            for (uint8_t b : kLevels) pixels.push_back(Color32{r, g, b, alpha});
    return pixels;
}

}  // namespace blends_reference
