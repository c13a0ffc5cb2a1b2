// Included inside a target's namespace, after that target's vector vocabulary (F32, I32,
// Mask, kLanes, ...): the frame of every blend mode and source-over, written once for all
// targets. Each step is the scalar step lane by lane: the same IEEE single operations in
// the same order, so every lane gives the bytes the scalar path gives.

struct Channels {
    I32 r, g, b, a;
};

KORRO_VECTOR_INLINE Channels Unpack(I32 pixels) {
    const I32 byte = Splat(0xFF);
    return {pixels & byte, ShiftRight<8>(pixels) & byte, ShiftRight<16>(pixels) & byte, ShiftRight<24>(pixels)};
}

KORRO_VECTOR_INLINE I32 Pack(I32 r, I32 g, I32 b, I32 a) {
    return r | ShiftLeft<8>(g) | ShiftLeft<16>(b) | ShiftLeft<24>(a);
}

// Source-over of the colour (r, g, b, a) onto prev. A colour above 255 (a fraction of the
// alpha lost to truncation) is stored as 255, as the scalar path does.
KORRO_VECTOR_INLINE I32 SourceOver(const Channels& prev, I32 r, I32 g, I32 b, I32 a) {
    const F32 inAlpha = ToFloat(a);
    const F32 ia = DivideBy255(inAlpha);
    const F32 k = Splat(1.0f) - ia;
    const F32 kPrevAlpha = k * ToFloat(prev.a);
    const F32 af = kPrevAlpha + inAlpha;
    const I32 alpha = TruncToInt(af);
    // For alpha 0, s = 1 is 255 / 255, so no lane divides by zero.
    const F32 s = Splat(255.0f) / ToFloat(Select(alpha == Splat(0), Splat(255), alpha));
    const F32 w = DivideBy255(kPrevAlpha);
    const I32 byteMax = Splat(255);
    const I32 outR = Min(TruncToInt(((ia * ToFloat(r)) + (w * ToFloat(prev.r))) * s), byteMax);
    const I32 outG = Min(TruncToInt(((ia * ToFloat(g)) + (w * ToFloat(prev.g))) * s), byteMax);
    const I32 outB = Min(TruncToInt(((ia * ToFloat(b)) + (w * ToFloat(prev.b))) * s), byteMax);
    return Pack(outR, outG, outB, alpha);
}

struct NormalMode {
    static KORRO_VECTOR_INLINE I32 Blend(I32 prev, I32 in) {
        const Channels p = Unpack(prev);
        const Channels i = Unpack(in);
        return SourceOver(p, i.r, i.g, i.b, i.a);
    }
};

// The frame of every other mode: a clear previous pixel takes the incoming one unchanged;
// otherwise the rule's blend colour, with the incoming alpha, goes over it.
// Rule::Apply(p, i, r, g, b) gives the blend colour's channels.
template <class Rule>
struct FramedMode {
    static KORRO_VECTOR_INLINE I32 Blend(I32 prev, I32 in) {
        const Channels p = Unpack(prev);
        const Channels i = Unpack(in);
        I32 r, g, b;
        Rule::Apply(p, i, r, g, b);
        return Select(prev == Splat(0), in, SourceOver(p, r, g, b, i.a));
    }
};

// Rule::Channel(prevChannel, inChannel) applied to r, g, b alike.
template <class Rule>
struct SeparableRule {
    static KORRO_VECTOR_INLINE void Apply(const Channels& p, const Channels& i, I32& r, I32& g, I32& b) {
        r = Rule::Channel(p.r, i.r);
        g = Rule::Channel(p.g, i.g);
        b = Rule::Channel(p.b, i.b);
    }
};

// canvas[k] = Mode(canvas[k], layer[k]) for k < count; the tail is one partial vector.
template <class Mode>
KORRO_VECTOR_INLINE void BlendRunWith(const unsigned char* layer, unsigned char* canvas, int count) {
    int k = 0;
    for (; k + kLanes <= count; k += kLanes)
        StorePixels(canvas + 4 * k, Mode::Blend(LoadPixels(canvas + 4 * k), LoadPixels(layer + 4 * k)));
    if (k < count) {
        const int rest = count - k;
        StorePixels(canvas + 4 * k, Mode::Blend(LoadPixels(canvas + 4 * k, rest), LoadPixels(layer + 4 * k, rest)),
                    rest);
    }
}
