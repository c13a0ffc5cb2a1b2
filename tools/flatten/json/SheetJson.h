#pragma once
// A sheet's JSON in the layout sprite loaders read: `frames` keyed by name (json-hash) or as
// an array (json-array), each with its place in the sheet; `meta` with the image, its size
// and format, and, when asked for, the tags, layers and slices renumbered to sheet frames.
#include <string>
#include <vector>

#include "flatten/plan/ExportPlan.h"
#include "flatten/sheets/Sheet.h"

namespace flatten {

struct SheetJsonInput {
    const ExportRequest* request = nullptr;
    const std::vector<Source>* sources = nullptr;
    const ExportPlan* plan = nullptr;
    const PlannedSheet* sheet = nullptr;
    const sheetlayout::SheetLayout* layout = nullptr;  // one record per sheet frame
    std::string image;                                 // the sheet's path relative to the JSON's folder
    std::string pixelFormat;                           // RGBA8888 or I8
};

struct SheetJsonText {
    std::string text;
    bool replacedBadUtf8 = false;  // a name held bytes that are not UTF-8, written as U+FFFD
};

SheetJsonText SheetJson(const SheetJsonInput& input);

// `target` relative to the folder of `from` (both as given on the command line).
std::string RelativePath(const std::string& target, const std::string& from);

}  // namespace flatten
