/*
 * Gathers the candidates for a "did you mean" hint: full group paths when the failed filter holds
 * a '/', otherwise the layers' bare names.
 */
#include "flatten/plan/LayerSuggestion.h"

#include "asefile/NearestNames.h"
#include "flatten/plan/LayerSelection.h"

namespace flatten {

std::string LayerSuggestion(const asefile::Document& document, const std::string& name) {
    const bool path = name.find('/') != std::string::npos;
    std::vector<std::string> known;
    for (size_t i = 0; i < document.layers.size(); ++i) known.push_back(path ? LayerPath(document, i) : document.layers[i].name);
    return asefile::DidYouMean(name, known);
}

}  // namespace flatten
