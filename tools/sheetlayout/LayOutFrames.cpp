/*
 * Works out a sheet layout from the frames' pixels, drawing nothing itself. LayOutFrames asks
 * KeptRects which part of each frame survives trimming, gives each distinct kept part a slot and a
 * box in scaled pixels, and has PlaceBoxes arrange the boxes in a table or with the packer. Slots,
 * boxes and placed positions share one index, so they must be filled in step. Positions come back
 * without the border, which is added when the slot rectangles are written; the frames copy those
 * rectangles last.
 */
#include <algorithm>
#include <map>
#include <string>

#include "sheetlayout/Duplicates.h"
#include "sheetlayout/GridLayout.h"
#include "sheetlayout/PackLayout.h"
#include "sheetlayout/SheetLayout.h"
#include "sheetlayout/Trim.h"

namespace sheetlayout {

namespace {

// Sheets beyond this are refused here; the caller's pixel limit is usually far smaller.
constexpr uint64_t kMaxSheetSide = uint64_t(1) << 30;

std::string SizeText(uint64_t w, uint64_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// The part of each frame that is kept: all of it, or its trimmed bounds. Frames left out
// (empty with ignoreEmpty) keep nothing.
std::vector<Rect> KeptRects(const std::vector<FrameView>& frames, const LayoutOptions& o, std::vector<bool>& left) {
    const size_t n = frames.size();
    std::vector<Rect> bounds(n), kept(n);
    left.assign(n, false);
    // Bounds cost a pixel scan, so they are measured only when trimming or ignoreEmpty reads them;
    // otherwise they stay empty and unused.
    const bool measure = o.trim != TrimMode::None || o.ignoreEmpty;
    for (size_t i = 0; i < n; ++i) {
        if (measure) bounds[i] = VisibleBounds(frames[i]);
        left[i] = o.ignoreEmpty && bounds[i].w == 0;
    }
    std::map<uint32_t, Rect> sprites;  // each sprite's box around all its frames
    // A sprite's first lookup creates an empty Rect, which UniteRects ignores, as it does the
    // bounds of blank frames.
    if (o.trim == TrimMode::WholeSprite)
        for (size_t i = 0; i < n; ++i) sprites[frames[i].sprite] = UniteRects(sprites[frames[i].sprite], bounds[i]);
    for (size_t i = 0; i < n; ++i) {
        const FrameView& f = frames[i];
        if (left[i]) continue;
        Rect r = {0, 0, f.width, f.height};
        if (o.trim == TrimMode::EachFrame) r = bounds[i];
        if (o.trim == TrimMode::WholeSprite) {
            // Frames of one sprite share its size; the box is cut to the frame all the same.
            const Rect& box = sprites[f.sprite];
            // With box.x 2, box.w 10 and a frame 8 wide, x1 is min(12, 8) = 8 and the kept width
            // 6. A box wholly outside must become empty, as the unsigned subtraction would wrap.
            const uint32_t x1 = std::min(box.x + box.w, f.width), y1 = std::min(box.y + box.h, f.height);
            r = box.x < x1 && box.y < y1 ? Rect{box.x, box.y, x1 - box.x, y1 - box.y} : Rect{};
        }
        if (o.trim != TrimMode::None && o.trimByGrid) r = WidenToGrid(r, f.grid, f.width, f.height);
        kept[i] = r;
    }
    return kept;
}

// The fixed size a sheet was given, for messages.
std::string FixedText(const LayoutOptions& o) {
    if (o.width && o.height) return "the fixed size of " + SizeText(o.width, o.height);
    return o.width ? "the fixed width of " + std::to_string(o.width) : "the fixed height of " + std::to_string(o.height);
}

// Each need is raised to the fixed side, so the message does not suggest shrinking one: 80x60
// needed in a fixed 100x50 reports 100x60.
[[noreturn]] void TooSmall(const LayoutOptions& o, uint64_t needW, uint64_t needH) {
    needW = std::max<uint64_t>(needW, o.width);
    needH = std::max<uint64_t>(needH, o.height);
    throw LayoutError("the frames need a sheet of at least " + SizeText(needW, needH) + " pixels, more than " + FixedText(o));
}

// Content space within the border along one side: 0 when free.
uint64_t Room(uint32_t fixed, uint64_t border) { return fixed == 0 ? 0 : fixed > 2 * border ? fixed - 2 * border : 0; }

Placed PlaceBoxes(const std::vector<Size>& boxes, const LayoutOptions& o) {
    const uint64_t gap = o.shapePadding, border2 = 2 * uint64_t(o.borderPadding);
    uint64_t widest = 0, tallest = 0;
    for (const Size& b : boxes) {
        widest = std::max(widest, b.w);
        tallest = std::max(tallest, b.h);
    }
    // A border that uses up a fixed side also gives a room of 0, which PackSmallest reads as no
    // limit. With any box present the check below throws first, since boxes are at least 1 pixel
    // each way.
    const uint64_t roomW = Room(o.width, o.borderPadding), roomH = Room(o.height, o.borderPadding);
    // Not even the largest frame fits inside the border.
    if ((o.width && widest + border2 > o.width) || (o.height && tallest + border2 > o.height))
        TooSmall(o, widest + border2, tallest + border2);
    // Boxes per line of a table: the count given for a line, or from the count of lines, or
    // as many as fit a fixed side, or the squarest table.
    const auto perLine = [&](bool byRows, uint32_t along, uint32_t lines, bool fixed, uint64_t room) -> uint64_t {
        if (along) return along;
        // Rounded up so that the lines suffice: 10 boxes in 4 lines give 13 / 4 = 3 per line,
        // where 2 would need a fifth line.
        if (lines) return (boxes.size() + lines - 1) / lines;
        return fixed ? MostPerLineWithin(boxes, byRows, gap, room) : SquarestPerLine(boxes, byRows, gap);
    };
    const uint64_t all = std::max<uint64_t>(boxes.size(), 1);
    switch (o.type) {
        case SheetType::Horizontal: return PlaceInTable(boxes, all, true, gap);
        case SheetType::Vertical: return PlaceInTable(boxes, all, false, gap);
        case SheetType::Rows: return PlaceInTable(boxes, perLine(true, o.columns, o.rows, o.width != 0, roomW), true, gap);
        case SheetType::Columns: return PlaceInTable(boxes, perLine(false, o.rows, o.columns, o.height != 0, roomH), false, gap);
        case SheetType::Packed: {
            // Only the width binds this strip; LayOutFrames compares the resulting height with a
            // fixed height afterwards.
            if (o.width) return PackInWidth(boxes, roomW, gap);
            std::optional<Placed> p = PackSmallest(boxes, gap, roomH);
            if (!p) TooSmall(o, widest + border2, tallest + border2);
            return *p;
        }
    }
    return {};
}

}  // namespace

SheetLayout LayOutFrames(const std::vector<FrameView>& frames, const LayoutOptions& o) {
    if (o.scale < 1 || o.scale > kMaxScale)
        throw LayoutError("scale " + std::to_string(o.scale) + " is outside 1-" + std::to_string(kMaxScale));
    for (uint32_t padding : {o.borderPadding, o.shapePadding, o.innerPadding, o.extrude})
        if (padding > kMaxSheetSide)
            throw LayoutError("a padding of " + std::to_string(padding) + " pixels is more than a sheet's " +
                              std::to_string(kMaxSheetSide) + " on a side");
    SheetLayout sheetLayout;
    sheetLayout.scale = o.scale;
    sheetLayout.innerPadding = o.innerPadding;
    sheetLayout.extrude = o.extrude;
    std::vector<bool> left;
    const std::vector<Rect> kept = KeptRects(frames, o, left);
    const std::vector<size_t> same = o.mergeDuplicates ? FirstWithSamePixels(frames, kept) : std::vector<size_t>();

    // s is 64-bit so that the products below are too: a width of 300000000 at scale 16 would wrap
    // in 32 bits before the box size check saw it.
    const uint64_t s = o.scale, inner2 = 2 * uint64_t(o.innerPadding), extrude2 = 2 * uint64_t(o.extrude);
    std::vector<Size> boxes;
    sheetLayout.frames.resize(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        FramePlacement& p = sheetLayout.frames[i];
        p.kept = !left[i];
        p.source = kept[i];
        p.sourceWidth = uint32_t(frames[i].width * s + inner2);
        p.sourceHeight = uint32_t(frames[i].height * s + inner2);
        if (!p.kept) continue;
        const Rect& r = kept[i];
        if (r.w == 0 || r.h == 0) {  // trimmed to nothing: a record with no pixels
            p.trimmed = true;
            continue;
        }
        // A 32x32 frame keeping 10x12 at (4, 6), with scale 2 and inner padding 1, gives {8, 12,
        // 22, 26} in a 66x66 source box, so it counts as trimmed. A frame kept whole compares
        // equal even with trimming on.
        p.spriteSourceSize = {uint32_t(r.x * s), uint32_t(r.y * s), uint32_t(r.w * s + inner2), uint32_t(r.h * s + inner2)};
        p.trimmed = p.spriteSourceSize != Rect{0, 0, p.sourceWidth, p.sourceHeight};
        if (o.mergeDuplicates && same[i] != i) {
            // The first frame with these pixels must come earlier in the input, because its slot
            // is read here.
            p.slot = sheetLayout.frames[same[i]].slot;
            continue;
        }
        p.slot = sheetLayout.slots.size();
        sheetLayout.slots.push_back({i, {}});
        boxes.push_back({r.w * s + inner2 + extrude2, r.h * s + inner2 + extrude2});
        if (boxes.back().w > kMaxSheetSide || boxes.back().h > kMaxSheetSide)
            throw LayoutError("a frame of " + SizeText(boxes.back().w, boxes.back().h) + " pixels is too large for a sheet");
    }

    const Placed placed = PlaceBoxes(boxes, o);
    const uint64_t border = o.borderPadding;
    // At least 1, since no boxes and no border would leave a sheet of size 0.
    const uint64_t needW = std::max<uint64_t>(placed.extent.w + 2 * border, 1);
    const uint64_t needH = std::max<uint64_t>(placed.extent.h + 2 * border, 1);
    // Catches what PlaceBoxes lets through, such as a given column count too wide for the sheet or
    // a packed strip too tall.
    if ((o.width && needW > o.width) || (o.height && needH > o.height)) TooSmall(o, needW, needH);
    if (needW > kMaxSheetSide || needH > kMaxSheetSide)
        throw LayoutError("the frames need a sheet of " + SizeText(needW, needH) + " pixels, more than " +
                          std::to_string(kMaxSheetSide) + " on a side");
    sheetLayout.width = o.width ? o.width : uint32_t(needW);
    sheetLayout.height = o.height ? o.height : uint32_t(needH);
    for (size_t k = 0; k < sheetLayout.slots.size(); ++k) {
        const Rect& r = kept[sheetLayout.slots[k].frame];
        // The extrusion comes before the rectangle inside its box: border 2, position 10 and
        // extrude 1 put the left edge at 13.
        sheetLayout.slots[k].rect = {uint32_t(border + placed.at[k].x + o.extrude), uint32_t(border + placed.at[k].y + o.extrude),
                                     uint32_t(r.w * s + inner2), uint32_t(r.h * s + inner2)};
    }
    for (FramePlacement& p : sheetLayout.frames)
        if (p.slot != kNoSlot) p.frame = sheetLayout.slots[p.slot].rect;
    return sheetLayout;
}

// Sums slots rather than frames, so merged duplicates count once; inner padding counts as used,
// while border, gaps and extrusion count as free.
double FillRatio(const SheetLayout& sheetLayout) {
    uint64_t used = 0;
    for (const Slot& slot : sheetLayout.slots) used += uint64_t(slot.rect.w) * slot.rect.h;
    const uint64_t area = uint64_t(sheetLayout.width) * sheetLayout.height;
    return area == 0 ? 0.0 : double(used) / double(area);
}

}  // namespace sheetlayout
