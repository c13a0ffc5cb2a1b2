#pragma once
// The sprite-sheet layout: where each selected frame goes in the sheet, what part of it is
// kept, and what its JSON record says. Independent of the command line and of rendering:
// the input is the frames' pixels, the output a layout that DrawSheet turns into pixels.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "asefile/AseFile.h"

namespace sheetlayout {

struct Rect {
    uint32_t x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};


enum class SheetType { Horizontal, Vertical, Rows, Columns, Packed };
enum class TrimMode { None, EachFrame, WholeSprite };

// Cells of a sprite's grid: its origin and cell size (no cells when w or h is 0).
struct TrimGrid {
    int32_t x = 0, y = 0;
    uint32_t w = 0, h = 0;
};

// One frame's pixels, rows top to bottom, straight alpha; owned by the caller.
struct FrameView {
    const asefile::Rgba* pixels = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t sprite = 0;  // frames of one sprite share the WholeSprite box
    TrimGrid grid;        // its sprite's grid, for trimByGrid
};

struct LayoutOptions {
    SheetType type = SheetType::Horizontal;
    uint32_t columns = 0;  // Rows: frames per row (0: the squarest sheet, or as many as fit the width)
    uint32_t rows = 0;     // Columns: frames per column (likewise with the height)
                           // Rows with only `rows`, Columns with only `columns`: the other
                           // count follows; Packed uses neither
    uint32_t width = 0;    // a fixed sheet size; 0 makes it as small as its frames need
    uint32_t height = 0;
    uint32_t borderPadding = 0;  // clear margin around the whole sheet
    uint32_t shapePadding = 0;   // clear gap between neighbouring frames (extrusions included)
    uint32_t innerPadding = 0;   // clear margin inside each frame's rectangle, around its pixels
    uint32_t extrude = 0;        // edge pixels repeated this far outward, outside the rectangle
    TrimMode trim = TrimMode::None;
    bool trimByGrid = false;       // trimmed bounds widened to whole cells of each frame's grid
    bool ignoreEmpty = false;      // fully transparent frames get no record
    bool mergeDuplicates = false;  // frames with the same kept pixels share one place
    uint32_t scale = 1;            // every pixel an N x N block, 1 to kMaxScale
};

constexpr uint32_t kMaxScale = 16;

constexpr size_t kNoSlot = std::numeric_limits<size_t>::max();

// Everything in sheet pixels (scaled), except `source`.
struct FramePlacement {
    bool kept = true;          // false: empty, left out by ignoreEmpty
    bool trimmed = false;      // the kept pixels are less than the whole (padded) frame
    Rect source;               // the input frame's pixels that are drawn, unscaled
    Rect frame;                // in the sheet: the kept pixels with the inner padding around them
    Rect spriteSourceSize;     // where `frame` sits in the frame's (padded) source box
    uint32_t sourceWidth = 0;  // the source box: the whole frame, scaled, plus the inner padding
    uint32_t sourceHeight = 0;
    size_t slot = kNoSlot;  // its place in the sheet; kNoSlot when nothing is drawn
};

// A place in the sheet, drawn from the first frame that uses it.
struct Slot {
    size_t frame = 0;
    Rect rect;  // equals frames[frame].frame; the extrusion lies around it
};

struct SheetLayout {
    uint32_t width = 0;  // at least 1 x 1, even with nothing drawn
    uint32_t height = 0;
    uint32_t scale = 1;
    uint32_t innerPadding = 0;
    uint32_t extrude = 0;
    std::vector<FramePlacement> frames;  // one per input frame, in input order
    std::vector<Slot> slots;
};

// The frames cannot be laid out as asked (a fixed size too small, a sheet too large).
struct LayoutError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws LayoutError.
SheetLayout LayOutFrames(const std::vector<FrameView>& frames, const LayoutOptions& options);

// Pixels of the distinct frame rectangles against the sheet's area (0 for an empty sheet).
double FillRatio(const SheetLayout& sheetLayout);

}  // namespace sheetlayout
