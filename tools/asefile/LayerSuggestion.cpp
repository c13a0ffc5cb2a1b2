/*
 * Compares a mistyped filter with full group paths when it contains a slash, otherwise with bare
 * layer names, and leaves the wording to DidYouMean.
 */
#include "asefile/LayerSuggestion.h"

#include "asefile/FramePlan.h"
#include "asefile/NearestNames.h"

namespace asefile {

std::string LayerSuggestion(const Document& document, const std::string& name) {
    const bool path = name.find('/') != std::string::npos;
    std::vector<std::string> known;
    for (size_t i = 0; i < document.layers.size(); ++i) known.push_back(path ? LayerPath(document, i) : document.layers[i].name);
    return DidYouMean(name, known);
}

}  // namespace asefile
