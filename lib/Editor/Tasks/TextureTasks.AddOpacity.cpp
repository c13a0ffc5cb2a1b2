#include "Editor/Tasks/TextureTasks.CheckedBatch.h"
#include "Editor/Tasks/Kernels/Kernels.h"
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

// Pixels from..length - 1, each through the checked element access.
[[gnu::noinline]] void ScaleEachFrom(NativeArray& texture, int32_t from, float opacity) {
    const int32_t length = Length(texture);
    for (int32_t i = from; i < length; ++i) {
        Color32 pixel = ReadElement<Color32>(texture, i);
        pixel.a = ScaledAlpha(pixel.a, opacity);
        WriteElement<Color32>(texture, i, pixel);
    }
}

// Batches that pass the checks as a whole go to the processor's vector kernel (none when
// run is null); from the first that does not, every pixel is exact.
constexpr int32_t kBatch = 4096;
[[gnu::noinline]] void ScaleInBatches(NativeArray& texture, Kernels::ScaleAlphaRunFunction run, float opacity) {
    const int32_t length = Length(texture);
    int32_t i = 0;
    if (run) {
        for (; i < length; i += kBatch) {
            const int32_t count = length - i < kBatch ? length - i : kBatch;
            if (!TextureTasks::BatchReadableAndWritable(texture, i, count)) break;
            run(ElementAddress<Color32>(texture, i), count, opacity);
        }
    }
    ScaleEachFrom(texture, i, opacity);
}

}  // namespace

void TextureTasks::AddOpacity(NativeArray& texture, float opacity) {
    const int32_t length = Length(texture);
    const Kernels::ScaleAlphaRunFunction run =
        Kernels::KernelsFor(Kernels::SelectTarget(length, Kernels::kOpacityWorkWorthAsking)).scaleAlphaRun;
    // Most calls are one batch: checked and handed to the kernel with no frame of our own.
    if (run && length <= kBatch && TextureTasks::BatchReadableAndWritable(texture, 0, length))
        return run(ElementAddress<Color32>(texture, 0), length, opacity);
    ScaleInBatches(texture, run, opacity);
}

}  // namespace korro
