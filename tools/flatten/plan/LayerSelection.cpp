/*
 * Decides which layers of a document are drawn. Include and exclude filters are first resolved to
 * per-layer match tables, where a filter that fits nothing throws SelectionError and a name shared
 * by several layers only warns. One pass over the layers then combines those tables with
 * visibility, each layer taking over its parent's state, so the pass relies on parents being
 * stored before their children.
 */
#include "flatten/plan/LayerSelection.h"

#include <algorithm>

#include "asefile/QuotedName.h"
#include "flatten/plan/LayerFilter.h"
#include "flatten/plan/LayerSuggestion.h"
#include "flatten/plan/SelectionMessages.h"

namespace flatten {

using namespace asefile;

// The base class is initialized first, so the message is built from filter and suggestion before
// they are moved into the members.
SelectionError::SelectionError(FilterRole role, Kind kind, std::string filter, std::string suggestion)
    : UsageError(SelectionMessage(role, kind, filter, suggestion)),
      role(role),
      kind(kind),
      filter(std::move(filter)),
      suggestion(std::move(suggestion)) {}

namespace {

// The first few layers' paths: enough to see where a name is used, one line however many.
std::string Paths(const Document& document, const std::vector<size_t>& layers) {
    constexpr size_t kShown = 8;
    std::string paths;
    for (size_t n = 0; n < layers.size() && n < kShown; ++n)
        paths += (n ? ", " : "") + QuotedName(LayerPath(document, layers[n]));
    return layers.size() > kShown ? paths + ", ..." : paths;
}

// The filter is kept beside its matches because SelectLayers still needs its text and literal flag
// to tell a layer asked for by name from one caught by '*'.
struct ResolvedFilter {
    LayerFilter filter;
    FilterMatches matches;
};

// The filters of one option, each checked to name some layer. A name several layers share
// is matched as a path, as the editor does; a warning says which layers have it.
std::vector<ResolvedFilter> ResolveFilters(const Document& document, const std::vector<std::string>& texts, FilterRole role,
                                           std::vector<std::string>* warnings) {
    std::vector<ResolvedFilter> filters;
    for (const std::string& text : texts) {
        // A text repeated within one option is resolved once, so its warning appears once too.
        if (std::any_of(filters.begin(), filters.end(), [&](const ResolvedFilter& f) { return f.filter.text == text; })) continue;
        LayerFilter filter = ResolveLayerFilter(document, text);
        FilterMatches matches = MatchLayerFilter(document, filter);
        const std::string prefix = std::string(LayerFilterOption(role)) + " " + QuotedName(text) + ": ";
        if (!filter.sharedBy.empty()) {
            // A bare name is a path of one part and so fits only layers without a parent; this
            // count tells the warning whether the filter matches anything.
            const size_t topLevel = size_t(std::count_if(filter.sharedBy.begin(), filter.sharedBy.end(),
                                                         [&](size_t i) { return document.layers[i].parent < 0; }));
            const std::string have = prefix + std::to_string(filter.sharedBy.size()) + " layers have this name (" +
                                     Paths(document, filter.sharedBy) + ")";
            if (warnings)
                warnings->push_back(topLevel == 0
                                        ? have + " and none is at the top level, so it matches no layer; give the group path"
                                        : have + "; it matches only the top-level " +
                                              (topLevel == 1 ? "one" : std::to_string(topLevel) + " ones") +
                                              "; give the group path for the others");
        } else if (std::find(matches.asExclude.begin(), matches.asExclude.end(), true) == matches.asExclude.end()) {
            const bool bare = text.find('/') == std::string::npos;
            throw SelectionError(role, bare ? SelectionError::Kind::NoLayerHasName : SelectionError::Kind::NoLayerHasPath, text,
                                 LayerSuggestion(document, text));
        }
        filters.push_back({std::move(filter), std::move(matches)});
    }
    return filters;
}

}  // namespace

// Built from the inside out: "eye" becomes "head/eye", then "body/head/eye".
std::string LayerPath(const Document& document, size_t layer) {
    std::string path = document.layers[layer].name;
    // Parents come before their children, so the walk up ends.
    for (int parent = document.layers[layer].parent; parent >= 0 && size_t(parent) < layer;
         layer = size_t(parent), parent = document.layers[layer].parent)
        path = document.layers[size_t(parent)].name + "/" + path;
    return path;
}

// Returns one entry per layer; groups stay false, since they only pass their state on to their
// children. A null warnings pointer drops the warnings, while errors still throw.
std::vector<bool> SelectLayers(const Document& document, const LayerSelection& selection, std::vector<std::string>* warnings) {
    const std::vector<ResolvedFilter> includes = ResolveFilters(document, selection.only, FilterRole::Include, warnings);
    const std::vector<ResolvedFilter> excludes = ResolveFilters(document, selection.ignored, FilterRole::Exclude, warnings);
    const size_t count = document.layers.size();
    // Parents come before their children, so each layer inherits from a finished parent.
    std::vector<bool> hidden(count), chosen(count), ignored(count), drawn(count, false);
    for (size_t i = 0; i < count; ++i) {
        const Layer& layer = document.layers[i];
        const int parent = layer.parent;
        bool included = false, named = false;
        // No early exit on a match: a later filter may name the layer that an earlier '*' only
        // caught.
        for (const ResolvedFilter& f : includes) {
            if (!f.matches.asInclude[i]) continue;
            included = true;
            named = named || f.filter.literal || f.filter.text.find('*') == std::string::npos;
        }
        hidden[i] = !selection.allLayers && (!layer.Visible() || (parent >= 0 && hidden[size_t(parent)]));
        // Choosing a group chooses everything below it. These three states are set before groups
        // are skipped further down, because children read them from their parent.
        chosen[i] = included || (parent >= 0 && chosen[size_t(parent)]);
        ignored[i] = (parent >= 0 && ignored[size_t(parent)]) ||
                     std::any_of(excludes.begin(), excludes.end(),
                                 [&](const ResolvedFilter& f) { return bool(f.matches.asExclude[i]); });
        // A reference layer is drawn only when named itself: asked for by name, it is shown.
        if (layer.IsGroup() || (layer.IsReference() && !named)) continue;
        // With includes present, visibility is not consulted: including "body" also draws its
        // hidden child "arm". An exclude wins over both, so ignoring "body/arm" as well leaves
        // that child out.
        drawn[i] = (includes.empty() ? !hidden[i] : chosen[i]) && !ignored[i];
    }
    return drawn;
}

}  // namespace flatten
