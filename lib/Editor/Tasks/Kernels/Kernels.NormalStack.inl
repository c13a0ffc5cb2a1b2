// Included inside a target's namespace after Kernels.BlendFrame.inl: a run where every layer
// is Normal and covers the whole run (the common stack of full-canvas layers), blended one
// vector at a time through all its layers, the vector held in a register from layer to layer
// and stored once. An opaque source gives itself over any backdrop, so a vector starts from
// the highest layer opaque in every lane, and the layers beneath it are never blended.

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
KORRO_VECTOR_INLINE int BlendNormalStackVector(const LayerSegment* segments, int32_t layers, unsigned char* canvas,
                                                int k, int rest) {
    const Mask outside = Not(FirstLanes(rest));
    const auto layer = [&](int32_t i) {
        return LoadLanes<kWhole>(reinterpret_cast<const unsigned char*>(segments[i].source) + 4 * k, rest);
    };
    int32_t i = layers - 1;
    I32 pixels;
    for (; i >= 0; --i) {
        pixels = layer(i);
        if (All(IsOpaque(pixels) | outside)) break;
    }
    // No layer opaque in every lane: the fold starts from the image's own pixels.
    if (i < 0) pixels = LoadLanes<kWhole>(canvas + 4 * k, rest);
    // While every lane of the vector is clear or opaque (the lanes outside are zeros), as
    // the opaque layer makes it and the short-cuts keep it, a layer whose lanes are each
    // clear or opaque needs no blend; held as pixels till then, as planes from the first
    // full blend on (whole numbers 0..255, so packing them only at the end gives the same
    // bytes).
    const PixelsBackdrop backdrop{pixels};
    if (i >= 0 || All(backdrop.Opaque() | backdrop.Clear())) {
        for (++i; i < layers; ++i) {
            const I32 in = layer(i);
            const Mask opaque = IsOpaque(in);
            if (!All(opaque | (in == Splat(0)))) break;
            pixels = Select(opaque, in, pixels);
        }
    } else {
        i = 0;
    }
    int blends = 0;
    if (i < layers) {
        Planes planes = ToPlanes(Unpack(pixels));
        for (; i < layers; ++i) {
            const I32 in = layer(i);
            Mask take;
            switch (NormalMode::Plan(PlanesBackdrop{planes}, in, outside, take)) {
                case Step::Keep: break;
                case Step::TakeSource: planes = Select(take, ToPlanes(Unpack(in)), planes); break;
                case Step::OpaqueRule:  // never planned in Normal
                case Step::Blend:
                    planes = NormalMode::Blend(planes, in);
                    ++blends;
                    break;
            }
        }
        pixels = Pack(planes);
    }
    if (kWhole) StorePixels(canvas + 4 * k, pixels);
    else StorePixels(canvas + 4 * k, pixels, rest);
    return blends;
}

// Returns how many (vector, layer) pairs took the full blend.
KORRO_VECTOR_INLINE int32_t BlendNormalStackOverRun(const LayerSegment* segments, int32_t layers, unsigned char* canvas,
                                                 int count) {
    int32_t blends = 0;
    int k = 0;
    for (; k + kLanes <= count; k += kLanes) blends += BlendNormalStackVector<true>(segments, layers, canvas, k, kLanes);
    if (k < count) blends += BlendNormalStackVector<false>(segments, layers, canvas, k, count - k);
    return blends;
}
