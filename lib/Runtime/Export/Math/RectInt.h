#pragma once
#include <cstdint>

namespace korro {

// x, y, width, height in signed 32-bit; all edge arithmetic wraps around (two's complement).
struct RectInt {
    int32_t x, y, width, height;
};
static_assert(sizeof(RectInt) == 16);

// Sums that wrap instead of overflowing into undefined behaviour.
inline int32_t WrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t WrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t WrapMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

}  // namespace korro
