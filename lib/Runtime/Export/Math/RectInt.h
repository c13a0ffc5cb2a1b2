#pragma once
#include <cstdint>

#include "korro/Records.h"  // RectInt

namespace korro {

inline bool operator==(RectInt a, RectInt b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }

// Sums that wrap instead of overflowing into undefined behaviour.
inline int32_t WrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t WrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t WrapMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// Edge properties. With a negative size the near edge is x + width, so the getters take the
// smaller (or larger) of the two ends.
inline int32_t xMin(const RectInt& rect) {
    int32_t end = WrapAdd(rect.x, rect.width);
    return rect.x < end ? rect.x : end;
}
inline int32_t yMin(const RectInt& rect) {
    int32_t end = WrapAdd(rect.y, rect.height);
    return rect.y < end ? rect.y : end;
}
inline int32_t xMax(const RectInt& rect) {
    int32_t end = WrapAdd(rect.x, rect.width);
    return rect.x > end ? rect.x : end;
}
inline int32_t yMax(const RectInt& rect) {
    int32_t end = WrapAdd(rect.y, rect.height);
    return rect.y > end ? rect.y : end;
}

// Moving the low edge keeps the far edge (taken before x changes) where it was.
inline void set_xMin(RectInt& rect, int32_t value) {
    int32_t farEdge = xMax(rect);
    rect.x = value;
    rect.width = WrapSub(farEdge, value);
}
inline void set_yMin(RectInt& rect, int32_t value) {
    int32_t farEdge = yMax(rect);
    rect.y = value;
    rect.height = WrapSub(farEdge, value);
}
// Moving the high edge measures from x itself, not from xMin.
inline void set_xMax(RectInt& rect, int32_t value) { rect.width = WrapSub(value, rect.x); }
inline void set_yMax(RectInt& rect, int32_t value) { rect.height = WrapSub(value, rect.y); }

}  // namespace korro
