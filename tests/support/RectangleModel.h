#pragma once
// The rectangle contract written from the documented edge table, independently of the
// library: the edges of a rectangle of either sign in wrapped 32-bit arithmetic, and the
// union step FitRectInsideRect takes (GetCombinedRect folds it over an array). Shared by the
// conformance tests and the entries fuzzer, so both check the library against one model.
#include <algorithm>
#include <cstdint>

#include "Runtime/Export/Math/RectInt.h"

namespace rectangle_model {

using korro::RectInt;

// The low 32 bits, as the library's wrapping arithmetic keeps them.
inline int32_t Wrap(int64_t value) { return int32_t(uint32_t(uint64_t(value))); }

inline int32_t XMin(const RectInt& r) { return std::min(r.x, Wrap(int64_t(r.x) + r.width)); }
inline int32_t YMin(const RectInt& r) { return std::min(r.y, Wrap(int64_t(r.y) + r.height)); }
inline int32_t XMax(const RectInt& r) { return std::max(r.x, Wrap(int64_t(r.x) + r.width)); }
inline int32_t YMax(const RectInt& r) { return std::max(r.y, Wrap(int64_t(r.y) + r.height)); }

// Setting a minimum edge keeps the far edge where it was; setting a maximum moves only it.
inline void SetXMin(RectInt& r, int32_t v) {
    const int32_t far = XMax(r);
    r.x = v;
    r.width = Wrap(int64_t(far) - v);
}
inline void SetYMin(RectInt& r, int32_t v) {
    const int32_t far = YMax(r);
    r.y = v;
    r.height = Wrap(int64_t(far) - v);
}
inline void SetXMax(RectInt& r, int32_t v) { r.width = Wrap(int64_t(v) - r.x); }
inline void SetYMax(RectInt& r, int32_t v) { r.height = Wrap(int64_t(v) - r.y); }

// base grows to take in fit, edge by edge in this order.
inline void Fit(RectInt& base, const RectInt& fit) {
    if (XMin(base) > XMin(fit)) SetXMin(base, XMin(fit));
    if (YMin(base) > YMin(fit)) SetYMin(base, YMin(fit));
    if (XMax(base) < XMax(fit)) SetXMax(base, XMax(fit));
    if (YMax(base) < YMax(fit)) SetYMax(base, YMax(fit));
}

}  // namespace rectangle_model
