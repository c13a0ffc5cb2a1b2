// Included inside a target's namespace after Kernels.Pixels.inl: the channel rules of the
// fourteen separable modes on 32-bit lanes holding bytes, each the scalar rule lane by lane.

// a × b / 255 rounded to nearest, by shifts.
KORRO_VECTOR_INLINE I32 MultiplyByte(I32 a, I32 b) {
    const I32 t = MultiplySmall(a, b) + Splat(128);
    return ShiftRight<8>(t + ShiftRight<8>(t));
}
KORRO_VECTOR_INLINE I32 ScreenByte(I32 a, I32 b) { return (a + b) - MultiplyByte(a, b); }

// Low 8 bits of (a × 255) / b truncated, for 0 < b <= 255 and a <= 255: a × 255 and b are
// exact in single precision and the true quotient lies at least 1/255 below the next
// integer, further than one rounding can move it, so truncating the float quotient gives
// the integer quotient. Lanes with b = 0 give garbage that the callers never select.
KORRO_VECTOR_INLINE I32 DivideByte(I32 a, I32 b) {
    return TruncToInt(ToFloat(MultiplySmall(a, Splat(255))) / ToFloat(b)) & Splat(0xFF);
}

// b decides.
KORRO_VECTOR_INLINE I32 HardLightByte(I32 a, I32 b) {
    const I32 twice = b + b;
    return Select(b < Splat(128), MultiplyByte(a, twice), ScreenByte(a, twice - Splat(255)));
}

// a is the backdrop, b the source; rounds half up at the end.
KORRO_VECTOR_INLINE I32 SoftLightByte(I32 prev, I32 in) {
    const F32 a = DivideBy255(ToFloat(prev));
    const F32 b = DivideBy255(ToFloat(in));
    const F32 one = Splat(1.0f);
    const F32 darker = a - ((one - a) * (a * (one - (b + b))));
    const F32 cubic = ((((a * Splat(16.0f)) - Splat(12.0f)) * a) + Splat(4.0f)) * a;
    const F32 d = Select(a <= Splat(0.25f), cubic, Sqrt(a));
    const F32 lighter = a + (((b + b) - one) * (d - a));
    const F32 r = Select(b <= Splat(0.5f), darker, lighter);
    return TruncToInt((r * Splat(255.0f)) + Splat(0.5f)) & Splat(0xFF);
}

#define KORRO_CHANNEL_RULE(name, expression)                             \
    struct name##Rule {                                                  \
        static KORRO_VECTOR_INLINE I32 Channel(I32 p, I32 i) { return expression; } \
    };

KORRO_CHANNEL_RULE(Darken, Min(p, i))
KORRO_CHANNEL_RULE(Lighten, Max(p, i))
KORRO_CHANNEL_RULE(Multiply, MultiplyByte(p, i))
KORRO_CHANNEL_RULE(Screen, ScreenByte(p, i))
KORRO_CHANNEL_RULE(Overlay, HardLightByte(i, p))
KORRO_CHANNEL_RULE(HardLight, HardLightByte(p, i))
KORRO_CHANNEL_RULE(SoftLight, SoftLightByte(p, i))
KORRO_CHANNEL_RULE(ColorDodge,
                   Select(p == Splat(0), Splat(0),
                          Select(p < Splat(255) - i, DivideByte(p, Splat(255) - i), Splat(255))))
KORRO_CHANNEL_RULE(ColorBurn,
                   Select(p == Splat(255), Splat(255),
                          Select(Splat(255) - p < i, Splat(255) - DivideByte(Splat(255) - p, i), Splat(0))))
KORRO_CHANNEL_RULE(Difference, Abs(p - i))
KORRO_CHANNEL_RULE(Exclusion, (p + i) - ShiftLeft<1>(MultiplyByte(p, i)))
KORRO_CHANNEL_RULE(Addition, Min(p + i, Splat(255)))
KORRO_CHANNEL_RULE(Subtract, Max(p - i, Splat(0)))
KORRO_CHANNEL_RULE(Divide, Select(p == Splat(0), Splat(0), Select(p < i, DivideByte(p, i), Splat(255))))

#undef KORRO_CHANNEL_RULE
