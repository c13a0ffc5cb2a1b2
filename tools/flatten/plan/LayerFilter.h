#pragma once
// Layer filters as the editor's command line reads them: each filter is matched against the
// layers' full paths ("group/child"), a '*' component matching any name.
#include <string>
#include <vector>

#include "asefile/AseFile.h"

namespace flatten {

struct LayerFilter {
    std::string text;                // as given
    std::vector<std::string> parts;  // the path it matches, split at '/'
    std::vector<size_t> sharedBy;    // a bare name several layers have: those layers
    bool literal = false;            // one layer's path: a '*' in it is a name
};

// A name exactly one layer has stands for that layer's path; any other text is a path.
LayerFilter ResolveLayerFilter(const asefile::Document& document, const std::string& text);

// Which layers a filter matches, one entry per layer. As an include it matches paths of its
// own depth; ending in '*', every path below too. As an exclude it also covers everything
// below the path it names; ending in '*', the path before the '*' as well.
struct FilterMatches {
    std::vector<bool> asInclude;
    std::vector<bool> asExclude;
};
FilterMatches MatchLayerFilter(const asefile::Document& document, const LayerFilter& filter);

// The names of the enclosing groups and the layer's own, outermost first.
std::vector<std::string> LayerPathParts(const asefile::Document& document, size_t layer);

}  // namespace flatten
