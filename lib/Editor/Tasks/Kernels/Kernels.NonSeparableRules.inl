// Included inside a target's namespace after Kernels.BlendFrame.inl: Hue, Saturation,
// ColorBlend and Luminosity lane by lane, with the scalar order of operations, its
// comparisons (false on NaN, so Min and Max give their second operand) and its tie rules.

struct Rgb {
    F32 r, g, b;
};

KORRO_VECTOR_INLINE Rgb ToWorkingColor(const Planes& c) { return {DivideBy255(c.r), DivideBy255(c.g), DivideBy255(c.b)}; }

KORRO_VECTOR_INLINE F32 MinOf(F32 x, F32 y) { return Select(x < y, x, y); }
KORRO_VECTOR_INLINE F32 MaxOf(F32 x, F32 y) { return Select(x > y, x, y); }

KORRO_VECTOR_INLINE F32 Luminosity(const Rgb& c) { return ((c.r * Splat(0.3f)) + (c.g * Splat(0.59f))) + (c.b * Splat(0.11f)); }
KORRO_VECTOR_INLINE F32 Saturation(const Rgb& c) { return MaxOf(c.r, MaxOf(c.g, c.b)) - MinOf(c.r, MinOf(c.g, c.b)); }

// Both steps use the incoming l, n and x; a step no lane needs is skipped.
KORRO_VECTOR_INLINE void ClipColor(Rgb& c) {
    const F32 l = Luminosity(c);
    const F32 n = MinOf(c.r, MinOf(c.g, c.b));
    const F32 x = MaxOf(c.r, MaxOf(c.g, c.b));
    const Mask below = n < Splat(0.0f);
    if (Any(below)) {
        const F32 span = l - n;
        c.r = Select(below, l + ((l * (c.r - l)) / span), c.r);
        c.g = Select(below, l + ((l * (c.g - l)) / span), c.g);
        c.b = Select(below, l + ((l * (c.b - l)) / span), c.b);
    }
    const Mask above = x > Splat(1.0f);
    if (Any(above)) {
        const F32 headroom = Splat(1.0f) - l;
        const F32 span = x - l;
        c.r = Select(above, l + ((headroom * (c.r - l)) / span), c.r);
        c.g = Select(above, l + ((headroom * (c.g - l)) / span), c.g);
        c.b = Select(above, l + ((headroom * (c.b - l)) / span), c.b);
    }
}

KORRO_VECTOR_INLINE void SetLuminosity(Rgb& c, F32 l) {
    const F32 d = l - Luminosity(c);
    c.r = c.r + d;
    c.g = c.g + d;
    c.b = c.b + d;
    ClipColor(c);
}

// The minimum channel is MinRef(r, MinRef(g, b)), the maximum MaxRef(r, MaxRef(g, b)): on
// ties the later channel; the middle one is the first channel that is neither.
KORRO_VECTOR_INLINE void SetSaturation(Rgb& c, F32 s) {
    const Mask gBelowB = c.g < c.b;
    const F32 minGB = Select(gBelowB, c.g, c.b);
    const Mask minIsR = c.r < minGB;
    const F32 minValue = Select(minIsR, c.r, minGB);
    const Mask minIsG = Not(minIsR) & gBelowB;
    const Mask minIsB = Not(minIsR) & Not(gBelowB);

    const Mask gAboveB = c.g > c.b;
    const F32 maxGB = Select(gAboveB, c.g, c.b);
    const Mask maxIsR = c.r > maxGB;
    const F32 maxValue = Select(maxIsR, c.r, maxGB);
    const Mask maxIsG = Not(maxIsR) & gAboveB;
    const Mask maxIsB = Not(maxIsR) & Not(gAboveB);

    const Mask midIsR = Not(minIsR) & Not(maxIsR);
    const Mask midIsG = Not(midIsR) & Not(minIsG) & Not(maxIsG);
    const F32 midValue = Select(midIsR, c.r, Select(midIsG, c.g, c.b));

    const Mask spread = maxValue > minValue;
    const F32 zero = Splat(0.0f);
    const F32 mid = ((midValue - minValue) * s) / (maxValue - minValue);
    const auto channel = [&](Mask isMin, Mask isMax) { return Select(spread, Select(isMin, zero, Select(isMax, s, mid)), zero); };
    c.r = channel(minIsR, maxIsR);
    c.g = channel(minIsG, maxIsG);
    c.b = channel(minIsB, maxIsB);
}

// c × 255 rounded to nearest, halves to even, NaN to 0, as the scalar conversion: the
// integer part by truncation, then the exact fraction decides.
KORRO_VECTOR_INLINE I32 RoundedChannelByte(F32 c) {
    const F32 v = c * Splat(255.0f);
    const I32 t = TruncToInt(v);
    const F32 fraction = v - ToFloat(t);
    const Mask odd = (t & Splat(1)) == Splat(1);
    const F32 half = Splat(0.5f);
    const F32 minusHalf = Splat(-0.5f);
    const Mask up = (fraction > half) | ((fraction == half) & odd);
    const Mask down = Not(up) & ((fraction < minusHalf) | ((fraction == minusHalf) & odd));
    const I32 rounded = Select(up, t + Splat(1), Select(down, t - Splat(1), t));
    return Select(v == v, rounded, Splat(0)) & Splat(0xFF);
}

KORRO_VECTOR_INLINE void ToBlendColor(const Rgb& c, F32& r, F32& g, F32& b) {
    r = ToFloat(RoundedChannelByte(c.r));
    g = ToFloat(RoundedChannelByte(c.g));
    b = ToFloat(RoundedChannelByte(c.b));
}

struct HueRule {
    static KORRO_VECTOR_INLINE void Apply(const Operands& o, F32& r, F32& g, F32& b) {
        const Rgb cb = ToWorkingColor(o.prevF);
        Rgb w = ToWorkingColor(o.inF);
        const F32 s = Saturation(cb);
        const F32 l = Luminosity(cb);
        SetSaturation(w, s);
        SetLuminosity(w, l);
        ToBlendColor(w, r, g, b);
    }
};

struct SaturationRule {
    static KORRO_VECTOR_INLINE void Apply(const Operands& o, F32& r, F32& g, F32& b) {
        const Rgb cb = ToWorkingColor(o.prevF);
        const Rgb cs = ToWorkingColor(o.inF);
        Rgb w = cb;
        const F32 s = Saturation(cs);
        const F32 l = Luminosity(cb);
        SetSaturation(w, s);
        SetLuminosity(w, l);
        ToBlendColor(w, r, g, b);
    }
};

struct ColorBlendRule {
    static KORRO_VECTOR_INLINE void Apply(const Operands& o, F32& r, F32& g, F32& b) {
        const Rgb cb = ToWorkingColor(o.prevF);
        Rgb w = ToWorkingColor(o.inF);
        SetLuminosity(w, Luminosity(cb));
        ToBlendColor(w, r, g, b);
    }
};

struct LuminosityRule {
    static KORRO_VECTOR_INLINE void Apply(const Operands& o, F32& r, F32& g, F32& b) {
        const Rgb cs = ToWorkingColor(o.inF);
        Rgb w = ToWorkingColor(o.prevF);
        SetLuminosity(w, Luminosity(cs));
        ToBlendColor(w, r, g, b);
    }
};
