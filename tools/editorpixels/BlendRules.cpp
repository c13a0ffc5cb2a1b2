/*
 * Composites one source pixel onto one backdrop pixel, in colour or in grey, and keeps no state
 * between calls. Blend makes a plain Normal result, gets the mode's colour per channel from
 * SeparableColour or whole from HslColour, runs Normal again with that colour, and has Merge move
 * from the first result towards the second as the backdrop gains alpha. BlendGrey takes the same
 * path on one channel.
 */
#include "editorpixels/BlendRules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace editorpixels {

namespace {

int Screen(int b, int s) { return b + s - Mul8(b, s); }
// The second argument stays within 0..255 on both sides of the split: s = 127 multiplies by 254, s
// = 128 screens with 1.
int HardLight(int b, int s) { return s < 128 ? Mul8(b, 2 * s) : Screen(b, 2 * s - 255); }

int ColorDodge(int b, int s) {
    if (b == 0) return 0;
    const int inverse = 255 - s;
    // Also catches s = 255, where inverse is 0, so the divisor that reaches Div8 is at least 1.
    return b >= inverse ? 255 : Div8(b, inverse);
}

int ColorBurn(int b, int s) {
    if (b == 255) return 255;
    const int inverse = 255 - b;
    return inverse >= s ? 0 : 255 - Div8(inverse, s);
}

// Double precision; the final conversion truncates, so the + 0.5 rounds half up.
int SoftLight(int b, int s) {
    const double x = b / 255.0, y = s / 255.0;
    const double d = x <= 0.25 ? ((16 * x - 12) * x + 4) * x : std::sqrt(x);
    const double r = y <= 0.5 ? x - (1 - 2 * y) * x * (1 - x) : x + (2 * y - 1) * (d - x);
    return int(unsigned(r * 255 + 0.5));
}

int Divide(int b, int s) {
    // Tested first so that 0 over 0 gives 0; a brighter b over s = 0 meets b >= s and returns
    // before the division.
    if (b == 0) return 0;
    return b >= s ? 255 : Div8(b, s);
}

}  // namespace

Rgba Normal(Rgba b, Rgba s, int opacity) {
    if (b.a == 0) return Rgba{s.r, s.g, s.b, uint8_t(Mul8(s.a, opacity))};
    if (s.a == 0) return b;
    const int sa = Mul8(s.a, opacity);
    // b.a is above 0 here, so ra is too and can divide. For an opaque backdrop of 100, a source of
    // 50 and sa = 128, ra is 255 and -6400 / 255 gives -25, hence 75.
    const int ra = sa + b.a - Mul8(b.a, sa);
    // C's division truncates toward zero, also for a negative numerator.
    auto mix = [&](int bc, int sc) { return uint8_t(bc + (sc - bc) * sa / ra); };
    return Rgba{mix(b.r, s.r), mix(b.g, s.g), mix(b.b, s.b), uint8_t(ra)};
}

Rgba Merge(Rgba b, Rgba s, int weight) {
    auto mix = [&](int bc, int sc) {
        // A pixel with alpha 0 has no visible colour, so the other one's is taken unweighted
        // instead of being tinted by it.
        if (b.a == 0) return uint8_t(sc);
        if (s.a == 0) return uint8_t(bc);
        return uint8_t(bc + Mul8(sc - bc, weight));
    };
    const int ra = b.a + Mul8(s.a - b.a, weight);
    if (ra == 0) return Rgba{0, 0, 0, 0};
    return Rgba{mix(b.r, s.r), mix(b.g, s.g), mix(b.b, s.b), uint8_t(ra)};
}

int SeparableColour(int mode, int b, int s) {
    switch (mode) {
        case 1: return Mul8(b, s);
        case 2: return Screen(b, s);
        case 3: return HardLight(s, b);  // Overlay: Hard Light with the roles swapped
        case 4: return std::min(b, s);
        case 5: return std::max(b, s);
        case 6: return ColorDodge(b, s);
        case 7: return ColorBurn(b, s);
        case 8: return HardLight(b, s);
        case 9: return SoftLight(b, s);
        case 10: return std::abs(b - s);
        case 11: return b + s - 2 * Mul8(b, s);
        case 16: return std::min(b + s, 255);
        case 17: return std::max(b - s, 0);
        case 18: return Divide(b, s);
        default: return s;
    }
}

Rgba BlendColour(int mode, Rgba b, Rgba s, SaturationRule rule) {
    if (IsHslMode(mode)) return HslColour(mode, b, s, rule);
    return Rgba{uint8_t(SeparableColour(mode, b.r, s.r)), uint8_t(SeparableColour(mode, b.g, s.g)),
                uint8_t(SeparableColour(mode, b.b, s.b)), s.a};
}

Rgba Blend(int mode, Rgba b, Rgba s, int opacity, SaturationRule rule) {
    if (!IsBlendMode(mode) || b.a == 0) return Normal(b, s, opacity);
    const Rgba plain = Normal(b, s, opacity);
    Rgba blended = BlendColour(mode, b, s, rule);
    // The source's alpha goes back in so that plain and baseline end with equal alpha and the
    // merges below change colour only.
    blended.a = s.a;
    const Rgba baseline = Normal(b, blended, opacity);
    // An opaque backdrop gives weight 255 and so baseline itself. With b.a = 128 and an opaque
    // source at full opacity, this merge goes half way and the next half of the rest, about three
    // quarters in total.
    const Rgba weighted = Merge(plain, baseline, b.a);
    return Merge(weighted, baseline, Mul8(b.a, Mul8(s.a, opacity)));
}

Grey NormalGrey(Grey b, Grey s, int opacity) {
    if (b.a == 0) return Grey{s.v, uint8_t(Mul8(s.a, opacity))};
    if (s.a == 0) return b;
    const int sa = Mul8(s.a, opacity);
    const int ra = sa + b.a - Mul8(b.a, sa);
    return Grey{uint8_t(b.v + (s.v - b.v) * sa / ra), uint8_t(ra)};
}

namespace {

Grey MergeGrey(Grey b, Grey s, int weight) {
    const int ra = b.a + Mul8(s.a - b.a, weight);
    if (ra == 0) return Grey{0, 0};
    const int v = b.a == 0 ? s.v : s.a == 0 ? b.v : b.v + Mul8(s.v - b.v, weight);
    return Grey{uint8_t(v), uint8_t(ra)};
}

}  // namespace

Grey BlendGrey(int mode, Grey b, Grey s, int opacity) {
    if (!IsBlendMode(mode) || IsHslMode(mode) || b.a == 0) return NormalGrey(b, s, opacity);
    const Grey plain = NormalGrey(b, s, opacity);
    // Mode 16 takes the formula of mode 11 here: 200 and 100 give about 144, where the colour path
    // gives 255.
    const Grey blended{uint8_t(SeparableColour(mode == 16 ? 11 : mode, b.v, s.v)), s.a};
    const Grey baseline = NormalGrey(b, blended, opacity);
    const Grey weighted = MergeGrey(plain, baseline, b.a);
    return MergeGrey(weighted, baseline, Mul8(b.a, Mul8(s.a, opacity)));
}

}  // namespace editorpixels
