#include "Editor/Tasks/TextureTasks.CheckedBatch.h"
#include "Editor/Tasks/Kernels/Kernels.h"
#include "Editor/Tasks/TextureTasks.h"
#include "Editor/Utilities/ImportUtilities.h"
#include "Runtime/Memory.h"

namespace korro {

namespace {
// Up to a level-2 cache's worth of pixels the image is most likely in the cache already
// (decoded or merged just before), and asking for the next row ahead only costs; on large
// images the asks pay (docs/performance.md, "Constants from measurements").
constexpr int64_t kFlipAskAheadPixels = int64_t(1) << 18;
}  // namespace

// Row r of the new image is row height - 1 - r of the old one; the old array is disposed and
// the caller's record replaced only at the end, so on any error it stays as it was.
void TextureTasks::FlipTextureY(NativeArray& texture, const int2& size) {
    const int32_t width = size.x;
    const int32_t height = size.y;
    // A negative size would hand back an image of which no pixel was written.
    if (width <= 0 || height <= 0) return;

    NativeArray flipped = CreateNativeArray(Length(texture), sizeof(Color32), NativeArrayOptions::UninitializedMemory);
    // A row whose indices do not wrap and pass the checks as one batch is copied by the
    // processor's vector kernel; from the first row that does not, everything is exact.
    const Kernels::CopyRunFunction copyRun =
        Kernels::KernelsFor(Kernels::SelectTarget(int64_t(width) * height, Kernels::kFlipWorkWorthAsking)).copyRun;
    bool exact = copyRun == nullptr;
    const bool askAhead = int64_t(width) * height > kFlipAskAheadPixels;
    for (int32_t r = 0; r < height; ++r) {
        const int32_t sourceRow = WrapMul(WrapSub(WrapSub(height, 1), r), width);
        const int32_t targetRow = WrapMul(r, width);
        if (!exact) {
            if ((int64_t(height) - 1 - r) * width == sourceRow && int64_t(r) * width == targetRow &&
                TextureTasks::BatchReadable(texture, sourceRow, width) &&
                TextureTasks::BatchWritable(flipped, targetRow, width)) {
                // The next source row lies below this one, in another page, where the
                // processor's own prefetcher would start over.
                if (askAhead && r + 1 < height)
                    TextureTasks::PrefetchForRead(ElementAddress<Color32>(texture, sourceRow - width), width);
                copyRun(ElementAddress<Color32>(texture, sourceRow), ElementAddress<Color32>(flipped, targetRow), width);
                continue;
            }
            exact = true;
        }
        for (int32_t c = 0; c < width; ++c) {
            const Color32 pixel = ReadElement<Color32>(texture, WrapAdd(sourceRow, c));
            WriteElement<Color32>(flipped, WrapAdd(targetRow, c), pixel);
        }
    }
    // The writes went to 0, 1, 2, ... without a gap and every one passed the bounds check,
    // so width * height fits the array; zero what the allocator left beyond it.
    const int32_t written = width * height;
    if (written < Length(flipped))
        FillBytes(ElementAddress<Color32>(flipped, written), 0, size_t(Length(flipped) - written) * sizeof(Color32));

    NativeArray old = texture;
    ImportUtilities::DisposeIfCreated(old);
    texture = flipped;
}

}  // namespace korro
