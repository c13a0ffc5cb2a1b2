// Included inside a target's namespace after Kernels.BlendFrame.inl: the channel rules of the
// fourteen separable modes, each the scalar integer rule lane by lane, computed on whole
// numbers held as floats (exact: every sum, difference and product below stays far under
// 2^24), so the merged image's planes need no conversion to integers and back.

// a × b / 255 rounded to nearest, as the scalar shifts give it. a × b is exact; the product
// with fl(1/255) is within 3e-5 of the true quotient, whose fraction is a multiple of 1/255
// and never 1/2, so adding 1/2 and truncating gives the nearest integer.
KORRO_VECTOR_INLINE F32 MultiplyByte(F32 a, F32 b) { return Truncate(((a * b) * Splat(1.0f / 255.0f)) + Splat(0.5f)); }
KORRO_VECTOR_INLINE F32 ScreenByte(F32 a, F32 b) { return (a + b) - MultiplyByte(a, b); }

// (a × 255) / b truncated, for 0 < b <= 255 and a < b: a × 255 and b are exact and the true
// quotient lies at least 1/255 below the next integer, further than one rounding can move
// it. Lanes with b = 0 give garbage that the callers never select.
KORRO_VECTOR_INLINE F32 DivideByte(F32 a, F32 b) { return Truncate((a * Splat(255.0f)) / b); }

// b decides.
KORRO_VECTOR_INLINE F32 HardLightByte(F32 a, F32 b) {
    const F32 twice = b + b;
    return Select(b < Splat(128.0f), MultiplyByte(a, twice), ScreenByte(a, twice - Splat(255.0f)));
}

// a is the backdrop, b the source; rounds half up at the end.
KORRO_VECTOR_INLINE F32 SoftLightByte(F32 prev, F32 in) {
    const F32 a = DivideBy255(prev);
    const F32 b = DivideBy255(in);
    const F32 one = Splat(1.0f);
    const F32 darker = a - ((one - a) * (a * (one - (b + b))));
    const F32 cubic = ((((a * Splat(16.0f)) - Splat(12.0f)) * a) + Splat(4.0f)) * a;
    const F32 d = Select(a <= Splat(0.25f), cubic, Sqrt(a));
    const F32 lighter = a + (((b + b) - one) * (d - a));
    const F32 r = Select(b <= Splat(0.5f), darker, lighter);
    return Truncate((r * Splat(255.0f)) + Splat(0.5f));
}

#define KORRO_CHANNEL_RULE(name, expression)                    \
    struct name##Rule {                                         \
        static KORRO_VECTOR_INLINE F32 Channel(F32 p, F32 i) {  \
            const F32 zero = Splat(0.0f), full = Splat(255.0f); \
            (void)zero;                                         \
            (void)full;                                         \
            return expression;                                  \
        }                                                       \
    };

KORRO_CHANNEL_RULE(Darken, Min(p, i))
KORRO_CHANNEL_RULE(Lighten, Max(p, i))
KORRO_CHANNEL_RULE(Multiply, MultiplyByte(p, i))
KORRO_CHANNEL_RULE(Screen, ScreenByte(p, i))
KORRO_CHANNEL_RULE(Overlay, HardLightByte(i, p))
KORRO_CHANNEL_RULE(HardLight, HardLightByte(p, i))
KORRO_CHANNEL_RULE(SoftLight, SoftLightByte(p, i))
KORRO_CHANNEL_RULE(ColorDodge, Select(p == zero, zero, Select(p < full - i, DivideByte(p, full - i), full)))
KORRO_CHANNEL_RULE(ColorBurn, Select(p == full, full, Select(full - p < i, full - DivideByte(full - p, i), zero)))
KORRO_CHANNEL_RULE(Difference, Max(p - i, i - p))
KORRO_CHANNEL_RULE(Exclusion, (p + i) - (MultiplyByte(p, i) + MultiplyByte(p, i)))
KORRO_CHANNEL_RULE(Addition, Min(p + i, full))
KORRO_CHANNEL_RULE(Subtract, Max(p - i, zero))
KORRO_CHANNEL_RULE(Divide, Select(p == zero, zero, Select(p < i, DivideByte(p, i), full)))

#undef KORRO_CHANNEL_RULE
