#include "Editor/Tasks/TextureTasks.MergeLayersTogether.h"

#include "Editor/Tasks/BlendModes.h"
#include "Editor/Tasks/PixelBlendsInline/Modes.h"
#include "Editor/Tasks/TextureTasks.CheckedBatch.h"
#include "Editor/Tasks/TextureTasks.MergeRow.h"

namespace korro::TextureTasks {

namespace {

using Kernels::kLayersRunPixels;
using Kernels::LayerSegment;

struct PlacedLayer {
    const Color32* block;
    int32_t mode;
    int32_t left, top;  // position in the image: exact, 0 <= left, left + width <= cw
    int32_t width, height;
};

}  // namespace

bool MergeLayersTogether(Kernels::TargetKernels kernels, const NativeArray& textures, const NativeArray& textureSizes,
                         const NativeArray& blendModes, const NativeArray& merged, const RectInt& combined) {
    const int32_t layerCount = Length(textures);
    if (!kernels.blendLayersOverRun || layerCount <= 0 || layerCount > kMaxTogether) return false;
    if (!BatchReadable(textures, 0, layerCount) || !BatchReadable(blendModes, 0, layerCount) ||
        !BatchReadable(textureSizes, 0, layerCount))
        return false;
    const int32_t cw = combined.width, ch = combined.height;
    if (cw <= 0 || ch <= 0 || int64_t(cw) * ch != int64_t(Length(merged))) return false;
    if (!BatchReadableAndWritable(merged, 0, int64_t(cw) * ch)) return false;

    PlacedLayer layers[kMaxTogether];
    int32_t placedCount = 0;
    for (int32_t i = 0; i < layerCount; ++i) {
        const RectInt rect = *ElementAddress<RectInt>(textureSizes, i);
        if (rect.width <= 0 || rect.height <= 0) continue;  // adds nothing, as in the merge
        const int64_t left = int64_t(rect.x) - combined.x;
        const int64_t top = int64_t(rect.y) - combined.y;
        if (left < 0 || top < 0 || left + rect.width > cw || top + rect.height > ch) return false;
        layers[placedCount++] = PlacedLayer{*ElementAddress<const Color32*>(textures, i),
                                            int32_t(*ElementAddress<BlendModes>(blendModes, i)),
                                            int32_t(left), int32_t(top), rect.width, rect.height};
    }

    Color32* image = ElementAddress<Color32>(merged, 0);
    LayerSegment segments[kMaxTogether];
    bool exact = false;
    Kernels::RunForm form = Kernels::RunForm::Pixels;
    // Asks for the widest target once, for the rest of the merge; the other modes run their
    // rules slower on SSE2 even where their short-cuts hold, so they are worth asking for at once.
    bool askedAgain = false;
    const auto askOnce = [&](int32_t rowsLeft) {
        askedAgain = true;
        const int64_t workLeft = int64_t(rowsLeft) * cw * placedCount;
        kernels = Kernels::KernelsFor(Kernels::SelectTarget(workLeft, Kernels::kMergeWorkWorthAsking));
    };
    for (int32_t i = 0; i < placedCount && !askedAgain; ++i)
        if (layers[i].mode != int32_t(BlendModes::Normal)) askOnce(ch);
    for (int32_t row = 0; row < ch; ++row) {
        if (!exact && !ReadAndWriteTestsPass(merged.safety)) exact = true;
        const int32_t rowStart = row * cw;
        for (int32_t runStart = 0; runStart < cw; runStart += kLayersRunPixels) {
            const int32_t runEnd = cw - runStart > kLayersRunPixels ? runStart + kLayersRunPixels : cw;
            int32_t segmentCount = 0;
            for (int32_t i = 0; i < placedCount; ++i) {
                const PlacedLayer& layer = layers[i];
                const int32_t layerRow = row - layer.top;
                if (layerRow < 0 || layerRow >= layer.height) continue;
                const int32_t from = layer.left > runStart ? layer.left : runStart;
                const int32_t to = layer.left + layer.width < runEnd ? layer.left + layer.width : runEnd;
                if (to <= from) continue;
                // Block rows run from the highest y down.
                const Color32* source =
                    layer.block + ptrdiff_t(layer.height - 1 - layerRow) * layer.width + (from - layer.left);
                // The same run one image row up is the block row below, in another page, where
                // the processor's own prefetcher would start over: the kernel asks for it.
                segments[segmentCount++] = LayerSegment{source, layer.mode, from - runStart, to - from,
                                                        layerRow + 1 < layer.height ? source - layer.width : nullptr};
            }
            if (segmentCount == 0) continue;
            if (!exact) {
                // Each run takes the form the one before it favoured.
                form = kernels.blendLayersOverRun(segments, segmentCount, image + rowStart + runStart,
                                                  runEnd - runStart, form);
                if (form == Kernels::RunForm::Planes && !askedAgain) askOnce(ch - row);
                continue;
            }
            for (int32_t i = 0; i < segmentCount; ++i) {
                const LayerSegment& segment = segments[i];
                Color32 outColor{};
                PixelBlends::Inline::WithBlendFunction(BlendModes(segment.mode), [&](auto blend) {
                    ExactRun<decltype(blend)::blend>(merged, rowStart + runStart + segment.offset, segment.source,
                                                     segment.count, outColor);
                });
            }
        }
    }
    return true;
}

}  // namespace korro::TextureTasks
