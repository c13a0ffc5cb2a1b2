#include "Editor/Tasks/TextureTasks.h"

namespace korro {

namespace {

// Saturates instead of keeping the low 8 bits, which would turn an opacity above 1 or below
// 0 into arbitrary alphas. NaN fails every comparison and gives 0.
uint8_t ScaledAlpha(uint8_t alpha, float opacity) {
    const float product = float(alpha) * opacity;
    if (!(product >= 0.0f)) return 0;
    if (product > 255.0f) return 255;
    return uint8_t(int32_t(product));
}

}  // namespace

void TextureTasks::AddOpacity(NativeArray& texture, float opacity) {
    const int32_t length = Length(texture);
    for (int32_t i = 0; i < length; ++i) {
        Color32 pixel = ReadElement<Color32>(texture, i);
        pixel.a = ScaledAlpha(pixel.a, opacity);
        WriteElement<Color32>(texture, i, pixel);
    }
}

}  // namespace korro
