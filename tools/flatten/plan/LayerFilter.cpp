#include "flatten/plan/LayerFilter.h"

#include <algorithm>

namespace flatten {

using namespace asefile;

namespace {

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == '/') parts.emplace_back();
        else parts.back() += c;
    }
    return parts;
}

bool Component(const std::string& filter, const std::string& name, bool literal) {
    return (!literal && filter == "*") || filter == name;
}

}  // namespace

std::vector<std::string> LayerPathParts(const Document& document, size_t layer) {
    std::vector<std::string> parts{document.layers[layer].name};
    // Parents come before their children, so the walk up ends.
    for (int parent = document.layers[layer].parent; parent >= 0 && size_t(parent) < layer;
         layer = size_t(parent), parent = document.layers[layer].parent)
        parts.push_back(document.layers[size_t(parent)].name);
    std::reverse(parts.begin(), parts.end());
    return parts;
}

LayerFilter ResolveLayerFilter(const Document& document, const std::string& text) {
    LayerFilter filter{text, Split(text), {}};
    std::vector<size_t> named;
    for (size_t i = 0; i < document.layers.size(); ++i)
        if (document.layers[i].name == text) named.push_back(i);
    // A name with '/' in it is still the name of the one layer that has it.
    if (named.size() == 1) {
        filter.parts = LayerPathParts(document, named[0]);
        filter.literal = true;
    }
    if (named.size() > 1 && text.find('/') == std::string::npos) filter.sharedBy = std::move(named);
    return filter;
}

FilterMatches MatchLayerFilter(const Document& document, const LayerFilter& filter) {
    const size_t count = document.layers.size(), depth = filter.parts.size();
    const bool star = !filter.literal && filter.parts.back() == "*";
    const size_t fixed = depth - (star ? 1 : 0);  // components that must match
    // One pass top-down (parents come first): a layer's path agrees with the filter's first
    // components when its parent's does and its own name fits its place.
    std::vector<size_t> level(count);
    std::vector<bool> agrees(count);
    FilterMatches m{std::vector<bool>(count), std::vector<bool>(count)};
    for (size_t i = 0; i < count; ++i) {
        const int parent = document.layers[i].parent;
        level[i] = parent < 0 ? 1 : level[size_t(parent)] + 1;
        agrees[i] = (parent < 0 || agrees[size_t(parent)]) &&
                    (level[i] > fixed || Component(filter.parts[level[i] - 1], document.layers[i].name, filter.literal));
        m.asInclude[i] = agrees[i] && (star ? level[i] >= depth : level[i] == depth);
        m.asExclude[i] = agrees[i] && level[i] >= fixed;
    }
    return m;
}

}  // namespace flatten
