#pragma once
// What one frame draws, bottom to top, before any pixel is touched: the cels of the drawn
// layers in stacking order, each with its mode and opacities.
#include <cstdint>
#include <vector>

#include "asefile/AseFile.h"

namespace flatten {

struct DrawItem {
    int layer = -1;
    const asefile::Cel* cel = nullptr;  // null for a group composited apart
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
std::vector<DrawItem> DrawOrder(const asefile::Document& document, size_t frame, const std::vector<bool>& drawnLayers);

// The alpha factor of a cel: (layer opacity / 255) × (cel opacity / 255) in single precision.
inline float OpacityFactor(uint8_t layerOpacity, uint8_t celOpacity) {
    volatile float layer = float(layerOpacity) / 255.0f;  // two true divisions, one product
    volatile float cel = float(celOpacity) / 255.0f;
    return layer * cel;
}

}  // namespace flatten
