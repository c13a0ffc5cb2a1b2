// Included inside a target's namespace after the kernels: the entries every target defines,
// declared in Kernels.h. The mode is chosen once per run.

// Calls Run<Mode>::With(arguments...) for the mode the value selects; Normal and values
// outside the table take NormalMode.
template <template <class> class Run, class... Arguments>
KORRO_VECTOR_INLINE int WithMode(int32_t mode, Arguments... arguments) {
    switch (mode) {
#define KORRO_VECTOR_MODE_Normal(value, name)
#define KORRO_VECTOR_MODE_Separable(value, name) \
    case value: return Run<FramedMode<SeparableRule<name##Rule>>>::With(arguments...);
#define KORRO_VECTOR_MODE_WholeColor(value, name) \
    case value: return Run<FramedMode<name##Rule>>::With(arguments...);
#define KORRO_BLEND_MODE(value, name, kind, ...) KORRO_VECTOR_MODE_##kind(value, name)
#include "Editor/Tasks/BlendModeTable.def"
#undef KORRO_BLEND_MODE
#undef KORRO_VECTOR_MODE_Normal
#undef KORRO_VECTOR_MODE_Separable
#undef KORRO_VECTOR_MODE_WholeColor
        default:
            return Run<NormalMode>::With(arguments...);
    }
}

template <class Mode>
struct PixelRun {
    static int With(const unsigned char* layer, unsigned char* canvas, int count) {
        return BlendRunWith<Mode>(layer, canvas, count);
    }
};
template <class Mode>
struct PlaneRun {
    static int With(const unsigned char* const* layers, const unsigned char* const* ahead, int layerCount,
                    float* planes, int count) {
        return BlendPlanesWith<Mode>(layers, ahead, layerCount, planes, count);
    }
};

void BlendRun(int32_t mode, const Color32* layer, Color32* canvas, int32_t count) {
    WithMode<PixelRun>(mode, reinterpret_cast<const unsigned char*>(layer), reinterpret_cast<unsigned char*>(canvas),
                       int(count));
}

int32_t BlendLayersOverRun(const LayerSegment* segments, int32_t segmentCount, Color32* canvas, int32_t count,
                           RunForm form) {
    unsigned char* run = reinterpret_cast<unsigned char*>(canvas);
    int32_t blends = 0;
    if (form == RunForm::Pixels) {
        for (int32_t i = 0; i < segmentCount; ++i)
            if (segments[i].rowUp)
                AskForLines(reinterpret_cast<const unsigned char*>(segments[i].rowUp), 4 * segments[i].count);
        for (int32_t i = 0; i < segmentCount; ++i) {
            const LayerSegment& segment = segments[i];
            blends += WithMode<PixelRun>(segment.mode, reinterpret_cast<const unsigned char*>(segment.source),
                                         run + 4 * segment.offset, int(segment.count));
        }
        return blends * kLanes;
    }
    alignas(64) float planes[4 * kPlaneStride];
    LoadRunPlanes(run, planes, count);
    // Consecutive segments of one mode over the same pixels go through the planes together,
    // up to a group's worth at a time.
    constexpr int32_t kGroupLayers = 16;
    // Where a layer has no row up, the kernel asks for its own pixels again, which costs nothing.
    const unsigned char* group[kGroupLayers];
    const unsigned char* ahead[kGroupLayers];
    for (int32_t i = 0, n; i < segmentCount; i += n) {
        const LayerSegment& first = segments[i];
        for (n = 0; i + n < segmentCount && n < kGroupLayers; ++n) {
            const LayerSegment& segment = segments[i + n];
            if (segment.mode != first.mode || segment.offset != first.offset || segment.count != first.count) break;
            group[n] = reinterpret_cast<const unsigned char*>(segment.source);
            ahead[n] = reinterpret_cast<const unsigned char*>(segment.rowUp ? segment.rowUp : segment.source);
        }
        blends += WithMode<PlaneRun>(first.mode, static_cast<const unsigned char* const*>(group),
                                     static_cast<const unsigned char* const*>(ahead), int(n), planes + first.offset,
                                     int(first.count));
    }
    StoreRunPlanes(planes, run, count);
    return blends * kLanes;
}

void ScaleAlphaRun(Color32* pixels, int32_t count, float opacity) {
    ScaleAlphaRunWith(reinterpret_cast<unsigned char*>(pixels), count, opacity);
}

void CopyRun(const Color32* from, Color32* to, int32_t count) {
    CopyRunWith(reinterpret_cast<const unsigned char*>(from), reinterpret_cast<unsigned char*>(to), count);
}
