#pragma once
// Frames in a table: rows filled left to right (or columns top to bottom); each column as
// wide as its widest box, each row as high as its highest, boxes at their cell's top-left.
#include "sheetlayout/Placement.h"

namespace sheetlayout {

// `perLine` boxes per row when `byRows`, else per column (at least 1).
Placed PlaceInTable(const std::vector<Size>& boxes, uint64_t perLine, bool byRows, uint64_t gap);

// The number per line that gives the squarest table (then the smaller area, then the longer line).
uint64_t SquarestPerLine(const std::vector<Size>& boxes, bool byRows, uint64_t gap);

// The most boxes per line whose table stays within `limit` across the lines (its width when
// `byRows`), searched by doubling and halving; 0 when not even one fits.
uint64_t MostPerLineWithin(const std::vector<Size>& boxes, bool byRows, uint64_t gap, uint64_t limit);

}  // namespace sheetlayout
