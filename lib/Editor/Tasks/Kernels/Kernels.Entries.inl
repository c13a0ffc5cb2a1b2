// Included inside a target's namespace after the kernels: the entries every target defines,
// declared in Kernels.h. The mode is chosen once per run.

void BlendRun(int32_t mode, const Color32* layer, Color32* canvas, int32_t count) {
    const unsigned char* in = reinterpret_cast<const unsigned char*>(layer);
    unsigned char* out = reinterpret_cast<unsigned char*>(canvas);
    switch (mode) {
#define KORRO_SEPARABLE(value, name) \
    case value: return BlendRunWith<FramedMode<SeparableRule<name##Rule>>>(in, out, count);
#define KORRO_WHOLE_COLOR(value, name) \
    case value: return BlendRunWith<FramedMode<name##Rule>>(in, out, count);
        KORRO_SEPARABLE(1, Multiply)
        KORRO_SEPARABLE(2, Screen)
        KORRO_SEPARABLE(3, Overlay)
        KORRO_SEPARABLE(4, Darken)
        KORRO_SEPARABLE(5, Lighten)
        KORRO_SEPARABLE(6, ColorDodge)
        KORRO_SEPARABLE(7, ColorBurn)
        KORRO_SEPARABLE(8, HardLight)
        KORRO_SEPARABLE(9, SoftLight)
        KORRO_SEPARABLE(10, Difference)
        KORRO_SEPARABLE(11, Exclusion)
        KORRO_WHOLE_COLOR(12, Hue)
        KORRO_WHOLE_COLOR(13, Saturation)
        KORRO_WHOLE_COLOR(14, ColorBlend)
        KORRO_WHOLE_COLOR(15, Luminosity)
        KORRO_SEPARABLE(16, Addition)
        KORRO_SEPARABLE(17, Subtract)
        KORRO_SEPARABLE(18, Divide)
#undef KORRO_SEPARABLE
#undef KORRO_WHOLE_COLOR
        default:
            return BlendRunWith<NormalMode>(in, out, count);
    }
}

void ScaleAlphaRun(Color32* pixels, int32_t count, float opacity) {
    ScaleAlphaRunWith(reinterpret_cast<unsigned char*>(pixels), count, opacity);
}

void CopyRun(const Color32* from, Color32* to, int32_t count) {
    CopyRunWith(reinterpret_cast<const unsigned char*>(from), reinterpret_cast<unsigned char*>(to), count);
}
