/*
 * Takes a planned sheet from frame sizes to finished pixels. Views describe the frames to the
 * layout engine, the resulting plan is checked against a pixel limit, and frames the engine left
 * out are removed from sheet and plan together. Only then do indices into the two lists agree for
 * drawing, either frame by frame into a new sheet or all at once.
 */
#include "flatten/Sheet.h"

#include "asefile/OutOfMemory.h"
#include "asefile/ReadError.h"
#include "flatten/layout/DrawSheet.h"

namespace flatten {

// Without images a view has a null pixel pointer and the cut's or header's size. With them it
// borrows their pixels, so the images must outlive the views. Images are indexed by the plan's
// frame number, not by position in this sheet.
std::vector<layout::FrameView> SheetFrameViews(const PlannedSheet& sheet, const ExportPlan& plan,
                                               const std::vector<Source>& sources, const std::vector<FrameImage>* images) {
    std::vector<layout::FrameView> views;
    for (size_t i : sheet.frames) {
        const PlannedFrame& f = plan.frames[i];
        const asefile::Header& h = sources[f.source].document.header;
        const Cut& cut = f.cut;
        layout::FrameView view{nullptr, cut.set ? cut.width : h.width, cut.set ? cut.height : h.height, uint32_t(f.source),
                               {h.gridX, h.gridY, h.gridWidth, h.gridHeight}};
        if (images) {
            const FrameImage& image = (*images)[i];
            view.pixels = image.pixels.data();
            view.width = image.width;
            view.height = image.height;
        }
        views.push_back(view);
    }
    return views;
}

layout::SheetPlan LayOutSheet(const std::vector<layout::FrameView>& frames, const layout::LayoutOptions& options,
                              uint64_t maxPixels) {
    layout::SheetPlan plan = layout::PlanSheet(frames, options);
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits and pass the limit.
    const uint64_t pixels = uint64_t(plan.width) * plan.height;
    if (pixels > maxPixels)
        throw asefile::LimitError(asefile::LimitKind::CanvasPixels,
                                  "a sheet of " + std::to_string(frames.size()) + (frames.size() == 1 ? " frame" : " frames") + " has",
                                  pixels, maxPixels);
    return plan;
}

void DropLeftOutFrames(PlannedSheet& sheet, layout::SheetPlan& plan) {
    std::vector<size_t> newIndex(plan.frames.size(), layout::kNoSlot);
    size_t kept = 0;
    // Compacts both lists in place, which works because kept never passes i. With the middle of
    // three frames left out, newIndex is 0, kNoSlot, 1, so a slot of frame 2 now names frame 1.
    for (size_t i = 0; i < plan.frames.size(); ++i) {
        if (!plan.frames[i].kept) continue;
        newIndex[i] = kept;
        sheet.frames[kept] = sheet.frames[i];
        plan.frames[kept] = plan.frames[i];
        ++kept;
    }
    sheet.frames.resize(kept);
    plan.frames.resize(kept);
    for (layout::Slot& slot : plan.slots) slot.frame = newIndex[slot.frame];  // left-out frames own no place
}

FrameImage NewSheet(const layout::SheetPlan& plan) {
    FrameImage sheet;
    sheet.width = plan.width;
    sheet.height = plan.height;
    sheet.pixels = asefile::Making("the " + std::to_string(sheet.width) + "x" + std::to_string(sheet.height) + " sheet",
                                   uint64_t(sheet.width) * sheet.height * 4,
                                   [&] { return std::vector<asefile::Rgba>(size_t(sheet.width) * sheet.height); });
    return sheet;
}

// The index counts the plan's frames, after any have been dropped, and the sheet must be sized
// from the same plan.
void PlaceInSheet(FrameImage& sheet, const layout::SheetPlan& plan, size_t index, const FrameImage& frame) {
    layout::DrawFrameInto(sheet.pixels, plan, index, {frame.pixels.data(), frame.width, frame.height, 0, {}});
}

FrameImage ComposeSheet(const layout::SheetPlan& plan, const std::vector<layout::FrameView>& frames) {
    FrameImage sheet = NewSheet(plan);
    for (size_t i = 0; i < frames.size(); ++i) layout::DrawFrameInto(sheet.pixels, plan, i, frames[i]);
    return sheet;
}

}  // namespace flatten
