#include "Editor/Tasks/TextureTasks.MergeLayersTogether.h"

#include "korro/BlendModes.h"
#include "Editor/Tasks/PixelBlendsInline/Modes.h"
#include "Editor/Tasks/TextureTasks.CheckedBatch.h"
#include "Editor/Tasks/TextureTasks.MergeRow.h"
#include "Runtime/Memory.h"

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

// The segments of one run of image row row, in layer order, and for each the width of its
// layer (where strides is not null); returns how many.
int32_t BuildRunSegments(const PlacedLayer* layers, int32_t placedCount, int32_t row, int32_t runStart, int32_t runEnd,
                         LayerSegment* segments, int32_t* strides) {
    int32_t segmentCount = 0;
    for (int32_t i = 0; i < placedCount; ++i) {
        const PlacedLayer& layer = layers[i];
        const int32_t layerRow = row - layer.top;
        if (layerRow < 0 || layerRow >= layer.height) continue;
        const int32_t from = layer.left > runStart ? layer.left : runStart;
        const int32_t to = layer.left + layer.width < runEnd ? layer.left + layer.width : runEnd;
        if (to <= from) continue;
        // Block rows run from the highest y down.
        const Color32* source = layer.block + ptrdiff_t(layer.height - 1 - layerRow) * layer.width + (from - layer.left);
        // The same run one image row up is the block row below, in another page, where the
        // processor's own prefetcher would start over: the kernel asks for it.
        if (strides) strides[segmentCount] = layer.width;
        segments[segmentCount++] = LayerSegment{source, layer.mode, from - runStart, to - from,
                                                layerRow + 1 < layer.height ? source - layer.width : nullptr};
    }
    return segmentCount;
}

// The first row after row at which a layer starts, has its last row, or has ended: until
// then every run's segments are those of row, each a block row further down per image row.
int32_t NextChangeRow(const PlacedLayer* layers, int32_t placedCount, int32_t row, int32_t ch) {
    int32_t next = ch;
    const auto consider = [&](int32_t at) {
        if (at > row && at < next) next = at;
    };
    for (int32_t i = 0; i < placedCount; ++i) {
        consider(layers[i].top);
        consider(layers[i].top + layers[i].height - 1);
        consider(layers[i].top + layers[i].height);
    }
    return next;
}

// The segments of every run of a row, run after run, kept from row to row while no layer
// starts or ends; an image with more runs times layers than this builds each run's afresh.
constexpr int32_t kHeldSegments = 256;

// Room for segments, each written before it is read: unlike an array of LayerSegment, whose
// default rowUp would be stored into every element at every call.
template <int32_t kCount>
union SegmentRoom {
    LayerSegment at[kCount];
    SegmentRoom() {}
};

}  // namespace

bool MergeLayersTogether(Kernels::TargetKernels kernels, bool asked, const NativeArray& textures, const NativeArray& textureSizes,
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
                                            int32_t(left),
                                            int32_t(top),
                                            rect.width,
                                            rect.height};
    }

    Color32* image = ElementAddress<Color32>(merged, 0);
    if (placedCount == 0) {
        FillBytes(image, 0, size_t(cw) * size_t(ch) * sizeof(Color32));
        return true;
    }
    const int32_t runCount = (cw - 1) / kLayersRunPixels + 1;
    // Held: segment j of run r at held[r * placedCount + j], moving down its layer's block by
    // heldStride[...] pixels per image row.
    const bool holding = int64_t(runCount) * placedCount <= kHeldSegments;
    SegmentRoom<kHeldSegments> heldRoom;
    LayerSegment* const held = heldRoom.at;
    int32_t heldStride[kHeldSegments];
    int32_t heldCount[kHeldSegments];
    int32_t changeRow = 0;
    SegmentRoom<kMaxTogether> scratchRoom;
    LayerSegment* const scratch = scratchRoom.at;
    bool exact = false;
    Kernels::RunForm form = Kernels::RunForm::Pixels;
    // Asks for the widest target once, for the rest of the merge; the other modes run their
    // rules slower on SSE2 even where their short-cuts hold, so they are worth asking for at once.
    const auto askOnce = [&](int32_t rowsLeft) {
        asked = true;
        const int64_t workLeft = int64_t(rowsLeft) * cw * placedCount;
        kernels = Kernels::KernelsFor(Kernels::SelectTarget(workLeft, Kernels::kMergeWorkWorthAsking));
    };
    for (int32_t i = 0; i < placedCount && !asked; ++i)
        if (layers[i].mode != int32_t(BlendModes::Normal)) askOnce(ch);
    for (int32_t row = 0; row < ch; ++row) {
        if (!exact && !ReadAndWriteTestsPass(merged.safety)) {
            // The exact blends read the image: the rows not yet merged are cleared first.
            exact = true;
            FillBytes(image + ptrdiff_t(row) * cw, 0, size_t(ch - row) * size_t(cw) * sizeof(Color32));
        }
        if (holding && row == changeRow) {
            for (int32_t run = 0; run < runCount; ++run) {
                const int32_t runStart = run * kLayersRunPixels;
                const int32_t runEnd = cw - runStart > kLayersRunPixels ? runStart + kLayersRunPixels : cw;
                heldCount[run] = BuildRunSegments(layers, placedCount, row, runStart, runEnd, held + run * placedCount,
                                                  heldStride + run * placedCount);
            }
            changeRow = NextChangeRow(layers, placedCount, row, ch);
        } else if (holding) {
            // No layer starts or ends here: each segment moves one block row down, and every
            // one has a row after this (its last row is a change).
            for (int32_t run = 0; run < runCount; ++run)
                for (int32_t j = run * placedCount, end = j + heldCount[run]; j < end; ++j) {
                    held[j].source -= heldStride[j];
                    held[j].rowUp -= heldStride[j];
                }
        }
        const int32_t rowStart = row * cw;
        for (int32_t run = 0; run < runCount; ++run) {
            const int32_t runStart = run * kLayersRunPixels;
            const int32_t runEnd = cw - runStart > kLayersRunPixels ? runStart + kLayersRunPixels : cw;
            const LayerSegment* segments = holding ? held + run * placedCount : scratch;
            const int32_t segmentCount = holding ? heldCount[run]
                                                 : BuildRunSegments(layers, placedCount, row, runStart, runEnd, scratch, nullptr);
            if (segmentCount == 0) {
                if (!exact) FillBytes(image + rowStart + runStart, 0, size_t(runEnd - runStart) * sizeof(Color32));
                continue;
            }
            if (!exact) {
                // Each run takes the form the one before it favoured. The image is new: its
                // pixels count as clear until the run writes them.
                const Kernels::RunOutcome outcome = kernels.blendLayersOverRun(segments, segmentCount,
                                                                               image + rowStart + runStart, runEnd - runStart,
                                                                               form, Kernels::RunBackdrop::Clear);
                form = outcome.next;
                if (!asked && Kernels::WiderVectorsPay(outcome)) askOnce(ch - row);
                continue;
            }
            for (int32_t i = 0; i < segmentCount; ++i) {
                const LayerSegment& segment = segments[i];
                Color32 outColor{};
                PixelBlends::Inline::WithBlendFunction(BlendModes(segment.mode), [&](auto blend) {
                    ExactRun<decltype(blend)::blend>(merged, rowStart + runStart + segment.offset, segment.source, segment.count,
                                                     outColor);
                });
            }
        }
    }
    return true;
}

}  // namespace korro::TextureTasks
