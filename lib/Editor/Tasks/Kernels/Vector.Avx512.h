#pragma once
// The vector vocabulary on AVX-512 (F and BW): sixteen pixels per vector, one pixel per
// 32-bit lane, with mask registers for comparisons and the tail.
#include <immintrin.h>

#include <cstdint>

#define KORRO_VECTOR_INLINE inline __attribute__((always_inline))

namespace korro::Kernels::Avx512 {

inline constexpr int kLanes = 16;

struct F32 {
    __m512 v;
};
struct I32 {
    __m512i v;
};
struct Mask {
    __mmask16 v;
};

KORRO_VECTOR_INLINE I32 LoadPixels(const void* p) { return {_mm512_loadu_si512(p)}; }
KORRO_VECTOR_INLINE void StorePixels(void* p, I32 x) { _mm512_storeu_si512(p, x.v); }

KORRO_VECTOR_INLINE F32 LoadFloats(const float* p) { return {_mm512_loadu_ps(p)}; }
KORRO_VECTOR_INLINE void StoreFloats(float* p, F32 x) { _mm512_storeu_ps(p, x.v); }

KORRO_VECTOR_INLINE I32 Splat(int x) { return {_mm512_set1_epi32(x)}; }
KORRO_VECTOR_INLINE F32 Splat(float x) { return {_mm512_set1_ps(x)}; }

KORRO_VECTOR_INLINE F32 ToFloat(I32 x) { return {_mm512_cvtepi32_ps(x.v)}; }
// Toward zero; NaN and values outside int32 give INT32_MIN, as the scalar conversion does.
KORRO_VECTOR_INLINE I32 TruncToInt(F32 x) { return {_mm512_cvttps_epi32(x.v)}; }

// The same bits seen as the other type.
KORRO_VECTOR_INLINE F32 AsFloat(I32 x) { return {_mm512_castsi512_ps(x.v)}; }
KORRO_VECTOR_INLINE I32 AsInt(F32 x) { return {_mm512_castps_si512(x.v)}; }

KORRO_VECTOR_INLINE F32 operator+(F32 a, F32 b) { return {_mm512_add_ps(a.v, b.v)}; }
KORRO_VECTOR_INLINE F32 operator-(F32 a, F32 b) { return {_mm512_sub_ps(a.v, b.v)}; }
KORRO_VECTOR_INLINE F32 operator*(F32 a, F32 b) { return {_mm512_mul_ps(a.v, b.v)}; }
KORRO_VECTOR_INLINE F32 operator/(F32 a, F32 b) { return {_mm512_div_ps(a.v, b.v)}; }
KORRO_VECTOR_INLINE F32 Sqrt(F32 a) { return {_mm512_sqrt_ps(a.v)}; }

// Toward zero, kept as a float (exact for every float).
KORRO_VECTOR_INLINE F32 Truncate(F32 x) { return {_mm512_roundscale_ps(x.v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC)}; }
// With a NaN operand the second one is the result, as the processor gives it.
KORRO_VECTOR_INLINE F32 Min(F32 a, F32 b) { return {_mm512_min_ps(a.v, b.v)}; }
KORRO_VECTOR_INLINE F32 Max(F32 a, F32 b) { return {_mm512_max_ps(a.v, b.v)}; }
// The same for operands that are not NaN, one of them with its sign bit clear: on the bits
// as integers, which order such floats as their values, in any vector port.
KORRO_VECTOR_INLINE F32 MinOfOrdered(F32 a, F32 b) {
    return {_mm512_castsi512_ps(_mm512_min_epi32(_mm512_castps_si512(a.v), _mm512_castps_si512(b.v)))};
}
KORRO_VECTOR_INLINE F32 MaxOfOrdered(F32 a, F32 b) {
    return {_mm512_castsi512_ps(_mm512_max_epi32(_mm512_castps_si512(a.v), _mm512_castps_si512(b.v)))};
}

// The four bytes of each pixel, each into the low byte of its own lane. The middle bytes
// move by a byte shuffle, one instruction where a shift and a mask take two (and the shift
// the adder's ports, the busiest in a blend).
KORRO_VECTOR_INLINE void UnpackBytes(I32 pixels, I32& r, I32& g, I32& b, I32& a) {
    const char z = char(0x80);
    const __m128i pickG = _mm_setr_epi8(1, z, z, z, 5, z, z, z, 9, z, z, z, 13, z, z, z);
    const __m128i pickB = _mm_setr_epi8(2, z, z, z, 6, z, z, z, 10, z, z, z, 14, z, z, z);
    r = {_mm512_and_si512(pixels.v, _mm512_set1_epi32(0xFF))};
    g = {_mm512_shuffle_epi8(pixels.v, _mm512_broadcast_i32x4(pickG))};
    b = {_mm512_shuffle_epi8(pixels.v, _mm512_broadcast_i32x4(pickB))};
    a = {_mm512_srli_epi32(pixels.v, 24)};
}
// Lanes holding 0..255 (larger values saturate to 255) back into pixels.
KORRO_VECTOR_INLINE I32 PackBytes(I32 r, I32 g, I32 b, I32 a) {
    const __m512i rg = _mm512_packus_epi32(r.v, g.v);  // per 128-bit quarter: r0-3 g0-3
    const __m512i ba = _mm512_packus_epi32(b.v, a.v);
    const __m512i planar = _mm512_packus_epi16(rg, ba);  // per quarter: r0-3 g0-3 b0-3 a0-3
    const __m128i order = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    return {_mm512_shuffle_epi8(planar, _mm512_broadcast_i32x4(order))};
}

KORRO_VECTOR_INLINE I32 operator+(I32 a, I32 b) { return {_mm512_add_epi32(a.v, b.v)}; }
KORRO_VECTOR_INLINE I32 operator-(I32 a, I32 b) { return {_mm512_sub_epi32(a.v, b.v)}; }
KORRO_VECTOR_INLINE I32 operator&(I32 a, I32 b) { return {_mm512_and_si512(a.v, b.v)}; }
KORRO_VECTOR_INLINE I32 operator|(I32 a, I32 b) { return {_mm512_or_si512(a.v, b.v)}; }
template <int n>
KORRO_VECTOR_INLINE I32 ShiftLeft(I32 a) {
    return {_mm512_slli_epi32(a.v, n)};
}
template <int n>
KORRO_VECTOR_INLINE I32 ShiftRight(I32 a) {
    return {_mm512_srli_epi32(a.v, n)};
}
// Lanes holding 0..32767 each: their product, exact.
KORRO_VECTOR_INLINE I32 MultiplySmall(I32 a, I32 b) { return {_mm512_madd_epi16(a.v, b.v)}; }
KORRO_VECTOR_INLINE I32 Min(I32 a, I32 b) { return {_mm512_min_epi32(a.v, b.v)}; }
KORRO_VECTOR_INLINE I32 Max(I32 a, I32 b) { return {_mm512_max_epi32(a.v, b.v)}; }
KORRO_VECTOR_INLINE I32 Abs(I32 a) { return {_mm512_abs_epi32(a.v)}; }

KORRO_VECTOR_INLINE Mask operator==(I32 a, I32 b) { return {_mm512_cmpeq_epi32_mask(a.v, b.v)}; }
KORRO_VECTOR_INLINE Mask operator<(I32 a, I32 b) { return {_mm512_cmplt_epi32_mask(a.v, b.v)}; }
KORRO_VECTOR_INLINE Mask operator>(I32 a, I32 b) { return {_mm512_cmpgt_epi32_mask(a.v, b.v)}; }
// Ordered comparisons: false when either operand is NaN, as in scalar code.
KORRO_VECTOR_INLINE Mask operator<(F32 a, F32 b) { return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_LT_OQ)}; }
KORRO_VECTOR_INLINE Mask operator>(F32 a, F32 b) { return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_GT_OQ)}; }
KORRO_VECTOR_INLINE Mask operator<=(F32 a, F32 b) { return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_LE_OQ)}; }
KORRO_VECTOR_INLINE Mask operator>=(F32 a, F32 b) { return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_GE_OQ)}; }
KORRO_VECTOR_INLINE Mask operator==(F32 a, F32 b) { return {_mm512_cmp_ps_mask(a.v, b.v, _CMP_EQ_OQ)}; }

KORRO_VECTOR_INLINE Mask operator&(Mask a, Mask b) { return {__mmask16(a.v & b.v)}; }
KORRO_VECTOR_INLINE Mask operator|(Mask a, Mask b) { return {__mmask16(a.v | b.v)}; }
KORRO_VECTOR_INLINE Mask Not(Mask a) { return {__mmask16(~a.v)}; }

KORRO_VECTOR_INLINE I32 Select(Mask m, I32 t, I32 f) { return {_mm512_mask_blend_epi32(m.v, f.v, t.v)}; }
KORRO_VECTOR_INLINE F32 Select(Mask m, F32 t, F32 f) { return {_mm512_mask_blend_ps(m.v, f.v, t.v)}; }
KORRO_VECTOR_INLINE bool All(Mask m) { return m.v == 0xFFFF; }
KORRO_VECTOR_INLINE bool Any(Mask m) { return m.v != 0; }

// The first count (0..kLanes) pixels; the lanes beyond are zero and not stored.
KORRO_VECTOR_INLINE I32 LoadPixels(const void* p, int count) {
    return {_mm512_maskz_loadu_epi32(__mmask16((1u << count) - 1u), p)};
}
// The first count (0..kLanes) lanes true.
KORRO_VECTOR_INLINE Mask FirstLanes(int count) { return {__mmask16((1u << count) - 1u)}; }
KORRO_VECTOR_INLINE void StorePixels(void* p, I32 x, int count) {
    _mm512_mask_storeu_epi32(p, __mmask16((1u << count) - 1u), x.v);
}

// Lane j of a mask as bit j.
KORRO_VECTOR_INLINE int LaneBits(Mask m) { return int(m.v); }
KORRO_VECTOR_INLINE Mask MaskOfBits(int bits) { return {__mmask16(bits)}; }
KORRO_VECTOR_INLINE int CountBits(int bits) { return __builtin_popcount(unsigned(bits)); }
// Only the lanes of m are read (the others are zero); the others may lie outside any
// allocation.
KORRO_VECTOR_INLINE I32 LoadPixels(const void* p, Mask m) { return {_mm512_maskz_loadu_epi32(m.v, p)}; }
KORRO_VECTOR_INLINE I32 LaneNumbers() { return {_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)}; }
// The lanes of bits, in order, from the first lane on (the others zero).
KORRO_VECTOR_INLINE I32 Compress(I32 x, int bits) { return {_mm512_maskz_compress_epi32(__mmask16(bits), x.v)}; }
// Lane j takes x[order[j]].
KORRO_VECTOR_INLINE I32 Permute(I32 x, I32 order) { return {_mm512_permutexvar_epi32(order.v, x.v)}; }
// Lane j from at on takes x[order[j]]; the lanes below at keep into.
KORRO_VECTOR_INLINE I32 PermuteFrom(I32 into, I32 x, I32 order, int at) {
    return {_mm512_mask_permutexvar_epi32(into.v, __mmask16(0xFFFFu << at), order.v, x.v)};
}
// Lane j takes x[j - by] (0 <= by < kLanes); the lanes below by hold whatever.
KORRO_VECTOR_INLINE I32 ShiftUp(I32 x, int by) {
    return {_mm512_permutexvar_epi32(_mm512_sub_epi32(LaneNumbers().v, _mm512_set1_epi32(by)), x.v)};
}
// Lane j takes x[j + by] (0 <= by < kLanes); the lanes past the end hold whatever.
KORRO_VECTOR_INLINE I32 ShiftDown(I32 x, int by) {
    return {_mm512_permutexvar_epi32(_mm512_add_epi32(LaneNumbers().v, _mm512_set1_epi32(by)), x.v)};
}
// groups[at .. at + kLanes - 1], from the two whole vectors of groups (vector-aligned)
// that hold them: a load that matches a store of one whole vector is served from the
// store at once, where one that spans several stores waits until they reach the cache.
KORRO_VECTOR_INLINE I32 LoadWindow(const uint32_t* groups, int at) {
    const int base = at & ~(kLanes - 1);
    const __m512i low = _mm512_load_si512(groups + base);
    const __m512i high = _mm512_load_si512(groups + base + kLanes);
    const __m512i order = _mm512_add_epi32(LaneNumbers().v, _mm512_set1_epi32(at - base));
    return {_mm512_permutex2var_epi32(low, order, high)};
}
// Lane j of bits takes the next value of packed, from its first lane on; the other lanes
// keep into.
KORRO_VECTOR_INLINE I32 ExpandInto(I32 into, I32 packed, int bits) {
    return {_mm512_mask_expand_epi32(into.v, __mmask16(bits), packed.v)};
}

}  // namespace korro::Kernels::Avx512
