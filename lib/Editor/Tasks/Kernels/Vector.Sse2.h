#pragma once
// The vector vocabulary on SSE2, the x86-64 baseline: four pixels per vector, one pixel per
// 32-bit lane. What SSE2 lacks (32-bit min/max, abs, blend) is built from masks.
#include <immintrin.h>

#define KORRO_VECTOR_INLINE inline __attribute__((always_inline))

namespace korro::Kernels::Sse2 {

inline constexpr int kLanes = 4;

struct F32 {
    __m128 v;
};
struct I32 {
    __m128i v;
};
struct Mask {
    __m128i v;
};  // all ones in a lane that is true

KORRO_VECTOR_INLINE I32 LoadPixels(const void* p) { return {_mm_loadu_si128(static_cast<const __m128i*>(p))}; }
KORRO_VECTOR_INLINE void StorePixels(void* p, I32 x) { _mm_storeu_si128(static_cast<__m128i*>(p), x.v); }

KORRO_VECTOR_INLINE F32 LoadFloats(const float* p) { return {_mm_loadu_ps(p)}; }
KORRO_VECTOR_INLINE void StoreFloats(float* p, F32 x) { _mm_storeu_ps(p, x.v); }

KORRO_VECTOR_INLINE I32 Splat(int x) { return {_mm_set1_epi32(x)}; }
KORRO_VECTOR_INLINE F32 Splat(float x) { return {_mm_set1_ps(x)}; }

KORRO_VECTOR_INLINE F32 ToFloat(I32 x) { return {_mm_cvtepi32_ps(x.v)}; }
// Toward zero; NaN and values outside int32 give INT32_MIN, as the scalar conversion does.
KORRO_VECTOR_INLINE I32 TruncToInt(F32 x) { return {_mm_cvttps_epi32(x.v)}; }

// The same bits seen as the other type.
KORRO_VECTOR_INLINE F32 AsFloat(I32 x) { return {_mm_castsi128_ps(x.v)}; }
KORRO_VECTOR_INLINE I32 AsInt(F32 x) { return {_mm_castps_si128(x.v)}; }

KORRO_VECTOR_INLINE F32 operator+(F32 a, F32 b) { return {_mm_add_ps(a.v, b.v)}; }
KORRO_VECTOR_INLINE F32 operator-(F32 a, F32 b) { return {_mm_sub_ps(a.v, b.v)}; }
KORRO_VECTOR_INLINE F32 operator*(F32 a, F32 b) { return {_mm_mul_ps(a.v, b.v)}; }
KORRO_VECTOR_INLINE F32 operator/(F32 a, F32 b) { return {_mm_div_ps(a.v, b.v)}; }
KORRO_VECTOR_INLINE F32 Sqrt(F32 a) { return {_mm_sqrt_ps(a.v)}; }

// Toward zero, kept as a float; exact for |x| < 2^31, which holds where the kernels use it.
KORRO_VECTOR_INLINE F32 Truncate(F32 x) { return {_mm_cvtepi32_ps(_mm_cvttps_epi32(x.v))}; }
// With a NaN operand the second one is the result, as the processor gives it.
KORRO_VECTOR_INLINE F32 Min(F32 a, F32 b) { return {_mm_min_ps(a.v, b.v)}; }
KORRO_VECTOR_INLINE F32 Max(F32 a, F32 b) { return {_mm_max_ps(a.v, b.v)}; }
// The same for operands that are not NaN, one of them with its sign bit clear (SSE2 has no
// 32-bit integer minimum to do it on the bits).
KORRO_VECTOR_INLINE F32 MinOfOrdered(F32 a, F32 b) { return Min(a, b); }
KORRO_VECTOR_INLINE F32 MaxOfOrdered(F32 a, F32 b) { return Max(a, b); }

// The four bytes of each pixel, each into the low byte of its own lane.
KORRO_VECTOR_INLINE void UnpackBytes(I32 pixels, I32& r, I32& g, I32& b, I32& a) {
    const __m128i byte = _mm_set1_epi32(0xFF);
    r = {_mm_and_si128(pixels.v, byte)};
    g = {_mm_and_si128(_mm_srli_epi32(pixels.v, 8), byte)};
    b = {_mm_and_si128(_mm_srli_epi32(pixels.v, 16), byte)};
    a = {_mm_srli_epi32(pixels.v, 24)};
}
// Lanes holding 0..255 (larger values up to 32767 saturate to 255) back into pixels.
KORRO_VECTOR_INLINE I32 PackBytes(I32 r, I32 g, I32 b, I32 a) {
    const __m128i rb = _mm_packs_epi32(r.v, b.v);  // r0-3 b0-3 as 16-bit
    const __m128i ga = _mm_packs_epi32(g.v, a.v);
    const __m128i planar = _mm_packus_epi16(rb, ga);                             // r0-3 b0-3 g0-3 a0-3
    const __m128i rgLow = _mm_unpacklo_epi8(planar, _mm_srli_si128(planar, 8));  // r0 g0 r1 g1 .. r3 g3 b0 a0 ..
    const __m128i baLow = _mm_srli_si128(rgLow, 8);
    return {_mm_unpacklo_epi16(rgLow, baLow)};
}

KORRO_VECTOR_INLINE I32 operator+(I32 a, I32 b) { return {_mm_add_epi32(a.v, b.v)}; }
KORRO_VECTOR_INLINE I32 operator-(I32 a, I32 b) { return {_mm_sub_epi32(a.v, b.v)}; }
KORRO_VECTOR_INLINE I32 operator&(I32 a, I32 b) { return {_mm_and_si128(a.v, b.v)}; }
KORRO_VECTOR_INLINE I32 operator|(I32 a, I32 b) { return {_mm_or_si128(a.v, b.v)}; }
template <int n>
KORRO_VECTOR_INLINE I32 ShiftLeft(I32 a) {
    return {_mm_slli_epi32(a.v, n)};
}
template <int n>
KORRO_VECTOR_INLINE I32 ShiftRight(I32 a) {
    return {_mm_srli_epi32(a.v, n)};
}
// Lanes holding 0..32767 each: their product, exact.
KORRO_VECTOR_INLINE I32 MultiplySmall(I32 a, I32 b) { return {_mm_madd_epi16(a.v, b.v)}; }

KORRO_VECTOR_INLINE Mask operator==(I32 a, I32 b) { return {_mm_cmpeq_epi32(a.v, b.v)}; }
KORRO_VECTOR_INLINE Mask operator<(I32 a, I32 b) { return {_mm_cmplt_epi32(a.v, b.v)}; }
KORRO_VECTOR_INLINE Mask operator>(I32 a, I32 b) { return {_mm_cmpgt_epi32(a.v, b.v)}; }
// Ordered comparisons: false when either operand is NaN, as in scalar code.
KORRO_VECTOR_INLINE Mask operator<(F32 a, F32 b) { return {_mm_castps_si128(_mm_cmplt_ps(a.v, b.v))}; }
KORRO_VECTOR_INLINE Mask operator>(F32 a, F32 b) { return {_mm_castps_si128(_mm_cmpgt_ps(a.v, b.v))}; }
KORRO_VECTOR_INLINE Mask operator<=(F32 a, F32 b) { return {_mm_castps_si128(_mm_cmple_ps(a.v, b.v))}; }
KORRO_VECTOR_INLINE Mask operator>=(F32 a, F32 b) { return {_mm_castps_si128(_mm_cmpge_ps(a.v, b.v))}; }
KORRO_VECTOR_INLINE Mask operator==(F32 a, F32 b) { return {_mm_castps_si128(_mm_cmpeq_ps(a.v, b.v))}; }

KORRO_VECTOR_INLINE Mask operator&(Mask a, Mask b) { return {_mm_and_si128(a.v, b.v)}; }
KORRO_VECTOR_INLINE Mask operator|(Mask a, Mask b) { return {_mm_or_si128(a.v, b.v)}; }
KORRO_VECTOR_INLINE Mask Not(Mask a) { return {_mm_xor_si128(a.v, _mm_set1_epi32(-1))}; }

KORRO_VECTOR_INLINE I32 Select(Mask m, I32 t, I32 f) {
    return {_mm_or_si128(_mm_and_si128(m.v, t.v), _mm_andnot_si128(m.v, f.v))};
}
KORRO_VECTOR_INLINE F32 Select(Mask m, F32 t, F32 f) {
    const __m128 mf = _mm_castsi128_ps(m.v);
    return {_mm_or_ps(_mm_and_ps(mf, t.v), _mm_andnot_ps(mf, f.v))};
}
KORRO_VECTOR_INLINE I32 Min(I32 a, I32 b) { return Select(a < b, a, b); }
KORRO_VECTOR_INLINE I32 Max(I32 a, I32 b) { return Select(a > b, a, b); }
KORRO_VECTOR_INLINE I32 Abs(I32 a) {
    const __m128i sign = _mm_srai_epi32(a.v, 31);
    return {_mm_sub_epi32(_mm_xor_si128(a.v, sign), sign)};
}
KORRO_VECTOR_INLINE bool All(Mask m) { return _mm_movemask_epi8(m.v) == 0xFFFF; }
KORRO_VECTOR_INLINE bool Any(Mask m) { return _mm_movemask_epi8(m.v) != 0; }

// The first count (0..kLanes) pixels; the lanes beyond are zero and not stored.
KORRO_VECTOR_INLINE I32 LoadPixels(const void* p, int count) {
    alignas(16) unsigned lanes[kLanes] = {0, 0, 0, 0};
    const unsigned char* from = static_cast<const unsigned char*>(p);
    for (int k = 0; k < count; ++k) __builtin_memcpy(&lanes[k], from + 4 * k, 4);
    return {_mm_load_si128(reinterpret_cast<const __m128i*>(lanes))};
}
// The first count (0..kLanes) lanes true.
KORRO_VECTOR_INLINE Mask FirstLanes(int count) { return {_mm_cmpgt_epi32(_mm_set1_epi32(count), _mm_setr_epi32(0, 1, 2, 3))}; }
KORRO_VECTOR_INLINE void StorePixels(void* p, I32 x, int count) {
    alignas(16) unsigned lanes[kLanes];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), x.v);
    unsigned char* to = static_cast<unsigned char*>(p);
    for (int k = 0; k < count; ++k) __builtin_memcpy(to + 4 * k, &lanes[k], 4);
}

}  // namespace korro::Kernels::Sse2
