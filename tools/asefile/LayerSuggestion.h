#pragma once
#include <string>

#include "asefile/AseFile.h"

namespace asefile {

// For a layer filter that no layer matches: the nearest layer names (or group paths, for a
// name with a '/') as "; did you mean ...?", or "".
std::string LayerSuggestion(const Document& document, const std::string& name);

}  // namespace asefile
