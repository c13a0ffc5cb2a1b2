#pragma once
// Where a layer's pixels land in the merged image. The per-pixel skip tests of the merge
// are signed 32-bit with wrap-around; each of them passes on one contiguous run of the
// counter it tests, so the merge walks exactly those runs instead of testing every pixel.
#include <cstdint>

#include "Runtime/Export/Math/RectInt.h"

namespace korro::TextureTasks {

// Counter values [begin, end); empty when end <= begin.
struct IndexRange {
    int32_t begin;
    int32_t end;
};

// The t in [0, count) with 0 <= wrap32(offset + t) < limit. offset + t stays below 2^32, so
// wrapped values are negative and fail; the rest pass exactly when the true sum is in
// [0, limit). Works for any count and limit, positive or not.
inline IndexRange PassingRange(int32_t offset, int32_t count, int32_t limit) {
    int64_t begin = -int64_t(offset);
    if (begin < 0) begin = 0;
    int64_t end = int64_t(limit) - int64_t(offset);
    if (end > count) end = count;
    if (end <= begin) return IndexRange{0, 0};
    return IndexRange{int32_t(begin), int32_t(end)};
}

// A layer of positive size against the combined rectangle: the layer rows r with merged row
// oy = (y - cy) + r inside [0, ch), and the layer columns c with ox = (x - cx) + c inside
// [0, cw).
struct LayerPlacement {
    int32_t rowOffset;     // y - cy
    int32_t columnOffset;  // x - cx
    IndexRange rows;
    IndexRange columns;
};

inline LayerPlacement PlaceLayer(const RectInt& layer, const RectInt& combined) {
    LayerPlacement placement;
    placement.rowOffset = WrapSub(layer.y, combined.y);
    placement.columnOffset = WrapSub(layer.x, combined.x);
    placement.rows = PassingRange(placement.rowOffset, layer.height, combined.height);
    placement.columns = PassingRange(placement.columnOffset, layer.width, combined.width);
    return placement;
}

// The columns of one passing row whose merged index o = wrap32(rowStart + ox) lies in
// [0, pixelCount), where rowStart = wrap32(oy * cw). On the passing columns ox is exact and
// below cw, so as above o passes exactly when the true sum rowStart + ox does. Only a
// wrapped cw * ch narrows a row; otherwise this is placement.columns.
inline IndexRange RowColumns(const LayerPlacement& placement, int32_t rowStart, int32_t pixelCount) {
    const int64_t firstColumnAtZero = -int64_t(rowStart) - placement.columnOffset;
    int64_t begin = placement.columns.begin;
    if (begin < firstColumnAtZero) begin = firstColumnAtZero;
    int64_t end = firstColumnAtZero + pixelCount;
    if (end > placement.columns.end) end = placement.columns.end;
    if (end <= begin) return IndexRange{0, 0};
    return IndexRange{int32_t(begin), int32_t(end)};
}

}  // namespace korro::TextureTasks
