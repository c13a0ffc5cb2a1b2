#include "Editor/Tasks/TextureTasks.MergeLayer.h"

#include "Editor/Tasks/PixelBlendsInline/Modes.h"
#include "Editor/Tasks/TextureTasks.MergeGeometry.h"
#include "Editor/Tasks/TextureTasks.MergeRow.h"

namespace korro::TextureTasks {

namespace {

// Layer row r is block row h - 1 - r: blocks are stored upside down. The block index
// (h - 1 - r) * w + c is 32-bit with wrap-around, so a row of a block beyond 2^31 pixels can
// continue at a negative offset; the row is then split where the index wraps.
template <PixelBlends::BlendFunction Blend>
void MergeLayerWith(const NativeArray& merged, const RectInt& combined, const MergeLayerInput& layer, Color32& outColor,
                    Kernels::BlendRunFunction& vectorRun) {
    const int32_t width = layer.rect.width;
    const int32_t height = layer.rect.height;
    const int32_t pixelCount = Length(merged);
    const LayerPlacement placement = PlaceLayer(layer.rect, combined);
    for (int32_t r = placement.rows.begin; r < placement.rows.end; ++r) {
        const int32_t oy = placement.rowOffset + r;  // exact on the passing rows
        const int32_t rowStart = WrapMul(oy, combined.width);
        const IndexRange columns = RowColumns(placement, rowStart, pixelCount);
        if (columns.end <= columns.begin) continue;
        const int32_t firstMergedIndex = rowStart + (placement.columnOffset + columns.begin);  // exact: in [0, N)
        const int32_t blockRowStart = WrapMul(height - 1 - r, width);
        // From this column on the block index has wrapped past 2^31 - 1.
        int64_t split = (int64_t(1) << 31) - blockRowStart;
        if (split < columns.begin) split = columns.begin;
        if (split > columns.end) split = columns.end;
        // Only whole rows without a wrapped block index go to the vector kernel.
        Kernels::BlendRunFunction noVector = nullptr;
        const bool wholeRow = columns.begin == 0 && columns.end == width && split == columns.end;
        Kernels::BlendRunFunction& rowVectorRun = wholeRow ? vectorRun : noVector;
        const int32_t mode = int32_t(layer.mode);
        if (split > columns.begin)
            MergeRow<Blend>(merged, firstMergedIndex, layer.block + ptrdiff_t(WrapAdd(blockRowStart, columns.begin)),
                            int32_t(split) - columns.begin, outColor, rowVectorRun, mode);
        if (columns.end > split)
            MergeRow<Blend>(merged, firstMergedIndex + int32_t(split - columns.begin),
                            layer.block + ptrdiff_t(WrapAdd(blockRowStart, int32_t(split))), columns.end - int32_t(split),
                            outColor, rowVectorRun, mode);
    }
}

}  // namespace

// The blend function is chosen once per layer; values outside the table blend as Normal.
void MergeLayer(const NativeArray& merged, const RectInt& combined, const MergeLayerInput& layer, Color32& outColor,
                Kernels::BlendRunFunction& vectorRun) {
    if (layer.rect.height <= 0 || layer.rect.width <= 0) return;
    PixelBlends::Inline::WithBlendFunction(layer.mode, [&](auto blend) {
        MergeLayerWith<decltype(blend)::blend>(merged, combined, layer, outColor, vectorRun);
    });
}

}  // namespace korro::TextureTasks
