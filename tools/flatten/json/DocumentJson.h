#pragma once
// --list --format json: the document as scripts want it, from the file's own records.
#include <string>

#include "asefile/AseFile.h"

namespace flatten {

struct DocumentJsonText {
    std::string text;  // one JSON object, no trailing newline
    bool replacedBadUtf8 = false;
};

// Canvas, colour mode, layers (flat, bottom to top, each with its parent's index, path and
// level), frames with durations, tags, slices, user data.
DocumentJsonText DocumentJson(const asefile::Document& document, const std::string& path);

}  // namespace flatten
