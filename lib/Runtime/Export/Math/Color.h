#pragma once
#include "Runtime/Export/Math/Color32.h"

namespace korro {

struct Color {
    float r, g, b, a;
};

// A true division by 255 per channel, never a multiplication by a reciprocal.
inline Color ToColor(Color32 c) {
    return Color{float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f, float(c.a) / 255.0f};
}

// Equality of colours as the host defines it: squared distance below the square of 1e-5,
// summed ((r² + g²) + b²) + a².
inline bool ColorsEqual(Color x, Color y) {
    float dr = x.r - y.r, dg = x.g - y.g, db = x.b - y.b, da = x.a - y.a;
    float sum = dr * dr + dg * dg;
    sum = sum + db * db;
    sum = sum + da * da;
    return sum < 9.9999994e-11f;
}

}  // namespace korro
