#pragma once
// Pieces every pixel test needs: deterministic random pixels, a blend through one of the
// library's entries, and printing a pixel in assertion messages.
#include <cstdint>
#include <ostream>

#include "Runtime/Export/Math/Color32.h"

namespace test_support {

using korro::Color32;

// Deterministic inputs (splitmix64).
struct Random {
    uint64_t state;
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    Color32 Pixel() {
        const uint64_t v = Next();
        return Color32{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    }
};

// The signature shared by every blend entry: previous colour, incoming colour, result.
using BlendEntry = void (*)(Color32*, Color32*, Color32*);

// A blend through the library's own entry.
inline Color32 Blend(BlendEntry entry, Color32 prevOutColor, Color32 inColor) {
    Color32 outColor{};
    entry(&prevOutColor, &inColor, &outColor);
    return outColor;
}

}  // namespace test_support

namespace korro {
inline std::ostream& operator<<(std::ostream& os, const Color32& c) {
    return os << '(' << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ')';
}
}  // namespace korro
