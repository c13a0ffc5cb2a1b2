#pragma once
// Straight-alpha source-over in single precision with byte alpha.
#include <cstdint>

#include "Runtime/Export/Math/Color32.h"

namespace korro::PixelBlends::Inline {

// Truncates a colour result of source-over. Values reach up to 509 when truncating the
// alpha dropped a fraction; those are stored as 255 rather than wrapped.
inline uint8_t SaturatedChannelByte(float v) { return v >= 255.0f ? uint8_t(255) : uint8_t(int32_t(v)); }

// Reads both inputs before writing, so outColor may alias either of them.
inline void Normal(const Color32& prevOutColor, const Color32& inColor, Color32& outColor) {
    const Color32 p = prevOutColor;
    const Color32 i = inColor;
    const float ia = float(i.a) / 255.0f;
    const float k = 1.0f - ia;
    const float kPrevAlpha = k * float(p.a);
    const float af = kPrevAlpha + float(i.a);
    const uint32_t alpha = uint32_t(int32_t(af));  // af never exceeds 255
    const float s = alpha != 0 ? 255.0f / float(alpha) : 1.0f;
    const float w = kPrevAlpha / 255.0f;
    const auto channel = [&](uint8_t in, uint8_t prev) {
        const float mix = ia * float(in) + w * float(prev);
        return SaturatedChannelByte(mix * s);
    };
    const uint8_t r = channel(i.r, p.r);
    const uint8_t g = channel(i.g, p.g);
    const uint8_t b = channel(i.b, p.b);
    outColor = Color32{r, g, b, uint8_t(alpha)};
}

}  // namespace korro::PixelBlends::Inline
