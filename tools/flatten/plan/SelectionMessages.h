#pragma once
// The wording of layer selection refusals, with the command line's option names.
#include <string>

#include "flatten/plan/LayerSelection.h"

namespace flatten {

const char* LayerFilterOption(FilterRole role);  // "--layer", "--ignore-layer"

// "--layer 'x': no layer has this name; did you mean 'y'?"
std::string SelectionMessage(FilterRole role, SelectionError::Kind kind, const std::string& filter,
                             const std::string& suggestion);

}  // namespace flatten
