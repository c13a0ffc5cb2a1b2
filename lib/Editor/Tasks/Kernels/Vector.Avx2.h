#pragma once
// The vector vocabulary on AVX2: eight pixels per vector, one pixel per 32-bit lane.
// Included only by the AVX2 translation unit, whose every function lives in its own
// namespace, so nothing compiled for AVX2 can be merged into another target's code.
#include <immintrin.h>

#define KORRO_VECTOR_INLINE inline __attribute__((always_inline))

namespace korro::Kernels::Avx2 {

inline constexpr int kLanes = 8;

struct F32 {
    __m256 v;
};
struct I32 {
    __m256i v;
};
struct Mask {
    __m256i v;
};  // all ones in a lane that is true

KORRO_VECTOR_INLINE I32 LoadPixels(const void* p) { return {_mm256_loadu_si256(static_cast<const __m256i*>(p))}; }
KORRO_VECTOR_INLINE void StorePixels(void* p, I32 x) { _mm256_storeu_si256(static_cast<__m256i*>(p), x.v); }

KORRO_VECTOR_INLINE F32 LoadFloats(const float* p) { return {_mm256_loadu_ps(p)}; }
KORRO_VECTOR_INLINE void StoreFloats(float* p, F32 x) { _mm256_storeu_ps(p, x.v); }

KORRO_VECTOR_INLINE I32 Splat(int x) { return {_mm256_set1_epi32(x)}; }
KORRO_VECTOR_INLINE F32 Splat(float x) { return {_mm256_set1_ps(x)}; }

KORRO_VECTOR_INLINE F32 ToFloat(I32 x) { return {_mm256_cvtepi32_ps(x.v)}; }
// Toward zero; NaN and values outside int32 give INT32_MIN, as the scalar conversion does.
KORRO_VECTOR_INLINE I32 TruncToInt(F32 x) { return {_mm256_cvttps_epi32(x.v)}; }

// The same bits seen as the other type.
KORRO_VECTOR_INLINE F32 AsFloat(I32 x) { return {_mm256_castsi256_ps(x.v)}; }
KORRO_VECTOR_INLINE I32 AsInt(F32 x) { return {_mm256_castps_si256(x.v)}; }

KORRO_VECTOR_INLINE F32 operator+(F32 a, F32 b) { return {_mm256_add_ps(a.v, b.v)}; }
KORRO_VECTOR_INLINE F32 operator-(F32 a, F32 b) { return {_mm256_sub_ps(a.v, b.v)}; }
KORRO_VECTOR_INLINE F32 operator*(F32 a, F32 b) { return {_mm256_mul_ps(a.v, b.v)}; }
KORRO_VECTOR_INLINE F32 operator/(F32 a, F32 b) { return {_mm256_div_ps(a.v, b.v)}; }
KORRO_VECTOR_INLINE F32 Sqrt(F32 a) { return {_mm256_sqrt_ps(a.v)}; }

// Toward zero, kept as a float (exact for every float).
KORRO_VECTOR_INLINE F32 Truncate(F32 x) { return {_mm256_round_ps(x.v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC)}; }
// With a NaN operand the second one is the result, as the processor gives it.
KORRO_VECTOR_INLINE F32 Min(F32 a, F32 b) { return {_mm256_min_ps(a.v, b.v)}; }
KORRO_VECTOR_INLINE F32 Max(F32 a, F32 b) { return {_mm256_max_ps(a.v, b.v)}; }
// The same for operands that are not NaN, one of them with its sign bit clear: on the bits
// as integers, which order such floats as their values, in any vector port.
KORRO_VECTOR_INLINE F32 MinOfOrdered(F32 a, F32 b) {
    return {_mm256_castsi256_ps(_mm256_min_epi32(_mm256_castps_si256(a.v), _mm256_castps_si256(b.v)))};
}
KORRO_VECTOR_INLINE F32 MaxOfOrdered(F32 a, F32 b) {
    return {_mm256_castsi256_ps(_mm256_max_epi32(_mm256_castps_si256(a.v), _mm256_castps_si256(b.v)))};
}

// The four bytes of each pixel, each into the low byte of its own lane: the middle bytes by
// a byte shuffle, the ends by a mask and a shift, which run in more ports than a shuffle.
KORRO_VECTOR_INLINE void UnpackBytes(I32 pixels, I32& r, I32& g, I32& b, I32& a) {
    const auto pick = [&](char k) {
        const char z = char(0x80);
        return I32{_mm256_shuffle_epi8(pixels.v, _mm256_setr_epi8(k, z, z, z, char(k + 4), z, z, z, char(k + 8), z, z, z,
                                                                  char(k + 12), z, z, z, k, z, z, z, char(k + 4), z, z, z,
                                                                  char(k + 8), z, z, z, char(k + 12), z, z, z))};
    };
    r = {_mm256_and_si256(pixels.v, _mm256_set1_epi32(0xFF))};
    g = pick(1);
    b = pick(2);
    a = {_mm256_srli_epi32(pixels.v, 24)};
}
// Lanes holding 0..255 (larger values saturate to 255) back into pixels.
KORRO_VECTOR_INLINE I32 PackBytes(I32 r, I32 g, I32 b, I32 a) {
    const __m256i rg = _mm256_packus_epi32(r.v, g.v);  // per 128-bit half: r0-3 g0-3
    const __m256i ba = _mm256_packus_epi32(b.v, a.v);
    const __m256i planar = _mm256_packus_epi16(rg, ba);  // per half: r0-3 g0-3 b0-3 a0-3
    return {_mm256_shuffle_epi8(planar, _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5,
                                                         9, 13, 2, 6, 10, 14, 3, 7, 11, 15))};
}

KORRO_VECTOR_INLINE I32 operator+(I32 a, I32 b) { return {_mm256_add_epi32(a.v, b.v)}; }
KORRO_VECTOR_INLINE I32 operator-(I32 a, I32 b) { return {_mm256_sub_epi32(a.v, b.v)}; }
KORRO_VECTOR_INLINE I32 operator&(I32 a, I32 b) { return {_mm256_and_si256(a.v, b.v)}; }
KORRO_VECTOR_INLINE I32 operator|(I32 a, I32 b) { return {_mm256_or_si256(a.v, b.v)}; }
template <int n>
KORRO_VECTOR_INLINE I32 ShiftLeft(I32 a) {
    return {_mm256_slli_epi32(a.v, n)};
}
template <int n>
KORRO_VECTOR_INLINE I32 ShiftRight(I32 a) {
    return {_mm256_srli_epi32(a.v, n)};
}
// Lanes holding 0..32767 each: their product, exact.
KORRO_VECTOR_INLINE I32 MultiplySmall(I32 a, I32 b) { return {_mm256_madd_epi16(a.v, b.v)}; }
KORRO_VECTOR_INLINE I32 Min(I32 a, I32 b) { return {_mm256_min_epi32(a.v, b.v)}; }
KORRO_VECTOR_INLINE I32 Max(I32 a, I32 b) { return {_mm256_max_epi32(a.v, b.v)}; }
KORRO_VECTOR_INLINE I32 Abs(I32 a) { return {_mm256_abs_epi32(a.v)}; }

KORRO_VECTOR_INLINE Mask operator==(I32 a, I32 b) { return {_mm256_cmpeq_epi32(a.v, b.v)}; }
KORRO_VECTOR_INLINE Mask operator<(I32 a, I32 b) { return {_mm256_cmpgt_epi32(b.v, a.v)}; }
KORRO_VECTOR_INLINE Mask operator>(I32 a, I32 b) { return {_mm256_cmpgt_epi32(a.v, b.v)}; }
// Ordered comparisons: false when either operand is NaN, as in scalar code.
KORRO_VECTOR_INLINE Mask operator<(F32 a, F32 b) { return {_mm256_castps_si256(_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ))}; }
KORRO_VECTOR_INLINE Mask operator>(F32 a, F32 b) { return {_mm256_castps_si256(_mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ))}; }
KORRO_VECTOR_INLINE Mask operator<=(F32 a, F32 b) { return {_mm256_castps_si256(_mm256_cmp_ps(a.v, b.v, _CMP_LE_OQ))}; }
KORRO_VECTOR_INLINE Mask operator>=(F32 a, F32 b) { return {_mm256_castps_si256(_mm256_cmp_ps(a.v, b.v, _CMP_GE_OQ))}; }
KORRO_VECTOR_INLINE Mask operator==(F32 a, F32 b) { return {_mm256_castps_si256(_mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ))}; }

KORRO_VECTOR_INLINE Mask operator&(Mask a, Mask b) { return {_mm256_and_si256(a.v, b.v)}; }
KORRO_VECTOR_INLINE Mask operator|(Mask a, Mask b) { return {_mm256_or_si256(a.v, b.v)}; }
KORRO_VECTOR_INLINE Mask Not(Mask a) { return {_mm256_xor_si256(a.v, _mm256_set1_epi32(-1))}; }

KORRO_VECTOR_INLINE I32 Select(Mask m, I32 t, I32 f) { return {_mm256_blendv_epi8(f.v, t.v, m.v)}; }
KORRO_VECTOR_INLINE F32 Select(Mask m, F32 t, F32 f) { return {_mm256_blendv_ps(f.v, t.v, _mm256_castsi256_ps(m.v))}; }
KORRO_VECTOR_INLINE bool All(Mask m) { return _mm256_movemask_epi8(m.v) == -1; }
KORRO_VECTOR_INLINE bool Any(Mask m) { return _mm256_movemask_epi8(m.v) != 0; }

// All ones in the first count (0..kLanes) lanes.
KORRO_VECTOR_INLINE __m256i TailMask(int count) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}
// The first count (0..kLanes) pixels; the lanes beyond are zero and not stored.
KORRO_VECTOR_INLINE I32 LoadPixels(const void* p, int count) {
    return {_mm256_maskload_epi32(static_cast<const int*>(p), TailMask(count))};
}
// The first count (0..kLanes) lanes true.
KORRO_VECTOR_INLINE Mask FirstLanes(int count) { return {TailMask(count)}; }
KORRO_VECTOR_INLINE void StorePixels(void* p, I32 x, int count) {
    _mm256_maskstore_epi32(static_cast<int*>(p), TailMask(count), x.v);
}

}  // namespace korro::Kernels::Avx2
