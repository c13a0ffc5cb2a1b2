#pragma once
// Floating-point colour operations of the non-separable modes. Single precision, each
// operation rounded on its own, three-term sums left to right. Comparisons are plain, so a
// NaN operand makes them false; Min, Max, MinRef and MaxRef then give their second operand.

namespace korro::PixelBlends::Inline {

inline float Min(float x, float y) { return x < y ? x : y; }
inline float Max(float x, float y) { return x > y ? x : y; }

inline float& MinRef(float& a, float& b) { return a < b ? a : b; }
inline float& MaxRef(float& a, float& b) { return a > b ? a : b; }

// The one of r, g, b that is neither minChannel nor maxChannel, which must be two
// different channels among them.
inline float& MidRef(float& r, float& g, float& b, const float& minChannel, const float& maxChannel) {
    if (&r != &minChannel && &r != &maxChannel) return r;
    if (&g != &minChannel && &g != &maxChannel) return g;
    return b;
}

inline float GetLuminosity(float r, float g, float b) {
    const float wr = r * 0.3f;
    const float wg = g * 0.59f;
    const float wb = b * 0.11f;
    const float sum = wr + wg;
    return sum + wb;
}

inline float GetSaturation(float r, float g, float b) { return Max(r, Max(g, b)) - Min(r, Min(g, b)); }

// L, n and x come from the incoming colour once; the second step reuses them. The divisors
// are unguarded: a gray whose computed luminosity equals its value gives 0 ÷ 0.
inline void ClipColor(float& r, float& g, float& b) {
    const float l = GetLuminosity(r, g, b);
    const float n = Min(r, Min(g, b));
    const float x = Max(r, Max(g, b));
    if (n < 0.0f) {
        const float span = l - n;
        r = l + (l * (r - l)) / span;
        g = l + (l * (g - l)) / span;
        b = l + (l * (b - l)) / span;
    }
    if (x > 1.0f) {
        const float headroom = 1.0f - l;
        const float span = x - l;
        r = l + (headroom * (r - l)) / span;
        g = l + (headroom * (g - l)) / span;
        b = l + (headroom * (b - l)) / span;
    }
}

inline void SetLuminosity(float& r, float& g, float& b, float l) {
    const float d = l - GetLuminosity(r, g, b);
    r = r + d;
    g = g + d;
    b = b + d;
    ClipColor(r, g, b);
}

// Ties: the later channel in r, g, b order is the minimum (maximum) channel.
inline void SetSaturation(float& r, float& g, float& b, float s) {
    float& minChannel = MinRef(r, MinRef(g, b));
    float& maxChannel = MaxRef(r, MaxRef(g, b));
    if (maxChannel > minChannel) {
        float& midChannel = MidRef(r, g, b, minChannel, maxChannel);
        const float minValue = minChannel;
        const float midValue = midChannel;
        const float maxValue = maxChannel;
        midChannel = ((midValue - minValue) * s) / (maxValue - minValue);
        maxChannel = s;
        minChannel = 0.0f;
    } else {
        r = 0.0f;
        g = 0.0f;
        b = 0.0f;
    }
}

}  // namespace korro::PixelBlends::Inline
