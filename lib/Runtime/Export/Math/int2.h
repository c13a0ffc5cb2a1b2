/*
 * Plain pair of signed 32-bit integers, eight bytes without padding.
 */
#pragma once
#include <cstdint>

namespace korro {

struct int2 {
    int32_t x, y;
};
static_assert(sizeof(int2) == 8);

}  // namespace korro
