/*
 * Turns a planned sheet into pixels through the layout engine. Frame views carry sizes, plus pixel
 * pointers once images exist; the layout is made from them and held to a pixel limit, and a clear
 * sheet of its size is then filled in one go or frame by frame. Views borrow their pixels, so the
 * images must outlive the drawing. The sheet's frame list, the views and the layout share one
 * numbering, so dropping frames renumbers the first and last together, and views made earlier no
 * longer match.
 */
#include "flatten/sheets/Sheet.h"

#include "asefile/OutOfMemory.h"
#include "asefile/ReadError.h"
#include "sheetlayout/DrawSheet.h"

namespace flatten {

std::vector<sheetlayout::FrameView> SheetFrameViews(const PlannedSheet& sheet, const ExportPlan& plan,
                                                    const std::vector<Source>& sources,
                                                    const std::vector<asefile::RgbaImage>* images) {
    std::vector<sheetlayout::FrameView> views;
    for (size_t i : sheet.frames) {
        const PlannedFrame& f = plan.frames[i];
        const asefile::Header& h = sources[f.source].document.header;
        const Cut& cut = f.cut;
        // Without images the size is the cut's if one is set, else the whole canvas.
        sheetlayout::FrameView view{nullptr,
                                    cut.set ? cut.width : h.width,
                                    cut.set ? cut.height : h.height,
                                    uint32_t(f.source),
                                    {h.gridX, h.gridY, h.gridWidth, h.gridHeight}};
        // The images are indexed by the frame's number in the plan, not by its position in this
        // sheet.
        if (images) {
            const asefile::RgbaImage& image = (*images)[i];
            view.pixels = image.pixels.data();
            view.width = image.width;
            view.height = image.height;
        }
        views.push_back(view);
    }
    return views;
}

sheetlayout::SheetLayout LayOutSheet(const std::vector<sheetlayout::FrameView>& frames, const sheetlayout::LayoutOptions& options,
                                     uint64_t maxPixels) {
    sheetlayout::SheetLayout sheetLayout = sheetlayout::LayOutFrames(frames, options);
    // Widened before multiplying: in 32 bits 65536 x 65536 would come to 0 and pass the limit.
    const uint64_t pixels = uint64_t(sheetLayout.width) * sheetLayout.height;
    if (pixels > maxPixels)
        throw asefile::LimitError(asefile::LimitKind::CanvasPixels,
                                  "a sheet of " + std::to_string(frames.size()) + (frames.size() == 1 ? " frame" : " frames") +
                                      " has",
                                  pixels, maxPixels);
    return sheetLayout;
}

void DropLeftOutFrames(PlannedSheet& sheet, sheetlayout::SheetLayout& sheetLayout) {
    // Old index to new: frames kept, left out, kept give 0, kNoSlot, 1.
    std::vector<size_t> newIndex(sheetLayout.frames.size(), sheetlayout::kNoSlot);
    size_t kept = 0;
    for (size_t i = 0; i < sheetLayout.frames.size(); ++i) {
        if (!sheetLayout.frames[i].kept) continue;
        newIndex[i] = kept;
        // Compacting in place works because `kept` never runs ahead of i, so no unread entry is
        // overwritten.
        sheet.frames[kept] = sheet.frames[i];
        sheetLayout.frames[kept] = sheetLayout.frames[i];
        ++kept;
    }
    sheet.frames.resize(kept);
    sheetLayout.frames.resize(kept);
    // Drawing compares a slot's frame with the index it is given, so the owners must follow the
    // new numbering.
    for (sheetlayout::Slot& slot : sheetLayout.slots) slot.frame = newIndex[slot.frame];  // left-out frames own no place
}

asefile::RgbaImage NewSheet(const sheetlayout::SheetLayout& sheetLayout) {
    asefile::RgbaImage sheet;
    sheet.width = sheetLayout.width;
    sheet.height = sheetLayout.height;
    sheet.pixels = asefile::Making("the " + std::to_string(sheet.width) + "x" + std::to_string(sheet.height) + " sheet",
                                   uint64_t(sheet.width) * sheet.height * 4,
                                   [&] { return std::vector<asefile::Rgba>(size_t(sheet.width) * sheet.height); });
    return sheet;
}

// The sheet must have been made from this same layout, whose width sets the row stride, and
// `index` counts frames as the layout does now.
void PlaceInSheet(asefile::RgbaImage& sheet, const sheetlayout::SheetLayout& sheetLayout, size_t index,
                  const asefile::RgbaImage& frame) {
    sheetlayout::DrawFrameInto(sheet.pixels, sheetLayout, index, {frame.pixels.data(), frame.width, frame.height, 0, {}});
}

// The views need their pixels set and must be in the layout's frame order.
asefile::RgbaImage ComposeSheet(const sheetlayout::SheetLayout& sheetLayout, const std::vector<sheetlayout::FrameView>& frames) {
    asefile::RgbaImage sheet = NewSheet(sheetLayout);
    for (size_t i = 0; i < frames.size(); ++i) sheetlayout::DrawFrameInto(sheet.pixels, sheetLayout, i, frames[i]);
    return sheet;
}

}  // namespace flatten
