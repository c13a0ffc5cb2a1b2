#pragma once
// Sheet layout choices as given on the command line (packing, fixed sizes, paddings,
// trimming, extruding, scaling, merging identical frames); SheetLayoutOptions turns them into
// the layout engine's options.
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

}  // namespace flatten
