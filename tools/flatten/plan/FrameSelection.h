#pragma once
// Which frames of a document a request selects, and which tags hold a frame.
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "asefile/AseFile.h"
#include "flatten/plan/ExportRequest.h"
#include "flatten/UsageError.h"

namespace flatten {

// A selection the document cannot satisfy (frame out of range, unknown tag); usage status.
struct SelectionUsageError : UsageError {
    using UsageError::UsageError;
};

// Frame numbers in increasing order: --frame, --frames, --frame-range, the frames of `tag`
// (--tag as FindTag resolved it; -1 without), --oneframe or all.
std::vector<size_t> SelectFrames(const ExportRequest& request, const asefile::Document& document, int tag);

// Index of the named tag; throws SelectionUsageError naming the option.
size_t FindTag(const asefile::Document& document, const std::string& name);

// The smallest (innermost) and largest (outermost) tags holding the frame, or -1.
int InnerTag(const asefile::Document& document, size_t frame);
int OuterTag(const asefile::Document& document, size_t frame);

}  // namespace flatten
