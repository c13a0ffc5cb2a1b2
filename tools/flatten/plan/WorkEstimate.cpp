#include "flatten/plan/WorkEstimate.h"

#include <algorithm>

#include "flatten/render/DrawOrder.h"

namespace flatten {

using namespace asefile;

namespace {

// Work per pixel, in units of about a nanosecond of one core (flatten_bench's
// TimePerWorkUnit and timed runs of large crafted files): a drawn cel pixel (converted,
// clipped, its opacity applied, merged); a canvas pixel of a frame's merge, flip and copy;
// a canvas pixel of each group composited apart (its canvas-sized image made and flipped),
// and a pixel of the box its cels cover (merged into what lies below). Measured: 60 nested
// groups over 4096^2 holding one 4x4 cel take 0.8-1 s more than the bare canvas.
constexpr uint64_t kCelPixelWork = 9;
constexpr uint64_t kFramePixelWork = 6;
constexpr uint64_t kGroupCanvasPixelWork = 1;
constexpr uint64_t kGroupPixelWork = 9;
// Minimum pixels per cel and per merge, so that many tiny cels or merges still count.
constexpr uint64_t kMinMergePixels = 4096;
constexpr uint64_t kMinCelPixels = 64;

uint64_t CanvasPixels(const Document& document) { return uint64_t(document.header.width) * document.header.height; }

// The box the item's cels cover on the canvas, as (left, top, right, bottom); empty when
// left >= right.
struct Box {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return left >= right || top >= bottom; }
    uint64_t Pixels() const { return Empty() ? 0 : uint64_t(right - left) * uint64_t(bottom - top); }
};

Box Covered(const Document& document, const DrawItem& item) {
    const Header& h = document.header;
    if (!item.IsGroup()) {
        const CelContent& content = *item.cel->content;
        uint64_t w = content.image.width, hh = content.image.height;
        if (content.isTilemap) {
            const Tileset* tileset = FindTileset(document, document.layers[size_t(item.layer)].tilesetIndex);
            w = uint64_t(content.tilemap.columns) * (tileset ? tileset->tileWidth : 0);
            hh = uint64_t(content.tilemap.rows) * (tileset ? tileset->tileHeight : 0);
        }
        return {std::max<int64_t>(item.cel->x, 0), std::max<int64_t>(item.cel->y, 0),
                std::min<int64_t>(item.cel->x + int64_t(w), h.width), std::min<int64_t>(item.cel->y + int64_t(hh), h.height)};
    }
    Box box;
    for (const DrawItem& child : item.children) {
        const Box b = Covered(document, child);
        if (b.Empty()) continue;
        box = box.Empty() ? b
                          : Box{std::min(box.left, b.left), std::min(box.top, b.top), std::max(box.right, b.right),
                                std::max(box.bottom, b.bottom)};
    }
    return box;
}

uint64_t ItemWork(const Document& document, const DrawItem& item) {
    if (item.IsGroup()) {
        const uint64_t canvas = std::max(CanvasPixels(document), kMinMergePixels);
        uint64_t sum = kGroupCanvasPixelWork * canvas + kGroupPixelWork * std::min(canvas, Covered(document, item).Pixels());
        for (const DrawItem& child : item.children) sum += ItemWork(document, child);
        return sum;
    }
    return kCelPixelWork * std::max(CelPixelCount(document, item.layer, *item.cel->content), kMinCelPixels);
}

}  // namespace

uint64_t CelPixelCount(const Document& document, int layer, const CelContent& content) {
    if (!content.isTilemap) return uint64_t(content.image.width) * content.image.height;
    const Tileset* tileset = FindTileset(document, document.layers[size_t(layer)].tilesetIndex);
    return uint64_t(content.tilemap.columns) * content.tilemap.rows * tileset->tileWidth * tileset->tileHeight;
}

uint64_t MinimumFrameWork(const Document& document) {
    return kFramePixelWork * std::max(CanvasPixels(document), kMinMergePixels);
}

uint64_t EstimateWork(const Document& document, const std::vector<size_t>& frames, const std::vector<bool>& drawnLayers,
                      uint64_t stopAbove) {
    uint64_t total = 0;
    for (size_t frame : frames) {
        total += MinimumFrameWork(document);
        for (const DrawItem& item : DrawOrder(document, frame, drawnLayers)) total += ItemWork(document, item);
        if (total > stopAbove) break;
    }
    return total;
}

}  // namespace flatten
