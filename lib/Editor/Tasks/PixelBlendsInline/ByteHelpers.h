#pragma once
// Fixed-point arithmetic on channel bytes, widened to 32-bit integers.
#include <cstdint>

namespace korro::PixelBlends::Inline {

// valA × valB / 255 rounded to nearest without a division; the exact quotient is never
// halfway, so there is no tie to break.
inline uint8_t MultiplyUnsignedByte(uint8_t valA, uint8_t valB) {
    const uint32_t t = uint32_t(valA) * uint32_t(valB) + 128u;
    return uint8_t((t + (t >> 8)) >> 8);
}

inline uint8_t ScreenUnsignedByte(uint8_t valA, uint8_t valB) {
    return uint8_t(uint32_t(valA) + uint32_t(valB) - uint32_t(MultiplyUnsignedByte(valA, valB)));
}

// Low 8 bits of (valA × 255) / valB. A zero divisor would kill the host process, so it gives
// the limit instead: 255 for a positive valA, 0 for 0/0.
inline uint8_t DivideUnsignedByte(uint8_t valA, uint8_t valB) {
    if (valB == 0) return valA > 0 ? 255 : 0;
    return uint8_t((uint32_t(valA) * 255u) / uint32_t(valB));
}

}  // namespace korro::PixelBlends::Inline
