#include "flatten/png/PngFilterChoice.h"

#include <emmintrin.h>  // SSE2: every x86-64 processor runs it, so no processor check

namespace flatten {

namespace {

constexpr int kFilters = 5;  // None, Sub, Up, Average, Paeth: the order ties are broken in

inline unsigned Magnitude(uint8_t v) { return v < 128 ? v : 256u - v; }

inline uint8_t Paeth(uint8_t a, uint8_t b, uint8_t c) {
    const int p = int(b) - int(c), q = int(a) - int(c);
    const int pa = p < 0 ? -p : p, pb = q < 0 ? -q : q, pc = p + q < 0 ? -(p + q) : p + q;
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Adds the magnitudes of bytes [from, n) under each filter to `sums`.
void AddScalar(const uint8_t* row, const uint8_t* up, size_t from, size_t n, size_t bpp, uint64_t* sums) {
    for (size_t i = from; i < n; ++i) {
        const uint8_t x = row[i], b = up[i];
        const uint8_t a = i >= bpp ? row[i - bpp] : 0, c = i >= bpp ? up[i - bpp] : 0;
        sums[0] += Magnitude(x);
        sums[1] += Magnitude(uint8_t(x - a));
        sums[2] += Magnitude(uint8_t(x - b));
        sums[3] += Magnitude(uint8_t(x - ((unsigned(a) + b) >> 1)));
        sums[4] += Magnitude(uint8_t(x - Paeth(a, b, c)));
    }
}

RowFilter Smallest(const uint64_t* sums) {
    int best = 0;
    for (int f = 1; f < kFilters; ++f)
        if (sums[f] < sums[best]) best = f;
    return RowFilter(best);
}

// min(v, 256 - v) per byte, as unsigned bytes.
inline __m128i Magnitudes(__m128i v) { return _mm_min_epu8(v, _mm_sub_epi8(_mm_setzero_si128(), v)); }
inline __m128i Sums(__m128i v) { return _mm_sad_epu8(Magnitudes(v), _mm_setzero_si128()); }
inline __m128i AtMost(__m128i x, __m128i y) { return _mm_cmpeq_epi8(_mm_min_epu8(x, y), x); }  // x <= y
inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
inline __m128i AbsoluteDifference(__m128i x, __m128i y) { return _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x)); }

// The Paeth predictor in bytes: pa = |b - c| and pb = |a - c|; pc = |(a - c) + (b - c)| is
// their sum where both differences have one sign (saturated: it is still at least each of
// them, so the comparisons hold) and their difference where not.
inline __m128i PaethVector(__m128i a, __m128i b, __m128i c) {
    const __m128i pa = AbsoluteDifference(b, c), pb = AbsoluteDifference(a, c);
    const __m128i aBelow = _mm_xor_si128(AtMost(c, a), _mm_set1_epi8(-1)),
                  bBelow = _mm_xor_si128(AtMost(c, b), _mm_set1_epi8(-1));
    const __m128i pc = Select(_mm_xor_si128(aBelow, bBelow), AbsoluteDifference(pa, pb), _mm_adds_epu8(pa, pb));
    const __m128i takeA = _mm_and_si128(AtMost(pa, pb), AtMost(pa, pc));
    return Select(takeA, a, Select(AtMost(pb, pc), b, c));
}

// Floor of (a + b) / 2 per byte: the rounded average less the bit it rounded up.
inline __m128i Average(__m128i a, __m128i b) {
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

}  // namespace

RowFilter ChooseRowFilterScalar(const uint8_t* row, const uint8_t* up, size_t n, size_t bpp) {
    uint64_t sums[kFilters] = {};
    AddScalar(row, up, 0, n, bpp, sums);
    return Smallest(sums);
}

RowFilter ChooseRowFilter(const uint8_t* row, const uint8_t* up, size_t n, size_t bpp) {
    uint64_t sums[kFilters] = {};
    if (bpp != 4 || n < 16) {
        AddScalar(row, up, 0, n, bpp, sums);
        return Smallest(sums);
    }
    __m128i none = _mm_setzero_si128(), sub = none, upSum = none, average = none, paeth = none;
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + i));
        // The pixels to the left: for the first 16 bytes, the same bytes moved one pixel on
        // with zeros before them.
        const __m128i a = i ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i - 4)) : _mm_slli_si128(x, 4);
        const __m128i c = i ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + i - 4)) : _mm_slli_si128(b, 4);
        none = _mm_add_epi64(none, Sums(x));
        sub = _mm_add_epi64(sub, Sums(_mm_sub_epi8(x, a)));
        upSum = _mm_add_epi64(upSum, Sums(_mm_sub_epi8(x, b)));
        average = _mm_add_epi64(average, Sums(_mm_sub_epi8(x, Average(a, b))));
        paeth = _mm_add_epi64(paeth, Sums(_mm_sub_epi8(x, PaethVector(a, b, c))));
    }
    const __m128i vectors[kFilters] = {none, sub, upSum, average, paeth};
    for (int f = 0; f < kFilters; ++f)
        sums[f] = uint64_t(_mm_cvtsi128_si64(vectors[f])) +
                  uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(vectors[f], vectors[f])));
    AddScalar(row, up, i, n, bpp, sums);
    return Smallest(sums);
}

}  // namespace flatten
