/*
 * Names the first requested layout option that plain grids do not cover, as a finished message, or
 * returns an empty string when there is none. The tests run in a fixed order and stop at the first
 * hit, so one option is named even when several are set.
 */
#include "flatten/LayoutOptions.h"

namespace flatten {

std::string RefusedLayoutOption(const LayoutOptions& o) {
    const char* option = nullptr;
    // Both spellings ask for packing; with both given, the message names --sheet-pack.
    if (o.sheetType == "packed" || o.sheetPack) option = o.sheetPack ? "--sheet-pack" : "--sheet-type packed";
    else if (o.sheetWidth) option = "--sheet-width";
    else if (o.sheetHeight) option = "--sheet-height";
    else if (o.borderPadding) option = "--border-padding";
    else if (o.shapePadding) option = "--shape-padding";
    else if (o.innerPadding) option = "--inner-padding";
    else if (o.trim) option = "--trim";
    else if (o.trimSprite) option = "--trim-sprite";
    else if (o.trimByGrid) option = "--trim-by-grid";
    else if (o.ignoreEmpty) option = "--ignore-empty";
    else if (o.extrude) option = "--extrude";
    else if (o.mergeDuplicates) option = "--merge-duplicates";
    else if (!o.scale.empty() && o.scale != "1") option = "--scale";
    if (!option) return "";
    return std::string(option) + ": not supported yet (sheets are plain grids of whole frames for now)";
}

}  // namespace flatten
