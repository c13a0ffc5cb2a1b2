#include "flatten/SheetLayoutOptions.h"

#include "flatten/UsageError.h"

namespace flatten {

uint32_t ParseScale(const std::string& text) {
    uint32_t value = 0;
    bool digits = !text.empty() && text.size() <= 3;
    for (char c : text) {
        if (c < '0' || c > '9') digits = false;
        else value = value * 10 + uint32_t(c - '0');
    }
    if (!digits || value < 1 || value > layout::kMaxScale)
        throw UsageError("--scale " + text + ": expected a whole number from 1 to " +
                                    std::to_string(layout::kMaxScale) + " (every pixel becomes an N x N block)");
    return value;
}

layout::LayoutOptions ToLayoutOptions(const ExportRequest& r) {
    const LayoutOptions& l = r.layout;
    layout::LayoutOptions o;
    using layout::SheetType;
    if (l.sheetType == "horizontal") o.type = SheetType::Horizontal;
    else if (l.sheetType == "vertical") o.type = SheetType::Vertical;
    else if (l.sheetType == "rows") o.type = SheetType::Rows;
    else if (l.sheetType == "columns") o.type = SheetType::Columns;
    else if (l.sheetType == "packed") o.type = SheetType::Packed;
    else if (!l.sheetType.empty())
        throw UsageError("--sheet-type " + l.sheetType + ": expected horizontal, vertical, rows, columns or packed");
    else if (l.sheetPack) o.type = SheetType::Packed;
    else if (r.sheetColumns || r.sheetRows) o.type = SheetType::Rows;
    if (l.sheetPack && o.type != SheetType::Packed)
        throw UsageError("--sheet-pack contradicts --sheet-type " + l.sheetType);
    o.columns = r.sheetColumns;
    o.rows = r.sheetRows;
    o.width = l.sheetWidth;
    o.height = l.sheetHeight;
    o.borderPadding = l.borderPadding;
    o.shapePadding = l.shapePadding;
    o.innerPadding = l.innerPadding;
    o.extrude = l.extrude ? 1 : 0;
    // --trim-by-grid trims too, to whole cells of the sprite's grid.
    if (l.trimSprite) o.trim = layout::TrimMode::WholeSprite;
    else if (l.trim || l.trimByGrid) o.trim = layout::TrimMode::EachFrame;
    o.trimByGrid = l.trimByGrid;
    o.ignoreEmpty = l.ignoreEmpty;
    o.mergeDuplicates = l.mergeDuplicates;
    o.scale = l.scale.empty() ? 1 : ParseScale(l.scale);
    return o;
}

bool LayoutReadsPixels(const layout::LayoutOptions& o) {
    return o.trim != layout::TrimMode::None || o.ignoreEmpty || o.mergeDuplicates;
}

}  // namespace flatten
