#pragma once
// Sheet layout choices beyond a plain grid: kept apart from the other options because the
// engine that honours them (packing, trimming, padding, extruding, scaling, merging
// identical frames) is not built yet, and until it is they are refused.
#include <cstdint>
#include <string>

namespace flatten {

struct LayoutOptions {
    std::string sheetType;  // horizontal, vertical, rows, columns, packed; empty: rows by --sheet-columns
    bool sheetPack = false;
    uint32_t sheetWidth = 0, sheetHeight = 0;
    uint32_t borderPadding = 0, shapePadding = 0, innerPadding = 0;
    bool trim = false, trimSprite = false, trimByGrid = false, ignoreEmpty = false;
    bool extrude = false, mergeDuplicates = false;
    std::string scale;  // empty or "1": unscaled
};

// An empty string when every choice is one the grid can honour; otherwise the message
// naming the first option that needs the layout engine.
std::string RefusedLayoutOption(const LayoutOptions& options);

}  // namespace flatten
