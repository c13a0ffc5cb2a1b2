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

// fl(a / 255) for the whole numbers a = 0..255 without a division: 1/255 is 2^-8 (a times it
// is exact) plus 1/65280, and the rounded sum is the rounded quotient for every such a.
KORRO_VECTOR_INLINE F32 ByteOver255(F32 a) { return (a * Splat(1.0f / 256.0f)) + (a * Splat(1.0f / 65280.0f)); }

// Source-over of the colour (r, g, b, inAlpha) onto prev: inAlpha and prev whole numbers
// 0..255, the colour whole numbers 0..255 or +-0. A colour above 255 (a fraction of the alpha
// lost to truncation) is stored as 255, as the scalar path does.
KORRO_VECTOR_INLINE Planes SourceOver(const Planes& prev, F32 r, F32 g, F32 b, F32 inAlpha) {
    const F32 ia = ByteOver255(inAlpha);
    const F32 k = Splat(1.0f) - ia;
    const F32 kPrevAlpha = k * prev.a;
    const F32 af = kPrevAlpha + inAlpha;
    const F32 alpha = Truncate(af);
    // Alpha 0 comes only from a clear alpha over a clear alpha (ia = 0 and w = 0), where the
    // sums below are +0 and stay +0 for any finite s: 255 / 1 serves as well as 1.
    const F32 byteMax = Splat(255.0f);
    const F32 s = byteMax / MaxOfOrdered(alpha, Splat(1.0f));
    const F32 w = DivideBy255(kPrevAlpha);
    return {MinOfOrdered(Truncate(((ia * r) + (w * prev.r)) * s), byteMax),
            MinOfOrdered(Truncate(((ia * g) + (w * prev.g)) * s), byteMax),
            MinOfOrdered(Truncate(((ia * b) + (w * prev.b)) * s), byteMax), alpha};
}

// What a rule may read of the two pixels; the forms it does not use are never computed.
struct Operands {
    Channels prev, in;  // bytes as integers
    Planes prevF, inF;  // bytes as floats
};

KORRO_VECTOR_INLINE Planes Select(Mask m, const Planes& t, const Planes& f) {
    return {Select(m, t.r, f.r), Select(m, t.g, f.g), Select(m, t.b, f.b), Select(m, t.a, f.a)};
}
KORRO_VECTOR_INLINE Mask IsOpaque(I32 pixels) { return ShiftRight<24>(pixels) == Splat(255); }

// The backdrop of a vector as a plan reads it: held as planes, or as pixels. Clear: all four
// bytes 0 (the sum of four whole numbers 0..255 is exact, 0 only when all are).
struct PlanesBackdrop {
    const Planes& p;
    KORRO_VECTOR_INLINE Mask Opaque() const { return p.a == Splat(255.0f); }
    KORRO_VECTOR_INLINE Mask Clear() const { return ((p.r + p.g) + (p.b + p.a)) == Splat(0.0f); }
};
struct PixelsBackdrop {
    I32 p;
    KORRO_VECTOR_INLINE Mask Opaque() const { return IsOpaque(p); }
    KORRO_VECTOR_INLINE Mask Clear() const { return p == Splat(0); }
};

// What a vector needs, decided by a mode's StepFor from the kinds of its pixels. A short-cut is
// taken only when it holds for every lane, and each gives exactly the bytes of the full
// blend, as the arithmetic of source-over and of the frame shows. Keep: every pixel stays.
// TakeSource: the lanes of `take` become the source pixel, the others stay. OpaqueRule:
// every source lane is opaque, so over a backdrop that is not clear the result is the rule's
// colour with alpha 255 (what source-over makes of it), without source-over's divisions.
// Blend: the full blend (some lane mixes partial alphas, or a clear source lands on a
// partial backdrop, where the colour goes through divisions that need not return it).
// Lanes past a segment's end (outside) hold zeros from the load and keep their pixels.
enum class Step { Keep, TakeSource, OpaqueRule, Blend };

struct NormalMode {
    static KORRO_VECTOR_INLINE Planes Blend(const Planes& prev, I32 in) {
        const Planes i = ToPlanes(Unpack(in));
        return SourceOver(prev, i.r, i.g, i.b, i.a);
    }
    // An opaque source gives itself over any backdrop (its weight is 1, the backdrop's 0); a
    // clear source gives an opaque or a clear backdrop back unchanged.
    template <class Backdrop>
    static KORRO_VECTOR_INLINE Step StepFor(const Backdrop& prev, I32 in, Mask outside, Mask& take) {
        take = IsOpaque(in);
        if (All(take)) return Step::TakeSource;
        const Mask clearIn = in == Splat(0);
        // A lane with a partial source blends whatever lies beneath it: the backdrop's tests
        // can wait until every source lane is opaque or clear.
        if (!All(take | clearIn | outside)) return Step::Blend;
        const Mask keep = (clearIn & (prev.Opaque() | prev.Clear())) | outside;
        if (!All(take | keep)) return Step::Blend;
        return Any(take) ? Step::TakeSource : Step::Keep;
    }
    // Never planned: in Normal an opaque source takes itself.
    static KORRO_VECTOR_INLINE Planes OpaqueRule(const Planes& prev, I32) { return prev; }
    // Blend of a clear source (all four bytes 0) onto every lane: source-over with incoming
    // alpha 0 is ia = 0, k = 1, w = fl(a / 255) and sums with +0, so dropping those identities
    // leaves the same operations and the same bytes. Over an opaque or a clear backdrop it
    // gives the backdrop back; over a partial one the colour need not come back.
    static KORRO_VECTOR_INLINE Planes ClearOver(const Planes& prev) {
        const F32 w = ByteOver255(prev.a);
        const F32 byteMax = Splat(255.0f);
        const F32 s = byteMax / MaxOfOrdered(prev.a, Splat(1.0f));
        return {MinOfOrdered(Truncate((w * prev.r) * s), byteMax), MinOfOrdered(Truncate((w * prev.g) * s), byteMax),
                MinOfOrdered(Truncate((w * prev.b) * s), byteMax), prev.a};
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
        return Select(PlanesBackdrop{prev}.Clear(), o.inF, blended);
    }
    // A clear backdrop takes the source (the frame's own step); a clear source gives an
    // opaque backdrop back (its weight is 0, the backdrop's 1).
    template <class Backdrop>
    static KORRO_VECTOR_INLINE Step StepFor(const Backdrop& prev, I32 in, Mask outside, Mask& take) {
        take = prev.Clear() & Not(outside);
        const Mask keep = ((in == Splat(0)) & prev.Opaque()) | outside;
        if (All(keep | take)) return Any(take) ? Step::TakeSource : Step::Keep;
        return All(IsOpaque(in) | outside) ? Step::OpaqueRule : Step::Blend;
    }
    // The blend of an opaque source, every lane: the frame's step for a clear backdrop, else
    // the rule's colour truncated and capped as source-over would, with alpha 255.
    static KORRO_VECTOR_INLINE Planes OpaqueRule(const Planes& prev, I32 in) {
        const Channels i = Unpack(in);
        const Operands o{ToChannels(prev), i, prev, ToPlanes(i)};
        F32 r, g, b;
        Rule::Apply(o, r, g, b);
        const F32 byteMax = Splat(255.0f);
        const Planes blended{Min(Truncate(r), byteMax), Min(Truncate(g), byteMax), Min(Truncate(b), byteMax), byteMax};
        return Select(PlanesBackdrop{prev}.Clear(), o.inF, blended);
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
// vector. Returns how many vectors took the full blend.
template <class Mode>
KORRO_VECTOR_INLINE int BlendRunWith(const unsigned char* layer, unsigned char* canvas, int count) {
    int blends = 0;
    for (int k = 0; k < count; k += kLanes) {
        const int rest = count - k < kLanes ? count - k : kLanes;
        const I32 in = rest == kLanes ? LoadPixels(layer + 4 * k) : LoadPixels(layer + 4 * k, rest);
        const I32 prev = rest == kLanes ? LoadPixels(canvas + 4 * k) : LoadPixels(canvas + 4 * k, rest);
        Mask take;
        I32 next;
        switch (Mode::StepFor(PixelsBackdrop{prev}, in, Not(FirstLanes(rest)), take)) {
            case Step::Keep: continue;
            case Step::TakeSource: next = Select(take, in, prev); break;
            case Step::OpaqueRule: next = Pack(Mode::OpaqueRule(ToPlanes(Unpack(prev)), in)); break;
            case Step::Blend:
                next = Pack(Mode::Blend(ToPlanes(Unpack(prev)), in));
                ++blends;
                break;
        }
        if (rest == kLanes) StorePixels(canvas + 4 * k, next);
        else StorePixels(canvas + 4 * k, next, rest);  // the lanes past count are not stored
    }
    return blends;
}

// The same on a run of the merged image held as planes: plane c of pixel k at
// planes[c * kPlaneStride + k]. Lanes past count are left as they were.
// The last vector of a segment may reach up to kLanes - 1 lanes past the run: the planes
// have room for them, and they hold zeros.
inline constexpr int kPlaneStride = kLayersRunPixels + 2 * kLanes;

KORRO_VECTOR_INLINE Planes LoadPlanes(const float* at) {
    return {LoadFloats(at), LoadFloats(at + kPlaneStride), LoadFloats(at + 2 * kPlaneStride), LoadFloats(at + 3 * kPlaneStride)};
}
KORRO_VECTOR_INLINE void StorePlanes(float* at, const Planes& p) {
    StoreFloats(at, p.r);
    StoreFloats(at + kPlaneStride, p.g);
    StoreFloats(at + 2 * kPlaneStride, p.b);
    StoreFloats(at + 3 * kPlaneStride, p.a);
}

// One vector of planes, held in registers, under the source pixels in, of which the lanes
// outside do not count (none when whole, which spares the select). Returns 1 for a full blend.
template <class Mode, bool whole>
KORRO_VECTOR_INLINE int BlendPlanesVector(I32 in, Planes& p, Mask outside) {
    Mask take;
    Planes next;
    int blends = 0;
    switch (Mode::StepFor(PlanesBackdrop{p}, in, outside, take)) {
        case Step::Keep: return 0;
        case Step::TakeSource: next = Select(take, ToPlanes(Unpack(in)), p); break;
        case Step::OpaqueRule: next = Mode::OpaqueRule(p, in); break;
        case Step::Blend:
            next = Mode::Blend(p, in);
            blends = 1;
            break;
    }
    p = whole ? next : Select(outside, p, next);
    return blends;
}

// Asks the processor for the cache lines of bytes at p (a hint, no access), with the farthest
// hint short of non-temporal: the nearest one kept too many requests waiting at once.
KORRO_VECTOR_INLINE void AskForLines(const unsigned char* p, int bytes) {
    for (int b = 0; b < bytes; b += 64) __builtin_prefetch(p + b, 0, 1);
}

// Where a group's planes live between its layers: in the run's plane buffer, or nowhere
// when one group covers the whole run, which then goes from its pixels (or clear ones, for
// a new image) to planes in registers and back.
struct HeldAsPlanes {
    float* planes;
    KORRO_VECTOR_INLINE Planes Load(int k, int) const { return LoadPlanes(planes + k); }
    KORRO_VECTOR_INLINE void Store(int k, const Planes& p, int) const { StorePlanes(planes + k, p); }
};
struct HeldAsPixels {
    unsigned char* canvas;
    bool clear;
    KORRO_VECTOR_INLINE Planes Load(int k, int rest) const {
        if (clear) return ToPlanes(Unpack(Splat(0)));
        return ToPlanes(Unpack(rest >= kLanes ? LoadPixels(canvas + 4 * k) : LoadPixels(canvas + 4 * k, rest)));
    }
    KORRO_VECTOR_INLINE void Store(int k, const Planes& p, int rest) const {
        if (rest >= kLanes) StorePixels(canvas + 4 * k, Pack(p));
        else StorePixels(canvas + 4 * k, Pack(p), rest);
    }
};

// Only in Normal does an opaque source give itself over any backdrop (its weight is 1, the
// backdrop's 0), so that the layers beneath one opaque in every lane change nothing.
template <class Mode>
inline constexpr bool kOpaqueSourceCovers = false;
template <>
inline constexpr bool kOpaqueSourceCovers<NormalMode> = true;

// Looking down from the top layer, the first layer at which every lane of a vector has met
// an opaque source, or -1. From there on the fold needs no backdrop: that layer's pixels
// serve as one, since a lane not opaque in it is opaque in a layer above, which overwrites
// whatever lies beneath exactly. layerAt(i): the vector of layer i; covered: the lanes
// that need no opaque source (outside the segment); cover: that layer's vector, when found.
template <class LayerAt>
KORRO_VECTOR_INLINE int OpaqueCoverFrom(int layerCount, Mask covered, const LayerAt& layerAt, I32& cover) {
    for (int i = layerCount - 1; i >= 0; --i) {
        cover = layerAt(i);
        covered = covered | IsOpaque(cover);
        if (All(covered)) return i;
    }
    return -1;
}

// One vector of the planes, pixels k .. k + rest - 1 of the count, through every layer: in
// Normal from its opaque cover where it has one, never reading the layers beneath. Those
// count as blended, since a run of the stack form would skip them just the same: they speak
// for neither form. ahead[i]: where to ask for the pixels layer i needs next, a line per
// vector, so that the requests spread over the blends.
template <class Mode, bool kWhole, class Held>
KORRO_VECTOR_INLINE int BlendPlanesColumn(const unsigned char* const* layers, const unsigned char* const* ahead, int layerCount,
                                          Held held, int k, int rest) {
    const Mask outside = Not(FirstLanes(rest));
    const auto layerAt = [&](int i) { return kWhole ? LoadPixels(layers[i] + 4 * k) : LoadPixels(layers[i] + 4 * k, rest); };
    Planes p;
    int i = 0, blends = 0;
    if constexpr (kOpaqueSourceCovers<Mode>) {
        I32 coverPixels;
        const int from = OpaqueCoverFrom(layerCount, outside, layerAt, coverPixels);
        if (from >= 0) {
            for (; i <= from; ++i) AskForLines(ahead[i] + 4 * k, 4 * kLanes);
            const Planes cover = ToPlanes(Unpack(coverPixels));
            // The lanes past count keep what the held planes have there.
            p = kWhole ? cover : Select(outside, held.Load(k, rest), cover);
            blends = i;
        }
    }
    if (i == 0) p = held.Load(k, rest);
    for (; i < layerCount; ++i) {
        AskForLines(ahead[i] + 4 * k, 4 * kLanes);
        blends += BlendPlanesVector<Mode, kWhole>(layerAt(i), p, outside);
    }
    held.Store(k, p, rest);
    return blends;
}

// Layers of one mode over the same count pixels of the run, in order: each vector of the
// planes is loaded once, goes through every layer in registers and is stored once. In the
// modes other than Normal two vectors go side by side, so the processor has a second chain
// of layers to work on while one waits on its divisions; a Normal vector goes alone, since
// it starts from its own opaque cover, and two side by side would have to share the lower.
template <class Mode, class Held>
KORRO_VECTOR_INLINE int BlendPlanesWith(const unsigned char* const* layers, const unsigned char* const* ahead, int layerCount,
                                        Held held, int count) {
    int blends = 0;
    int k = 0;
    if constexpr (!kOpaqueSourceCovers<Mode>) {
        const Mask none = Not(FirstLanes(kLanes));
        for (; k + 2 * kLanes <= count; k += 2 * kLanes) {
            Planes p0 = held.Load(k, kLanes), p1 = held.Load(k + kLanes, kLanes);
            for (int i = 0; i < layerCount; ++i) {
                AskForLines(ahead[i] + 4 * k, 2 * 4 * kLanes);
                const unsigned char* layer = layers[i] + 4 * k;
                blends += BlendPlanesVector<Mode, true>(LoadPixels(layer), p0, none);
                blends += BlendPlanesVector<Mode, true>(LoadPixels(layer + 4 * kLanes), p1, none);
            }
            held.Store(k, p0, kLanes);
            held.Store(k + kLanes, p1, kLanes);
        }
    }
    for (; k + kLanes <= count; k += kLanes) blends += BlendPlanesColumn<Mode, true>(layers, ahead, layerCount, held, k, kLanes);
    if (k < count) blends += BlendPlanesColumn<Mode, false>(layers, ahead, layerCount, held, k, count - k);
    return blends;
}

// The run of the image (or clear pixels) into planes (zeros for one whole vector past
// count) and back.
KORRO_VECTOR_INLINE void LoadRunPlanes(const unsigned char* canvas, float* planes, int count, bool clear) {
    for (int k = 0; k < count + kLanes; k += kLanes) {
        const int rest = count - k > 0 && !clear ? count - k : 0;
        const I32 pixels = rest >= kLanes ? LoadPixels(canvas + 4 * k) : LoadPixels(canvas + 4 * k, rest);
        StorePlanes(planes + k, ToPlanes(Unpack(pixels)));
    }
}
KORRO_VECTOR_INLINE void StoreRunPlanes(const float* planes, unsigned char* canvas, int count) {
    for (int k = 0; k < count; k += kLanes) {
        const Planes p = LoadPlanes(planes + k);
        if (count - k >= kLanes) StorePixels(canvas + 4 * k, Pack(p));
        else StorePixels(canvas + 4 * k, Pack(p), count - k);
    }
}
