#pragma once
// The command line's sheet choices (--sheet-type, --sheet-columns, paddings, trims, --scale
// ...) as the layout engine's options.
#include <cstdint>
#include <string>

#include "flatten/ExportRequest.h"
#include "flatten/UsageError.h"
#include "flatten/layout/SheetPlan.h"

namespace flatten {

// --scale: a whole number 1-16; throws UsageError with a one-line message.
uint32_t ParseScale(const std::string& text);

// Throws UsageError for a value the engine cannot take. Without --sheet-type a
// sheet is one row, rows of --sheet-columns, or --sheet-rows rows; --sheet-pack packs.
layout::LayoutOptions ToLayoutOptions(const ExportRequest& request);

// Whether laying out needs the frames' pixels, or their sizes are enough.
bool LayoutReadsPixels(const layout::LayoutOptions& options);

}  // namespace flatten
