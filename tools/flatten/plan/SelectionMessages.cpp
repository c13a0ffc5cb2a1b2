/*
 * Builds the text for a layer filter that matched nothing: option name, quoted filter, then the
 * reason. The suggestion is appended as it stands, so it must bring its own separator.
 */
#include "flatten/plan/SelectionMessages.h"

#include "asefile/QuotedName.h"

namespace flatten {

const char* LayerFilterOption(FilterRole role) { return role == FilterRole::Include ? "--layer" : "--ignore-layer"; }

std::string SelectionMessage(FilterRole role, SelectionError::Kind kind, const std::string& filter,
                             const std::string& suggestion) {
    return std::string(LayerFilterOption(role)) + " " + asefile::QuotedName(filter) + ": " +
           (kind == SelectionError::Kind::NoLayerHasName ? "no layer has this name" : "no layer has this path") + suggestion;
}

}  // namespace flatten
