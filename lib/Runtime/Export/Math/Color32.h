#pragma once
#include <cstdint>

namespace korro {

// One pixel: straight (not premultiplied) alpha, byte v stands for v / 255.
struct Color32 {
    uint8_t r, g, b, a;
};
static_assert(sizeof(Color32) == 4 && alignof(Color32) == 1);

inline bool operator==(Color32 x, Color32 y) {
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

}  // namespace korro
