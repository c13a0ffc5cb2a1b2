// Included inside a target's namespace after the kernels: the entries every target defines,
// declared in Kernels.h. The mode is chosen once per run.

// Calls Run<Mode>::With(arguments...) for the mode the value selects; Normal and values
// outside the table take NormalMode.
template <template <class> class Run, class... Arguments>
KORRO_VECTOR_INLINE int WithMode(int32_t mode, Arguments... arguments) {
    switch (mode) {
#define KORRO_VECTOR_MODE_Normal(value, name)
#define KORRO_VECTOR_MODE_Separable(value, name) \
    case value:                                  \
        return Run<FramedMode<SeparableRule<name##Rule>>>::With(arguments...);
#define KORRO_VECTOR_MODE_WholeColor(value, name) \
    case value:                                   \
        return Run<FramedMode<name##Rule>>::With(arguments...);
#define KORRO_BLEND_MODE(value, name, kind, ...) KORRO_VECTOR_MODE_##kind(value, name)
#include "korro/BlendModeTable.def"
#undef KORRO_BLEND_MODE
#undef KORRO_VECTOR_MODE_Normal
#undef KORRO_VECTOR_MODE_Separable
#undef KORRO_VECTOR_MODE_WholeColor
        default: return Run<NormalMode>::With(arguments...);
    }
}

// Each returns how many of its vectors had a lane that needed the full blend.
template <class Mode>
struct PixelRun {
    static int With(const unsigned char* layer, unsigned char* canvas, int count) {
        return BlendRunWith<Mode>(layer, canvas, count);
    }
};
// Only Normal, the mode of nearly every real layer, has a kernel that goes straight from a
// run's pixels to planes and back: each kernel is compiled for every mode and target.
template <class Mode>
inline constexpr bool kStraightFromPixels = false;
template <>
inline constexpr bool kStraightFromPixels<NormalMode> = true;

template <class Mode>
struct PlaneRun {
    static int With(const unsigned char* const* layers, const unsigned char* const* ahead, int layerCount, HeldAsPlanes held,
                    int count) {
        return BlendPlanesWith<Mode>(layers, ahead, layerCount, held, count);
    }
    // -1: this mode takes the plane buffer.
    static int With(const unsigned char* const* layers, const unsigned char* const* ahead, int layerCount, HeldAsPixels held,
                    int count) {
        if constexpr (kStraightFromPixels<Mode>) return BlendPlanesWith<Mode>(layers, ahead, layerCount, held, count);
        (void)layers, (void)ahead, (void)layerCount, (void)held, (void)count;
        return -1;
    }
};
#if defined(KORRO_KERNELS_PACK_LANES)
// Normal packs the lanes that need the full blend; the other modes blend as pixels.
template <class Mode>
struct PackedPixelRun : PixelRun<Mode> {};
template <>
struct PackedPixelRun<NormalMode> {
    static int With(const unsigned char* layer, unsigned char* canvas, int count) {
        return BlendRunPacked<NormalMode>(layer, canvas, count);
    }
};
// Packing pays where each layer's pass over a run has this many vectors needing the full
// blend on average: fewer, and what it costs each pass outweighs the blends it saves.
inline constexpr int32_t kPackedWorthVectors = 5;
#endif

// The form of the next run (most likely alike) from this one's count of vectors that needed
// the full blend: planes where more than half did, packed pixels where the passes had
// enough of them to pack, else pixels.
KORRO_VECTOR_INLINE RunForm NextRunForm(int32_t blended, int32_t vectors, int32_t segmentCount) {
    if (2 * blended > vectors) return RunForm::Planes;
#if defined(KORRO_KERNELS_PACK_LANES)
    if (blended >= kPackedWorthVectors * segmentCount) return RunForm::PackedPixels;
#endif
    (void)segmentCount;
    return RunForm::Pixels;
}

KORRO_VECTOR_INLINE RunOutcome Outcome(int32_t blended, int32_t vectors, int32_t segmentCount) {
    return {NextRunForm(blended, vectors, segmentCount), blended, vectors};
}

void BlendRun(int32_t mode, const Color32* layer, Color32* canvas, int32_t count) {
    WithMode<PixelRun>(mode, reinterpret_cast<const unsigned char*>(layer), reinterpret_cast<unsigned char*>(canvas), int(count));
}

RunOutcome BlendLayersOverRun(const LayerSegment* segments, int32_t segmentCount, Color32* canvas, int32_t count, RunForm form,
                              RunBackdrop backdrop) {
    unsigned char* run = reinterpret_cast<unsigned char*>(canvas);
    const bool clear = backdrop == RunBackdrop::Clear;
    if (form != RunForm::Planes && IsNormalStackOverRun(segments, segmentCount, count)) {
        // Every segment covers the run. The stack asks for the row up itself, vector by
        // vector, in the layers it reads.
        const int32_t vectors = segmentCount * ((count + kLanes - 1) / kLanes);
        return Outcome(BlendNormalStackOverRun(segments, segmentCount, run, int(count), clear), vectors, segmentCount);
    }
    int32_t blended = 0, vectors = 0;
    for (int32_t i = 0; i < segmentCount; ++i) vectors += (segments[i].count + kLanes - 1) / kLanes;
    if (form != RunForm::Planes) {
        if (clear) ClearRunWith(run, int(count));
        for (int32_t i = 0; i < segmentCount; ++i)
            if (segments[i].rowUp) AskForLines(reinterpret_cast<const unsigned char*>(segments[i].rowUp), 4 * segments[i].count);
        const auto over = [&](auto runWith) {
            for (int32_t i = 0; i < segmentCount; ++i) {
                const LayerSegment& segment = segments[i];
                blended += runWith(segment.mode, reinterpret_cast<const unsigned char*>(segment.source), run + 4 * segment.offset,
                                   int(segment.count));
            }
        };
#if defined(KORRO_KERNELS_PACK_LANES)
        if (form == RunForm::PackedPixels) {
            over([](int32_t mode, const unsigned char* layer, unsigned char* at, int n) {
                return WithMode<PackedPixelRun>(mode, layer, at, n);
            });
            return Outcome(blended, vectors, segmentCount);
        }
#endif
        over([](int32_t mode, const unsigned char* layer, unsigned char* at, int n) {
            return WithMode<PixelRun>(mode, layer, at, n);
        });
        return Outcome(blended, vectors, segmentCount);
    }
    // Consecutive segments of one mode over the same pixels go through the planes together,
    // up to a group's worth at a time. Where a layer has no row up, the kernel asks for its
    // own pixels again, which costs little (a layer's last row only).
    constexpr int32_t kGroupLayers = 16;
    const unsigned char* group[kGroupLayers];
    const unsigned char* ahead[kGroupLayers];
    const auto groupFrom = [&](int32_t i) {
        const LayerSegment& first = segments[i];
        int32_t n = 0;
        for (; i + n < segmentCount && n < kGroupLayers; ++n) {
            const LayerSegment& segment = segments[i + n];
            if (segment.mode != first.mode || segment.offset != first.offset || segment.count != first.count) break;
            group[n] = reinterpret_cast<const unsigned char*>(segment.source);
            ahead[n] = reinterpret_cast<const unsigned char*>(segment.rowUp ? segment.rowUp : segment.source);
        }
        return n;
    };
    const auto blendGroup = [&](int32_t mode, int32_t n, auto held, int32_t groupCount) {
        return WithMode<PlaneRun>(mode, static_cast<const unsigned char* const*>(group),
                                  static_cast<const unsigned char* const*>(ahead), int(n), held, int(groupCount));
    };
    // One group over the whole run may need no plane buffer.
    const int32_t firstGroup = groupFrom(0);
    if (firstGroup == segmentCount && segments[0].offset == 0 && segments[0].count == count) {
        const int32_t straight = blendGroup(segments[0].mode, firstGroup, HeldAsPixels{run, clear}, count);
        if (straight >= 0) return Outcome(straight, vectors, segmentCount);
    }
    alignas(64) float planes[4 * kPlaneStride];
    LoadRunPlanes(run, planes, count, clear);
    for (int32_t i = 0, n; i < segmentCount; i += n) {
        n = groupFrom(i);
        blended += blendGroup(segments[i].mode, n, HeldAsPlanes{planes + segments[i].offset}, segments[i].count);
    }
    StoreRunPlanes(planes, run, count);
    return Outcome(blended, vectors, segmentCount);
}

void ScaleAlphaRun(Color32* pixels, int32_t count, float opacity) {
    ScaleAlphaRunWith(reinterpret_cast<unsigned char*>(pixels), count, opacity);
}

void CopyRun(const Color32* from, Color32* to, int32_t count) {
    CopyRunWith(reinterpret_cast<const unsigned char*>(from), reinterpret_cast<unsigned char*>(to), count);
}
