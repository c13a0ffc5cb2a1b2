#include "flatten/Sheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "asefile/OutOfMemory.h"

namespace flatten {

namespace {

uint32_t Ceil(size_t a, size_t b) { return uint32_t((a + b - 1) / b); }

uint32_t SquareSide(size_t count) {
    uint32_t side = uint32_t(std::ceil(std::sqrt(double(count))));
    return std::max(side, 1u);
}

}  // namespace

SheetGrid ChooseGrid(const ExportRequest& r, size_t count) {
    const std::string& type = r.layout.sheetType;
    const size_t n = std::max<size_t>(count, 1);
    if (type == "horizontal") return {false, 0};
    if (type == "vertical") return {true, 0};
    if (type == "rows") return {false, r.sheetColumns ? r.sheetColumns : r.sheetRows ? Ceil(n, r.sheetRows) : SquareSide(n)};
    if (type == "columns") return {true, r.sheetRows ? r.sheetRows : r.sheetColumns ? Ceil(n, r.sheetColumns) : SquareSide(n)};
    if (r.sheetColumns) return {false, r.sheetColumns};
    if (r.sheetRows) return {false, Ceil(n, r.sheetRows)};
    return {false, 0};
}

SheetLayout LayOutSheet(const std::vector<FrameSize>& frames, const SheetGrid& grid) {
    SheetLayout layout;
    const size_t perLine = grid.perLine ? grid.perLine : std::max<size_t>(frames.size(), 1);
    // Along a line frames sit side by side; lines stack by their thickest frame.
    uint32_t along = 0, across = 0, thickness = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (i > 0 && i % perLine == 0) {
            across += thickness;
            along = thickness = 0;
        }
        const FrameSize f = frames[i];
        SheetPlacement p{0, 0, f.w, f.h};
        (grid.columnMajor ? p.y : p.x) = along;
        (grid.columnMajor ? p.x : p.y) = across;
        along += grid.columnMajor ? f.h : f.w;
        thickness = std::max(thickness, grid.columnMajor ? f.w : f.h);
        layout.width = std::max(layout.width, p.x + p.w);
        layout.height = std::max(layout.height, p.y + p.h);
        layout.frames.push_back(p);
    }
    return layout;
}

FrameImage NewSheet(const SheetLayout& layout) {
    FrameImage sheet;
    sheet.width = layout.width;
    sheet.height = layout.height;
    sheet.pixels = asefile::Making("the " + std::to_string(sheet.width) + "x" + std::to_string(sheet.height) + " sheet",
                                   uint64_t(sheet.width) * sheet.height * 4,
                                   [&] { return std::vector<asefile::Rgba>(size_t(sheet.width) * sheet.height); });
    return sheet;
}

void PlaceInSheet(FrameImage& sheet, const SheetLayout& layout, size_t index, const FrameImage& frame) {
    const SheetPlacement& p = layout.frames[index];
    for (uint32_t y = 0; y < p.h; ++y)
        std::memcpy(&sheet.pixels[size_t(p.y + y) * sheet.width + p.x], &frame.pixels[size_t(y) * p.w], size_t(p.w) * 4);
}

}  // namespace flatten
