#pragma once
// The whole-colour rules of Hue, Saturation, ColorBlend and Luminosity: both colours as
// floats (byte ÷ 255), hue, saturation and luminosity exchanged, and back to bytes.
#include <cstdint>

#include "Editor/Tasks/PixelBlendsInline/ColorOperations.h"
#include "Runtime/Export/Math/Color32.h"

namespace korro::PixelBlends::Inline {

struct WorkingColor {
    float r, g, b;
};

inline WorkingColor ToWorkingColor(const Color32& c) {
    return WorkingColor{float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f};
}

// c × 255 rounded to nearest, halves to even; NaN gives 0. Independent of the rounding mode
// and of libm: the integer part by truncation, then the exact fraction decides.
inline uint8_t RoundedChannelByte(float c) {
    const float v = c * 255.0f;
    if (v != v) return 0;
    int32_t t = int32_t(v);               // in range: every mode result lies in 0..255
    const float fraction = v - float(t);  // exact below 2^23
    if (fraction > 0.5f || (fraction == 0.5f && (t & 1) != 0)) ++t;
    else if (fraction < -0.5f || (fraction == -0.5f && (t & 1) != 0)) --t;
    return uint8_t(t);
}

inline Color32 ToBlendColor(const WorkingColor& c) {
    return Color32{RoundedChannelByte(c.r), RoundedChannelByte(c.g), RoundedChannelByte(c.b), 0};
}

// s and l are taken from the unchanged colours before the working colour is touched.
struct HueRule {
    static Color32 Apply(const Color32& prev, const Color32& in) {
        const WorkingColor cb = ToWorkingColor(prev);
        WorkingColor w = ToWorkingColor(in);
        const float s = GetSaturation(cb.r, cb.g, cb.b);
        const float l = GetLuminosity(cb.r, cb.g, cb.b);
        SetSaturation(w.r, w.g, w.b, s);
        SetLuminosity(w.r, w.g, w.b, l);
        return ToBlendColor(w);
    }
};

struct SaturationRule {
    static Color32 Apply(const Color32& prev, const Color32& in) {
        const WorkingColor cb = ToWorkingColor(prev);
        const WorkingColor cs = ToWorkingColor(in);
        WorkingColor w = cb;
        const float s = GetSaturation(cs.r, cs.g, cs.b);
        const float l = GetLuminosity(cb.r, cb.g, cb.b);
        SetSaturation(w.r, w.g, w.b, s);
        SetLuminosity(w.r, w.g, w.b, l);
        return ToBlendColor(w);
    }
};

struct ColorBlendRule {
    static Color32 Apply(const Color32& prev, const Color32& in) {
        const WorkingColor cb = ToWorkingColor(prev);
        WorkingColor w = ToWorkingColor(in);
        SetLuminosity(w.r, w.g, w.b, GetLuminosity(cb.r, cb.g, cb.b));
        return ToBlendColor(w);
    }
};

struct LuminosityRule {
    static Color32 Apply(const Color32& prev, const Color32& in) {
        const WorkingColor cs = ToWorkingColor(in);
        WorkingColor w = ToWorkingColor(prev);
        SetLuminosity(w.r, w.g, w.b, GetLuminosity(cs.r, cs.g, cs.b));
        return ToBlendColor(w);
    }
};

}  // namespace korro::PixelBlends::Inline
