#pragma once
// A planned sheet through the layout engine: laid out from its frames' sizes before
// rendering when nothing depends on their pixels, from the rendered images otherwise, and
// drawn from the images.
#include <cstdint>
#include <vector>

#include "flatten/plan/ExportPlan.h"
#include "flatten/render/FlattenFrame.h"
#include "sheetlayout/SheetLayout.h"

namespace flatten {

// One view per frame of the sheet, in sheet order, with its sprite (input) and that sprite's
// grid; without `images` (one per planned frame, cut as planned), sizes only.
std::vector<sheetlayout::FrameView> SheetFrameViews(const PlannedSheet& sheet, const ExportPlan& plan,
                                                    const std::vector<Source>& sources,
                                                    const std::vector<asefile::RgbaImage>* images);

// Throws sheetlayout::LayoutError when the frames cannot be laid out as asked, asefile::LimitError
// for a sheet of more than `maxPixels`.
sheetlayout::SheetLayout LayOutSheet(const std::vector<sheetlayout::FrameView>& frames, const sheetlayout::LayoutOptions& options,
                                     uint64_t maxPixels);

// Takes the frames the layout left out (empty ones under --ignore-empty) out of the sheet and
// its layout, so that the JSON and its tags number only the frames kept.
void DropLeftOutFrames(PlannedSheet& sheet, sheetlayout::SheetLayout& layout);

asefile::RgbaImage ComposeSheet(const sheetlayout::SheetLayout& layout, const std::vector<sheetlayout::FrameView>& frames);

// For frames drawn as they are flattened (a layout made from sizes alone): a clear sheet of
// the layout's size, and sheet frame `index` drawn at its place (a frame whose place an
// earlier identical frame took draws nothing).
asefile::RgbaImage NewSheet(const sheetlayout::SheetLayout& layout);
void PlaceInSheet(asefile::RgbaImage& sheet, const sheetlayout::SheetLayout& layout, size_t index,
                  const asefile::RgbaImage& frame);

}  // namespace flatten
