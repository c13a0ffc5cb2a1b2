#pragma once
// What the grid and packing layouts share: boxes in, positions and the extent out. Boxes
// are the frames' rectangles with their extrusion; the layouts keep `gap` pixels clear
// between neighbours and know nothing of the border around the sheet.
#include <cstdint>
#include <vector>

namespace sheetlayout {

struct Size {
    uint64_t w = 0, h = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Point {
    uint64_t x = 0, y = 0;
};

struct Placed {
    std::vector<Point> at;  // top-left of each box, in box order
    Size extent;            // of all boxes together, no gap after the last
};

// Smallest area first, then the squarest, then the wider: the order sheets are chosen in.
inline bool SmallerSheet(const Size& a, const Size& b) {
    const unsigned __int128 areaA = (unsigned __int128)a.w * a.h, areaB = (unsigned __int128)b.w * b.h;
    if (areaA != areaB) return areaA < areaB;
    const uint64_t longA = a.w > a.h ? a.w : a.h, longB = b.w > b.h ? b.w : b.h;
    if (longA != longB) return longA < longB;
    return a.w > b.w;
}

}  // namespace sheetlayout
