// Included inside a target's namespace after Kernels.BlendFrame.inl: a run where every layer
// is Normal and covers the whole run (the common stack of full-canvas layers), blended one
// vector at a time through all its layers, the vector held in a register from layer to layer
// and stored once. An opaque source gives exactly itself over any backdrop, so a lane's
// pixel is decided from its highest opaque layer up: a vector starts from the highest layer
// above which every lane has met an opaque source, the layers beneath it are never read, and
// a lane whose own opaque layer lies higher is held clear until that layer overwrites it.

KORRO_VECTOR_INLINE bool IsNormalStackOverRun(const LayerSegment* segments, int32_t segmentCount, int32_t count) {
    for (int32_t i = 0; i < segmentCount; ++i)
        if (segments[i].mode != int32_t(BlendModes::Normal) || segments[i].offset != 0 || segments[i].count != count)
            return false;
    return true;
}

// The lanes of one vector: whole, or the run's tail (zeros past it, which are not stored).
template <bool kWhole>
KORRO_VECTOR_INLINE I32 LoadLanes(const unsigned char* at, int rest) {
    return kWhole ? LoadPixels(at) : LoadPixels(at, rest);
}

// Returns how many of the vector's layers took the full blend.
template <bool kWhole>
KORRO_VECTOR_INLINE int BlendNormalStackVector(const LayerSegment* segments, int32_t layers, unsigned char* canvas, int k,
                                               int rest, bool clearBackdrop) {
    const Mask outside = Not(FirstLanes(rest));
    const auto layer = [&](int32_t i) {
        return LoadLanes<kWhole>(reinterpret_cast<const unsigned char*>(segments[i].source) + 4 * k, rest);
    };
    // Down from the top: covered holds the lanes with an opaque source at layer i or above.
    // A lane not opaque at the layer the vector starts from is opaque higher up, and whatever
    // the layers between make of it, that layer overwrites it exactly.
    // On the way it asks for the same pixels one image row up in each layer it reads: the
    // next row's shapes mostly lie where this row's do, and the layers beneath them are not
    // read. Once a cache line: vectors narrower than one ask for theirs at its first vector.
    // Where a layer has no row up (its last row), it asks for its own pixels again, which
    // costs little.
    const bool ask = 4 * kLanes >= 64 || (4 * k) % 64 == 0;
    I32 pixels;
    int32_t i = OpaqueCoverFrom(
        layers, outside,
        [&](int32_t at) {
            const LayerSegment& segment = segments[at];
            if (ask)
                AskForLines(reinterpret_cast<const unsigned char*>(segment.rowUp ? segment.rowUp : segment.source) + 4 * k, 1);
            return layer(at);
        },
        pixels);
    // No lane met an opaque source everywhere: the fold starts from the image's own pixels
    // (or clear ones, for a new image). Else the lanes not opaque at the starting layer are
    // overwritten higher up: held clear, a clear source keeps them without a step.
    if (i < 0) pixels = clearBackdrop ? Splat(0) : LoadLanes<kWhole>(canvas + 4 * k, rest);
    else pixels = Select(IsOpaque(pixels), pixels, Splat(0));
    // Held as pixels while the layers' lanes are each clear or opaque: from an opaque layer, or
    // from an image of clear and opaque pixels, such a layer needs no blend (an opaque source
    // takes its lane, a clear one keeps it). As planes from the first full blend on (whole
    // numbers 0..255, so packing them only at the end gives the same bytes).
    int blends = 0;
    const PixelsBackdrop start{pixels};
    if (i >= 0 || All(start.Opaque() | start.Clear())) {
        for (++i; i < layers; ++i) {
            const I32 in = layer(i);
            const Mask opaque = IsOpaque(in);
            if (!All(opaque | (in == Splat(0)))) break;
            pixels = Select(opaque, in, pixels);
        }
    } else {
        i = 0;
    }
    if (i < layers) {
        Planes planes = ToPlanes(Unpack(pixels));
        for (; i < layers; ++i) {
            const I32 in = layer(i);
            const Mask opaque = IsOpaque(in);
            if (All(opaque | outside)) {
                planes = ToPlanes(Unpack(in));
                continue;
            }
            const Mask clearIn = in == Splat(0);
            if (All(opaque | clearIn | outside)) {
                // Every source lane is clear or opaque: a clear one keeps an opaque or a clear
                // backdrop, and over a partial one takes the clear step.
                const PlanesBackdrop backdrop{planes};
                if (!All(opaque | ((backdrop.Opaque() | backdrop.Clear()) & clearIn) | outside))
                    planes = NormalMode::ClearOver(planes);
                if (Any(opaque)) planes = Select(opaque, ToPlanes(Unpack(in)), planes);
                continue;
            }
            planes = NormalMode::Blend(planes, in);
            ++blends;
        }
        pixels = Pack(planes);
    }
    if (kWhole) StorePixels(canvas + 4 * k, pixels);
    else StorePixels(canvas + 4 * k, pixels, rest);
    return blends;
}

// Returns how many (vector, layer) pairs took the full blend.
KORRO_VECTOR_INLINE int32_t BlendNormalStackOverRun(const LayerSegment* segments, int32_t layers, unsigned char* canvas,
                                                    int count, bool clearBackdrop) {
    int32_t blends = 0;
    int k = 0;
    for (; k + kLanes <= count; k += kLanes)
        blends += BlendNormalStackVector<true>(segments, layers, canvas, k, kLanes, clearBackdrop);
    if (k < count) blends += BlendNormalStackVector<false>(segments, layers, canvas, k, count - k, clearBackdrop);
    return blends;
}
