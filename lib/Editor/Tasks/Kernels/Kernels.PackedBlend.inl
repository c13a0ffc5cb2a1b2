// Included inside a target's namespace after Kernels.BlendFrame.inl: one layer over a run of
// pixels with the short-cuts taken lane by lane. A vector whose lanes mostly take a
// short-cut would pay the full blend for all of them; instead every lane gets its short-cut
// without a branch, and only the lanes that need the full blend are gathered, blended
// kLanes at a time, and written back. The pixels of one layer are independent of each
// other, so packing some of them apart within the layer's pass changes no byte.

// The lanes of one vector by what they need: take (become the source pixel) and blend (the
// full blend); the rest keep their pixel. The same kinds as the modes' StepFor, per lane.
// Lanes past a segment's end (outside) hold zeros from the load and keep their pixels.
template <class Backdrop>
KORRO_VECTOR_INLINE void LaneKinds(const NormalMode*, const Backdrop& prev, I32 in, Mask outside, Mask& take, Mask& blend) {
    take = IsOpaque(in);
    const Mask keep = ((in == Splat(0)) & (prev.Opaque() | prev.Clear())) | outside;
    blend = Not(take | keep);
}

// Pixels of a layer taken together: the pass's packed lanes fit in one chunk's buffers.
inline constexpr int kPackedChunk = kLayersRunPixels;

// canvas[k] = Mode(canvas[k], layer[k]) for k < count (at most kPackedChunk). Returns how
// many vectors had a lane that needed the full blend.
// Every lane first gets its short-cut (the lanes to pack keep their pixel) and the vectors
// with lanes to pack are listed, both without a branch. Then the lanes to pack of the
// listed vectors are packed side by side in registers, blended kLanes at a time, and
// expanded back into their vectors. Every load of the canvas or of the blends reads whole
// vectors that were stored whole, so the processor serves it from its stores without
// waiting for them to reach the cache.
template <class Mode>
KORRO_VECTOR_INLINE int BlendChunkPacked(const unsigned char* layer, unsigned char* canvas, int count) {
    constexpr int kVectors = kPackedChunk / kLanes;
    int vectors[kVectors];
    int lanes[kVectors];
    alignas(64) uint32_t blended[kPackedChunk + 2 * kLanes];  // room for two vectors past the end
    int marked = 0;
    for (int k = 0; k < count; k += kLanes) {
        const int rest = count - k < kLanes ? count - k : kLanes;
        const I32 in = rest == kLanes ? LoadPixels(layer + 4 * k) : LoadPixels(layer + 4 * k, rest);
        const I32 prev = rest == kLanes ? LoadPixels(canvas + 4 * k) : LoadPixels(canvas + 4 * k, rest);
        Mask take, blend;
        LaneKinds(static_cast<const Mode*>(nullptr), PixelsBackdrop{prev}, in, Not(FirstLanes(rest)), take, blend);
        const I32 next = Select(take, in, prev);
        if (rest == kLanes) StorePixels(canvas + 4 * k, next);
        else StorePixels(canvas + 4 * k, next, rest);
        // Noted without a branch: the entry is overwritten unless some lane is to be packed.
        const int bits = LaneBits(blend);
        vectors[marked] = k;
        lanes[marked] = bits;
        marked += bits != 0;
    }
    const auto blendInto = [&](uint32_t* to, I32 in, I32 prev) {
        StorePixels(to, Pack(Mode::Blend(ToPlanes(Unpack(prev)), in)));
    };
    // Lanes to pack gather in sources and backdrops from lane `filled` on.
    I32 sources = Splat(0), backdrops = Splat(0);
    int filled = 0, groups = 0;
    for (int i = 0; i < marked; ++i) {
        const int k = vectors[i], bits = lanes[i];
        const int rest = count - k < kLanes ? count - k : kLanes;
        const I32 in = rest == kLanes ? LoadPixels(layer + 4 * k) : LoadPixels(layer + 4 * k, rest);
        const I32 prev = rest == kLanes ? LoadPixels(canvas + 4 * k) : LoadPixels(canvas + 4 * k, rest);
        // The packed lanes' numbers in order, once for both pixels.
        const I32 order = Compress(LaneNumbers(), bits);
        const I32 placed = ShiftUp(order, filled);
        sources = PermuteFrom(sources, in, placed, filled);
        backdrops = PermuteFrom(backdrops, prev, placed, filled);
        const int added = CountBits(bits);
        filled += added;
        if (filled >= kLanes) {
            blendInto(blended + kLanes * groups++, sources, backdrops);
            filled -= kLanes;
            const I32 carried = ShiftDown(order, added - filled);
            sources = Permute(in, carried);
            backdrops = Permute(prev, carried);
        }
    }
    // The last group's lanes past the packed ones are blended too and never written back.
    if (filled > 0) blendInto(blended + kLanes * groups++, sources, backdrops);
    StorePixels(blended + kLanes * groups, Splat(0));
    int done = 0;
    for (int i = 0; i < marked; ++i) {
        const int k = vectors[i], bits = lanes[i];
        unsigned char* at = canvas + 4 * k;
        if (k + kLanes <= count) StorePixels(at, ExpandInto(LoadPixels(at), LoadWindow(blended, done), bits));
        else StorePixels(at, ExpandInto(LoadPixels(at, count - k), LoadWindow(blended, done), bits), count - k);
        done += CountBits(bits);
    }
    return marked;
}

template <class Mode>
KORRO_VECTOR_INLINE int BlendRunPacked(const unsigned char* layer, unsigned char* canvas, int count) {
    int blends = 0;
    for (int k = 0; k < count; k += kPackedChunk) {
        const int n = count - k < kPackedChunk ? count - k : kPackedChunk;
        blends += BlendChunkPacked<Mode>(layer + 4 * k, canvas + 4 * k, n);
    }
    return blends;
}
#define KORRO_KERNELS_PACK_LANES 1
