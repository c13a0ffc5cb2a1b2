/*
 * Draws frames into a sheet at the places their layout gives them. Each place is filled by the one
 * frame that owns it, and its edges are repeated outward afterwards, since they are copied from
 * pixels already drawn.
 */
#include "sheetlayout/DrawSheet.h"

#include <algorithm>
#include <cstring>

#include "sheetlayout/Scale.h"

namespace sheetlayout {

namespace {

using asefile::Rgba;

// The rectangle's edge pixels repeated `e` pixels outward on every side, corners included.
void Extrude(Rgba* sheet, uint32_t sheetWidth, const Rect& r, uint32_t e) {
    // An empty rectangle has no edge pixel to repeat. Otherwise the layout must leave `e` free
    // pixels on each side, or the writes leave the place's own area.
    if (e == 0 || r.w == 0 || r.h == 0) return;
    for (uint32_t y = r.y; y < r.y + r.h; ++y) {
        Rgba* row = sheet + size_t(y) * sheetWidth;
        std::fill_n(row + r.x - e, e, row[r.x]);
        std::fill_n(row + r.x + r.w, e, row[r.x + r.w - 1]);
    }
    // The sides are already widened, so copying whole spans fills the corners: width 4 with e = 2
    // copies 8 pixels.
    const size_t span = (size_t(r.w) + 2 * e) * sizeof(Rgba);
    const Rgba* top = sheet + size_t(r.y) * sheetWidth + r.x - e;
    const Rgba* bottom = sheet + (size_t(r.y) + r.h - 1) * sheetWidth + r.x - e;
    for (uint32_t d = 1; d <= e; ++d) {
        std::memcpy(sheet + (size_t(r.y) - d) * sheetWidth + r.x - e, top, span);
        std::memcpy(sheet + (size_t(r.y) + r.h - 1 + d) * sheetWidth + r.x - e, bottom, span);
    }
}

}  // namespace

void DrawFrameInto(std::vector<Rgba>& sheet, const SheetLayout& sheetLayout, size_t index, const FrameView& frame) {
    const FramePlacement& p = sheetLayout.frames[index];
    // Identical frames share a slot, and only its owner draws.
    if (p.slot == kNoSlot || sheetLayout.slots[p.slot].frame != index) return;
    const Rect& r = sheetLayout.slots[p.slot].rect;
    DrawScaled(sheet.data(), sheetLayout.width, r.x + sheetLayout.innerPadding, r.y + sheetLayout.innerPadding, frame, p.source,
               sheetLayout.scale);
    // Works on the whole place, inner padding included.
    Extrude(sheet.data(), sheetLayout.width, r, sheetLayout.extrude);
}

std::vector<Rgba> DrawSheet(const SheetLayout& sheetLayout, const std::vector<FrameView>& frames) {
    std::vector<Rgba> sheet(size_t(sheetLayout.width) * sheetLayout.height);
    for (size_t i = 0; i < frames.size(); ++i) DrawFrameInto(sheet, sheetLayout, i, frames[i]);
    return sheet;
}

}  // namespace sheetlayout
