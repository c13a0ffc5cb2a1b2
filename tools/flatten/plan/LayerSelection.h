#pragma once
// Which layers a run draws, chosen by the names given on the command line: filters matched
// against the layers' paths ("group/child", '*' for any name); a bare name exactly one layer
// has stands for its path.
#include <string>
#include <vector>

#include "asefile/AseFile.h"
#include "flatten/UsageError.h"

namespace flatten {

enum class FilterRole { Include, Exclude };  // --layer, --ignore-layer

struct LayerSelection {
    std::vector<std::string> only;     // when not empty, draw just the layers these match (and their children)
    std::vector<std::string> ignored;  // never draw the layers these match (or their children)
    bool allLayers = false;            // hidden layers drawn too
};

// A filter that matches no layer at all; worded by SelectionMessage.
struct SelectionError : UsageError {
    enum class Kind { NoLayerHasName, NoLayerHasPath };
    SelectionError(FilterRole role, Kind kind, std::string filter, std::string suggestion);
    FilterRole role;
    Kind kind;
    std::string filter;      // as given
    std::string suggestion;  // "; did you mean ...?", or ""
};

// One entry per layer: true where the layer's cels are drawn. Without `only`, hidden layers
// and layers in hidden groups are out; with it, the filters decide. Reference layers are
// drawn only when an include without '*' matches them. Throws SelectionError for a filter
// that matches no layer. A name several layers share is matched as a path (top-level
// layers only) and adds a line to `warnings` listing the layers that have it.
std::vector<bool> SelectLayers(const asefile::Document& document, const LayerSelection& selection,
                               std::vector<std::string>* warnings = nullptr);

// "group/child": the names of the enclosing groups and the layer's own, joined by '/'.
std::string LayerPath(const asefile::Document& document, size_t layer);

}  // namespace flatten
