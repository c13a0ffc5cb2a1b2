#pragma once
#include <string>

#include "asefile/AseFile.h"

namespace flatten {

// What --list prints: the canvas, the layers as a tree (mode, opacity, flags), the frames
// with durations and cel counts, the tags.
std::string ListDocument(const asefile::Document& document, const std::string& name);

}  // namespace flatten
