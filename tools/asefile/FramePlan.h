#pragma once
// What one frame draws, bottom to top, before any pixel is touched: the cels of the
// selected layers in stacking order, each with its mode and opacities.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "asefile/AseFile.h"

namespace asefile {

// Layers are chosen by filters matched against their paths ("group/child", '*' for any
// name); a bare name exactly one layer has stands for its path.
struct LayerSelection {
    std::vector<std::string> only;     // when not empty, draw just the layers these match (and their children)
    std::vector<std::string> ignored;  // never draw the layers these match (or their children)
    bool allLayers = false;            // hidden layers drawn too
};

// A filter that matches no layer at all.
struct SelectionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One entry per layer: true where the layer's cels are drawn. Without `only`, hidden layers
// and layers in hidden groups are out; with it, the filters decide. Reference layers are
// drawn only when an include without '*' matches them. Throws SelectionError for a filter
// that matches no layer. A name several layers share is matched as a path (top-level
// layers only) and adds a line to `warnings` listing the layers that have it.
std::vector<bool> SelectLayers(const Document& document, const LayerSelection& selection,
                               std::vector<std::string>* warnings = nullptr);

// "group/child": the names of the enclosing groups and the layer's own, joined by '/'.
std::string LayerPath(const Document& document, size_t layer);

struct DrawItem {
    int layer = -1;
    const Cel* cel = nullptr;  // null for a group composited apart
    uint16_t blendMode = 0;
    uint8_t layerOpacity = 255;  // already 255 where the header says opacity is not valid
    uint8_t celOpacity = 255;
    std::vector<DrawItem> children;  // groups only, bottom to top
    bool IsGroup() const { return cel == nullptr; }
};

// Without the header's group flag groups are transparent to their children: the result is a
// flat list of cels. With it, each group holding drawn cels is one item whose children are
// composited apart. Within one list cels are ordered by (layer index + z-index), ties by the
// smaller z-index.
std::vector<DrawItem> PlanFrame(const Document& document, size_t frame, const std::vector<bool>& drawnLayers);

// The alpha factor of a cel: (layer opacity / 255) × (cel opacity / 255) in single precision.
inline float OpacityFactor(uint8_t layerOpacity, uint8_t celOpacity) {
    volatile float layer = float(layerOpacity) / 255.0f;  // two true divisions, one product
    volatile float cel = float(celOpacity) / 255.0f;
    return layer * cel;
}

}  // namespace asefile

namespace asefile {

// Work to flatten these frames, in units of about a nanosecond of one core: every drawn
// cel's pixels (tilemaps expanded), each frame's canvas (merge, flip, copy) and each group
// composited apart, weighted by what a pixel of each costs, with a minimum per cel and per
// merge. Stops counting once the total passes `stopAbove`, so checking a limit costs no
// more than the limit allows; call it before rendering. PNG encoding comes on top
// (flatten::FlattenWork).
uint64_t EstimateWork(const Document& document, const std::vector<size_t>& frames, const std::vector<bool>& drawnLayers,
                      uint64_t stopAbove = UINT64_MAX);

// The least EstimateWork counts for one frame (its canvas merge alone), so that the count of
// frames to render bounds the work before any of them is planned.
uint64_t MinimumFrameWork(const Document& document);

// Pixels of a cel as drawn: a tilemap's expanded size.
uint64_t CelPixelCount(const Document& document, int layer, const CelContent& content);

}  // namespace asefile
