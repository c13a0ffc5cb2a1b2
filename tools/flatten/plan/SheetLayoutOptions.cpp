/*
 * Trimming, ignoring empty frames and merging duplicates each depend on pixel content.
 */
#include "flatten/plan/SheetLayoutOptions.h"

namespace flatten {

bool LayoutReadsPixels(const sheetlayout::LayoutOptions& o) {
    return o.trim != sheetlayout::TrimMode::None || o.ignoreEmpty || o.mergeDuplicates;
}

}  // namespace flatten
