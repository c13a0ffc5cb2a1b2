#pragma once
// The channel rules of the separable modes: one byte from the previous and the incoming
// channel. All integer except SoftLightChannel, which is single precision.
#include <cstdint>

#include "Editor/Tasks/PixelBlendsInline/ByteHelpers.h"

namespace korro::PixelBlends::Inline {

// valB decides (the source in hard light).
inline uint8_t HardLightChannel(uint8_t valA, uint8_t valB) {
    if (valB < 128) return MultiplyUnsignedByte(valA, uint8_t(2 * valB));
    return ScreenUnsignedByte(valA, uint8_t(2 * valB - 255));
}

// inA is the backdrop, inB the source. Each step rounded on its own, in this order.
inline uint8_t SoftLightChannel(uint8_t inA, uint8_t inB) {
    const float a = float(inA) / 255.0f;
    const float b = float(inB) / 255.0f;
    float r;
    if (b <= 0.5f) {
        float u = 1.0f - (b + b);
        u = a * u;
        const float v = 1.0f - a;
        r = a - v * u;
    } else {
        float d;
        if (a <= 0.25f) {
            d = a * 16.0f;
            d = d - 12.0f;
            d = d * a;
            d = d + 4.0f;
            d = d * a;
        } else {
            d = __builtin_sqrtf(a);  // sqrtss: correctly rounded, no library call
        }
        const float t = (b + b) - 1.0f;
        r = a + t * (d - a);
    }
    return uint8_t(int32_t(r * 255.0f + 0.5f));  // rounds half up
}

inline uint8_t DodgeChannel(uint8_t prevVal, uint8_t inVal) {
    if (prevVal == 0) return 0;
    if (prevVal >= 255 - inVal) return 255;
    return DivideUnsignedByte(prevVal, uint8_t(255 - inVal));
}

inline uint8_t BurnChannel(uint8_t prevVal, uint8_t inVal) {
    if (prevVal == 255) return 255;
    if (255 - prevVal >= inVal) return 0;
    return uint8_t(255 - DivideUnsignedByte(uint8_t(255 - prevVal), inVal));
}

inline uint8_t DifferenceChannel(uint8_t valA, uint8_t valB) {
    const int32_t d = int32_t(valA) - int32_t(valB);
    return uint8_t(d < 0 ? -d : d);
}

inline uint8_t ExclusionChannel(uint8_t valA, uint8_t valB) {
    return uint8_t(int32_t(valA) + int32_t(valB) - 2 * int32_t(MultiplyUnsignedByte(valA, valB)));
}

// valA is the previous channel, valB the incoming one.
inline uint8_t DivideChannel(uint8_t valA, uint8_t valB) {
    if (valA == 0) return 0;
    if (valA >= valB) return 255;
    return DivideUnsignedByte(valA, valB);
}

}  // namespace korro::PixelBlends::Inline
