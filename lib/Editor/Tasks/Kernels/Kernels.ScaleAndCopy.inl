// Included inside a target's namespace after the vector vocabulary: a run's alpha scaled by
// an opacity, and a run copied, lane by lane as the scalar path.

// alpha × opacity, NaN and negative products to 0, products above 255 to 255, else
// truncated; r, g, b unchanged. clamps: whether a product may lie outside 0..255 or be NaN.
template <bool clamps>
KORRO_VECTOR_INLINE void ScaleAlphaRunIn(unsigned char* pixels, int count, float opacity) {
    const F32 factor = Splat(opacity);
    const I32 colour = Splat(0x00FFFFFF);
    const auto scaled = [&](I32 p) {
        F32 product = ToFloat(ShiftRight<24>(p)) * factor;
        // Clamped to 0..255 before truncating. The processor's max gives its second operand
        // when the first is NaN, so a NaN product becomes 0 here too.
        if constexpr (clamps) product = Min(Max(product, Splat(0.0f)), Splat(255.0f));
        return (p & colour) | ShiftLeft<24>(TruncToInt(product));
    };
    int k = 0;
    for (; k + 4 * kLanes <= count; k += 4 * kLanes) {
        const I32 a = LoadPixels(pixels + 4 * k);
        const I32 b = LoadPixels(pixels + 4 * (k + kLanes));
        const I32 c = LoadPixels(pixels + 4 * (k + 2 * kLanes));
        const I32 d = LoadPixels(pixels + 4 * (k + 3 * kLanes));
        StorePixels(pixels + 4 * k, scaled(a));
        StorePixels(pixels + 4 * (k + kLanes), scaled(b));
        StorePixels(pixels + 4 * (k + 2 * kLanes), scaled(c));
        StorePixels(pixels + 4 * (k + 3 * kLanes), scaled(d));
    }
    for (; k + kLanes <= count; k += kLanes) StorePixels(pixels + 4 * k, scaled(LoadPixels(pixels + 4 * k)));
    if (k < count) StorePixels(pixels + 4 * k, scaled(LoadPixels(pixels + 4 * k, count - k)), count - k);
}

// With 0 <= opacity <= 1 (the opacities layers and cels have) the exact product lies in
// [0, alpha], and rounding keeps it there, so there is nothing to clamp.
KORRO_VECTOR_INLINE void ScaleAlphaRunWith(unsigned char* pixels, int count, float opacity) {
    if (opacity >= 0.0f && opacity <= 1.0f) ScaleAlphaRunIn<false>(pixels, count, opacity);
    else ScaleAlphaRunIn<true>(pixels, count, opacity);
}

KORRO_VECTOR_INLINE void CopyRunWith(const unsigned char* from, unsigned char* to, int count) {
    int k = 0;
    for (; k + 4 * kLanes <= count; k += 4 * kLanes) {
        const I32 a = LoadPixels(from + 4 * k);
        const I32 b = LoadPixels(from + 4 * (k + kLanes));
        const I32 c = LoadPixels(from + 4 * (k + 2 * kLanes));
        const I32 d = LoadPixels(from + 4 * (k + 3 * kLanes));
        StorePixels(to + 4 * k, a);
        StorePixels(to + 4 * (k + kLanes), b);
        StorePixels(to + 4 * (k + 2 * kLanes), c);
        StorePixels(to + 4 * (k + 3 * kLanes), d);
    }
    for (; k + kLanes <= count; k += kLanes) StorePixels(to + 4 * k, LoadPixels(from + 4 * k));
    if (k < count) StorePixels(to + 4 * k, LoadPixels(from + 4 * k, count - k), count - k);
}

KORRO_VECTOR_INLINE void ClearRunWith(unsigned char* pixels, int count) {
    int k = 0;
    for (; k + kLanes <= count; k += kLanes) StorePixels(pixels + 4 * k, Splat(0));
    if (k < count) StorePixels(pixels + 4 * k, Splat(0), count - k);
}
