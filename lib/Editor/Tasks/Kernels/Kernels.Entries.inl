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

// Both return how many pixels went through the full blend (the planes count whole vectors).
template <class Mode>
struct PixelRun {
    static int With(const unsigned char* layer, unsigned char* canvas, int count) {
        return BlendRunWith<Mode>(layer, canvas, count) * kLanes;
    }
};
#if defined(KORRO_KERNELS_DEFER_LANES)
// Normal defers the lanes that need the full blend.
template <>
struct PixelRun<NormalMode> {
    static int With(const unsigned char* layer, unsigned char* canvas, int count) {
        return BlendRunDeferred<NormalMode>(layer, canvas, count);
    }
};
#endif
template <class Mode>
struct PlaneRun {
    static int With(const unsigned char* layer, float* planes, int count) {
        return BlendPlanesWith<Mode>(layer, planes, count) * kLanes;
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
        for (int32_t i = 0; i < segmentCount; ++i) {
            const LayerSegment& segment = segments[i];
            blends += WithMode<PixelRun>(segment.mode, reinterpret_cast<const unsigned char*>(segment.source),
                                         run + 4 * segment.offset, int(segment.count));
        }
        return blends;
    }
    alignas(64) float planes[4 * kPlaneStride];
    LoadRunPlanes(run, planes, count);
    for (int32_t i = 0; i < segmentCount; ++i) {
        const LayerSegment& segment = segments[i];
        blends += WithMode<PlaneRun>(segment.mode, reinterpret_cast<const unsigned char*>(segment.source),
                                     planes + segment.offset, int(segment.count));
    }
    StoreRunPlanes(planes, run, count);
    return blends;
}

void ScaleAlphaRun(Color32* pixels, int32_t count, float opacity) {
    ScaleAlphaRunWith(reinterpret_cast<unsigned char*>(pixels), count, opacity);
}

void CopyRun(const Color32* from, Color32* to, int32_t count) {
    CopyRunWith(reinterpret_cast<const unsigned char*>(from), reinterpret_cast<unsigned char*>(to), count);
}
