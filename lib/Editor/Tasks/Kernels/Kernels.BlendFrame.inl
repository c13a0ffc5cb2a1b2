// Included inside a target's namespace, after that target's vector vocabulary (F32, I32,
// Mask, kLanes, ...): the frame of every blend mode and source-over, written once for all
// targets. Each step is the scalar step lane by lane: the same IEEE single operations in
// the same order, so every lane gives the bytes the scalar path gives.

// A true division, as the scalar path divides.
KORRO_VECTOR_INLINE F32 DivideBy255(F32 x) { return x / Splat(255.0f); }

// Channel bytes as 32-bit integers, one pixel per lane.
struct Channels {
    I32 r, g, b, a;
};

// Channel bytes as floats (exact whole numbers 0..255), one pixel per lane: the form the
// merged image takes while layers pass over it.
struct Planes {
    F32 r, g, b, a;
};

KORRO_VECTOR_INLINE Channels Unpack(I32 pixels) {
    Channels c;
    UnpackBytes(pixels, c.r, c.g, c.b, c.a);
    return c;
}
KORRO_VECTOR_INLINE Planes ToPlanes(const Channels& c) { return {ToFloat(c.r), ToFloat(c.g), ToFloat(c.b), ToFloat(c.a)}; }
KORRO_VECTOR_INLINE Channels ToChannels(const Planes& p) {
    return {TruncToInt(p.r), TruncToInt(p.g), TruncToInt(p.b), TruncToInt(p.a)};
}
KORRO_VECTOR_INLINE I32 Pack(const Planes& p) {
    return PackBytes(TruncToInt(p.r), TruncToInt(p.g), TruncToInt(p.b), TruncToInt(p.a));
}

// Source-over of the colour (r, g, b, inAlpha) onto prev. A colour above 255 (a fraction
// of the alpha lost to truncation) is stored as 255, as the scalar path does.
KORRO_VECTOR_INLINE Planes SourceOver(const Planes& prev, F32 r, F32 g, F32 b, F32 inAlpha) {
    const F32 ia = DivideBy255(inAlpha);
    const F32 k = Splat(1.0f) - ia;
    const F32 kPrevAlpha = k * prev.a;
    const F32 af = kPrevAlpha + inAlpha;
    const F32 alpha = Truncate(af);
    // For alpha 0, s = 1 is 255 / 255, so no lane divides by zero.
    const F32 byteMax = Splat(255.0f);
    const F32 s = byteMax / Select(alpha == Splat(0.0f), byteMax, alpha);
    const F32 w = DivideBy255(kPrevAlpha);
    return {Min(Truncate(((ia * r) + (w * prev.r)) * s), byteMax),
            Min(Truncate(((ia * g) + (w * prev.g)) * s), byteMax),
            Min(Truncate(((ia * b) + (w * prev.b)) * s), byteMax), alpha};
}

// What a rule may read of the two pixels; the forms it does not use are never computed.
struct Operands {
    Channels prev, in;  // bytes as integers
    Planes prevF, inF;  // bytes as floats
};

struct NormalMode {
    static KORRO_VECTOR_INLINE Planes Blend(const Planes& prev, I32 in) {
        const Planes i = ToPlanes(Unpack(in));
        return SourceOver(prev, i.r, i.g, i.b, i.a);
    }
};

// The frame of every other mode: a clear previous pixel (all four bytes 0) takes the
// incoming one unchanged; otherwise the rule's blend colour, with the incoming alpha, goes
// over it. Rule::Apply(operands, r, g, b) gives the blend colour's channels, whole numbers
// 0..255 as floats.
template <class Rule>
struct FramedMode {
    static KORRO_VECTOR_INLINE Planes Blend(const Planes& prev, I32 in) {
        const Channels i = Unpack(in);
        const Operands o{ToChannels(prev), i, prev, ToPlanes(i)};
        F32 r, g, b;
        Rule::Apply(o, r, g, b);
        const Planes blended = SourceOver(prev, r, g, b, o.inF.a);
        // The sum of four whole numbers 0..255 is exact: 0 only when all are.
        const Mask clear = ((prev.r + prev.g) + (prev.b + prev.a)) == Splat(0.0f);
        return {Select(clear, o.inF.r, blended.r), Select(clear, o.inF.g, blended.g),
                Select(clear, o.inF.b, blended.b), Select(clear, o.inF.a, blended.a)};
    }
};

// Rule::Channel(prevChannel, inChannel) applied to r, g, b alike, on floats.
template <class Rule>
struct SeparableRule {
    static KORRO_VECTOR_INLINE void Apply(const Operands& o, F32& r, F32& g, F32& b) {
        r = Rule::Channel(o.prevF.r, o.inF.r);
        g = Rule::Channel(o.prevF.g, o.inF.g);
        b = Rule::Channel(o.prevF.b, o.inF.b);
    }
};

// canvas[k] = Mode(canvas[k], layer[k]) for k < count, on pixels; the tail is one partial
// vector.
template <class Mode>
KORRO_VECTOR_INLINE void BlendRunWith(const unsigned char* layer, unsigned char* canvas, int count) {
    int k = 0;
    for (; k + kLanes <= count; k += kLanes) {
        const Planes prev = ToPlanes(Unpack(LoadPixels(canvas + 4 * k)));
        StorePixels(canvas + 4 * k, Pack(Mode::Blend(prev, LoadPixels(layer + 4 * k))));
    }
    if (k < count) {
        const int rest = count - k;
        const Planes prev = ToPlanes(Unpack(LoadPixels(canvas + 4 * k, rest)));
        StorePixels(canvas + 4 * k, Pack(Mode::Blend(prev, LoadPixels(layer + 4 * k, rest))), rest);
    }
}

// The same on a run of the merged image held as planes: plane c of pixel k at
// planes[c * kPlaneStride + k]. Lanes past count are left as they were.
// The last vector of a segment may reach up to kLanes - 1 lanes past the run: the planes
// have room for them, and they hold zeros.
inline constexpr int kPlaneStride = kLayersRunPixels + 2 * kLanes;
template <class Mode>
KORRO_VECTOR_INLINE void BlendPlanesWith(const unsigned char* layer, float* planes, int count) {
    for (int k = 0; k < count; k += kLanes) {
        float* at = planes + k;
        const Planes prev{LoadFloats(at), LoadFloats(at + kPlaneStride), LoadFloats(at + 2 * kPlaneStride),
                          LoadFloats(at + 3 * kPlaneStride)};
        const I32 in = count - k >= kLanes ? LoadPixels(layer + 4 * k) : LoadPixels(layer + 4 * k, count - k);
        Planes next = Mode::Blend(prev, in);
        if (count - k < kLanes) {  // the lanes past the segment keep their pixels
            const Mask inside = FirstLanes(count - k);
            next = {Select(inside, next.r, prev.r), Select(inside, next.g, prev.g), Select(inside, next.b, prev.b),
                    Select(inside, next.a, prev.a)};
        }
        StoreFloats(at, next.r);
        StoreFloats(at + kPlaneStride, next.g);
        StoreFloats(at + 2 * kPlaneStride, next.b);
        StoreFloats(at + 3 * kPlaneStride, next.a);
    }
}

// The run of the image into planes (zeros for one whole vector past count) and back.
KORRO_VECTOR_INLINE void LoadRunPlanes(const unsigned char* canvas, float* planes, int count) {
    for (int k = 0; k < count + kLanes; k += kLanes) {
        const int rest = count - k > 0 ? count - k : 0;
        const I32 pixels = rest >= kLanes ? LoadPixels(canvas + 4 * k) : LoadPixels(canvas + 4 * k, rest);
        const Planes p = ToPlanes(Unpack(pixels));
        StoreFloats(planes + k, p.r);
        StoreFloats(planes + kPlaneStride + k, p.g);
        StoreFloats(planes + 2 * kPlaneStride + k, p.b);
        StoreFloats(planes + 3 * kPlaneStride + k, p.a);
    }
}
KORRO_VECTOR_INLINE void StoreRunPlanes(const float* planes, unsigned char* canvas, int count) {
    for (int k = 0; k < count; k += kLanes) {
        const Planes p{LoadFloats(planes + k), LoadFloats(planes + kPlaneStride + k),
                       LoadFloats(planes + 2 * kPlaneStride + k), LoadFloats(planes + 3 * kPlaneStride + k)};
        if (count - k >= kLanes) StorePixels(canvas + 4 * k, Pack(p));
        else StorePixels(canvas + 4 * k, Pack(p), count - k);
    }
}
