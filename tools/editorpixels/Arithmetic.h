#pragma once
// The editor's 8-bit integer helpers. Signed 32-bit ints with arithmetic shifts: for a
// negative first factor the shifts floor, so MUL8 is not symmetric around zero, and the
// blends rely on that.
#include <cstdint>

namespace editorpixels {

// a·b/255 rounded to nearest for a, b >= 0; exact at b = 0 and b = 255. `a` may be -255..255.
constexpr int Mul8(int a, int b) {
    const int t = a * b + 128;
    return ((t >> 8) + t) >> 8;
}

// 255·a/b rounded half up; 0 <= a <= 255, 0 < b <= 255.
constexpr int Div8(int a, int b) { return (a * 255 + b / 2) / b; }

}  // namespace editorpixels
