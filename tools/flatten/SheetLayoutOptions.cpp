/*
 * Trimming, ignoring empty frames or merging duplicates makes layout depend on pixels.
 */
#include "flatten/SheetLayoutOptions.h"

namespace flatten {

bool LayoutReadsPixels(const layout::LayoutOptions& o) {
    return o.trim != layout::TrimMode::None || o.ignoreEmpty || o.mergeDuplicates;
}

}  // namespace flatten
