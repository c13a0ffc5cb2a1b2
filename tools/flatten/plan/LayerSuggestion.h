#pragma once
#include <string>

#include "asefile/AseFile.h"

namespace flatten {

// For a layer filter that no layer matches: the nearest layer names (or group paths, for a
// name with a '/') as "; did you mean ...?", or "".
std::string LayerSuggestion(const asefile::Document& document, const std::string& name);

}  // namespace flatten
