#pragma once
// Frames laid out in a grid, row by row or column by column; each frame keeps its own size
// (frames of several sprites may differ), a row is as tall as its tallest frame.
#include <cstdint>
#include <string>
#include <vector>

#include "flatten/ExportRequest.h"
#include "flatten/FlattenFrame.h"

namespace flatten {

// Where a frame's kept pixels sit in the sheet (x, y, w, h), and where they sat in the
// whole frame (sourceX, sourceY within sourceW x sourceH; 0 x 0: the frame was kept whole).
// The JSON writes these as `frame`, `spriteSourceSize` and `sourceSize`.
struct SheetPlacement {
    uint32_t x = 0, y = 0, w = 0, h = 0;
    bool trimmed = false;
    uint32_t sourceX = 0, sourceY = 0, sourceW = 0, sourceH = 0;
};

struct SheetLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<SheetPlacement> frames;
};

struct SheetGrid {
    bool columnMajor = false;  // fill columns top to bottom instead of rows left to right
    uint32_t perLine = 0;      // frames per row (or per column); 0: all in one
};

// From --sheet-type, --sheet-columns and --sheet-rows for this many frames.
SheetGrid ChooseGrid(const ExportRequest& request, size_t frameCount);

struct FrameSize {
    uint32_t w = 0, h = 0;
};
SheetLayout LayOutSheet(const std::vector<FrameSize>& frames, const SheetGrid& grid);

// A clear sheet of the layout's size; frames are placed into it as they are flattened.
FrameImage NewSheet(const SheetLayout& layout);
// Copies the frame to its place: `index` counts the sheet's frames from 0.
void PlaceInSheet(FrameImage& sheet, const SheetLayout& layout, size_t index, const FrameImage& frame);

}  // namespace flatten
