#include "asefile/FramePlan.h"
#include "asefile/LayerSuggestion.h"
#include "asefile/QuotedName.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

namespace asefile {

namespace {

// The layers a command-line name stands for: the layer with that path, else the one layer
// with that name.
std::vector<bool> ResolveNames(const Document& document, const std::vector<std::string>& names, const char* option) {
    std::vector<bool> named(document.layers.size(), false);
    for (const std::string& name : names) {
        std::vector<size_t> byName, byPath;
        for (size_t i = 0; i < document.layers.size(); ++i) {
            if (document.layers[i].name == name) byName.push_back(i);
            if (name.find('/') != std::string::npos && LayerPath(document, i) == name) byPath.push_back(i);
        }
        const std::vector<size_t>& found = byPath.empty() ? byName : byPath;
        if (found.empty()) throw SelectionError(std::string(option) + " " + QuotedName(name) + ": no layer has this name" +
                                                  LayerSuggestion(document, name));
        if (found.size() > 1) {
            std::string paths;
            for (size_t i : found) paths += (paths.empty() ? "" : ", ") + QuotedName(LayerPath(document, i));
            throw SelectionError(std::string(option) + " " + QuotedName(name) + ": " + std::to_string(found.size()) +
                                 " layers have this name (" + paths + "); give the group path");
        }
        named[found[0]] = true;
    }
    return named;
}

int SortKey(const DrawItem& item) { return item.layer + (item.cel ? item.cel->zIndex : 0); }
int ZIndex(const DrawItem& item) { return item.cel ? item.cel->zIndex : 0; }

void SortByZ(std::vector<DrawItem>& items) {
    std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
        int ka = SortKey(a), kb = SortKey(b);
        return ka != kb ? ka < kb : ZIndex(a) < ZIndex(b);
    });
}

}  // namespace

std::string LayerPath(const Document& document, size_t layer) {
    std::string path = document.layers[layer].name;
    // Parents come before their children, so the walk up ends.
    for (int parent = document.layers[layer].parent; parent >= 0 && size_t(parent) < layer;
         layer = size_t(parent), parent = document.layers[layer].parent)
        path = document.layers[size_t(parent)].name + "/" + path;
    return path;
}

std::vector<bool> SelectLayers(const Document& document, const LayerSelection& selection) {
    const std::vector<bool> only = ResolveNames(document, selection.only, "--layer");
    const std::vector<bool> ignore = ResolveNames(document, selection.ignored, "--ignore-layer");
    const size_t count = document.layers.size();
    // Parents come before their children, so each layer inherits from a finished parent.
    std::vector<bool> hidden(count), chosen(count), ignored(count), drawn(count, false);
    for (size_t i = 0; i < count; ++i) {
        const Layer& layer = document.layers[i];
        const int parent = layer.parent;
        const bool named = only[i];
        hidden[i] = !selection.allLayers && (!layer.Visible() || (parent >= 0 && hidden[size_t(parent)]));
        chosen[i] = named || (parent >= 0 && chosen[size_t(parent)]);
        ignored[i] = ignore[i] || (parent >= 0 && ignored[size_t(parent)]);
        // A reference layer is drawn only when named itself: asked for by name, it is shown.
        if (layer.IsGroup() || (layer.IsReference() && !named)) continue;
        const bool selected = selection.only.empty() || chosen[i];
        drawn[i] = selected && !ignored[i] && (!hidden[i] || chosen[i]);
    }
    return drawn;
}

namespace {

DrawItem CelItem(const Document& document, const Cel& cel) {
    const Layer& layer = document.layers[cel.layer];
    DrawItem item;
    item.layer = cel.layer;
    item.cel = &cel;
    item.blendMode = layer.blendMode;
    item.layerOpacity = EffectiveLayerOpacity(document, layer);
    item.celOpacity = cel.opacity;
    return item;
}

void SortTree(std::vector<DrawItem>& items) {
    SortByZ(items);
    for (DrawItem& item : items) SortTree(item.children);
}

}  // namespace

std::vector<DrawItem> PlanFrame(const Document& document, size_t frame, const std::vector<bool>& drawnLayers) {
    const bool groupsApart = document.header.flags & kGroupBlendValid;
    std::vector<DrawItem> top;
    if (!groupsApart) {
        for (const Cel& cel : document.frames[frame].cels)
            if (drawnLayers[cel.layer]) top.push_back(CelItem(document, cel));
        SortByZ(top);
        return top;
    }
    // Groups holding drawn cels, found by walking up from the cels; work grows with the
    // cels and the groups they reach, not with the number of layers.
    struct Node {
        DrawItem item;
        std::vector<size_t> children;  // node indices
    };
    std::vector<Node> nodes;
    std::unordered_map<int, size_t> groupNode;
    std::vector<size_t> roots;
    for (const Cel& cel : document.frames[frame].cels) {
        if (!drawnLayers[cel.layer]) continue;
        size_t child = nodes.size();
        nodes.push_back({CelItem(document, cel), {}});
        for (int parent = document.layers[cel.layer].parent;; parent = document.layers[size_t(parent)].parent) {
            if (parent < 0) {
                roots.push_back(child);
                break;
            }
            auto [it, added] = groupNode.try_emplace(parent, nodes.size());
            if (added) {
                const Layer& group = document.layers[size_t(parent)];
                DrawItem item;
                item.layer = parent;
                item.blendMode = group.blendMode;
                item.layerOpacity = group.opacity;
                nodes.push_back({item, {}});
            }
            nodes[it->second].children.push_back(child);
            if (!added) break;  // the group is already linked to its own parent
            child = it->second;
        }
    }
    // Build the tree of items from the nodes, children before parents.
    std::function<DrawItem(size_t)> build = [&](size_t index) {
        DrawItem item = nodes[index].item;
        for (size_t c : nodes[index].children) item.children.push_back(build(c));
        return item;
    };
    for (size_t r : roots) top.push_back(build(r));
    SortTree(top);
    return top;
}

}  // namespace asefile

namespace asefile {

namespace {

// Work per pixel, in units of about a nanosecond of one core (flatten_bench's
// TimePerWorkUnit and timed runs of large crafted files): a drawn cel pixel (converted,
// clipped, its opacity applied, merged); a canvas pixel of a frame's merge, flip and copy;
// a canvas pixel of each group composited apart (its own merge, flip and opacity).
constexpr uint64_t kCelPixelWork = 9;
constexpr uint64_t kFramePixelWork = 6;
constexpr uint64_t kGroupPixelWork = 9;
// Minimum pixels per cel and per merge, so that many tiny cels or merges still count.
constexpr uint64_t kMinMergePixels = 4096;
constexpr uint64_t kMinCelPixels = 64;

uint64_t CanvasPixels(const Document& document) { return uint64_t(document.header.width) * document.header.height; }

uint64_t ItemWork(const Document& document, const DrawItem& item) {
    if (item.IsGroup()) {
        uint64_t sum = kGroupPixelWork * std::max(CanvasPixels(document), kMinMergePixels);
        for (const DrawItem& child : item.children) sum += ItemWork(document, child);
        return sum;
    }
    return kCelPixelWork * std::max(CelPixelCount(document, item.layer, *item.cel->content), kMinCelPixels);
}

}  // namespace

uint64_t CelPixelCount(const Document& document, int layer, const CelContent& content) {
    if (!content.isTilemap) return uint64_t(content.image.width) * content.image.height;
    const Tileset* tileset = FindTileset(document, document.layers[size_t(layer)].tilesetIndex);
    return uint64_t(content.tilemap.columns) * content.tilemap.rows * tileset->tileWidth * tileset->tileHeight;
}

uint64_t EstimateWork(const Document& document, const std::vector<size_t>& frames, const std::vector<bool>& drawnLayers,
                      uint64_t stopAbove) {
    uint64_t total = 0;
    for (size_t frame : frames) {
        total += kFramePixelWork * std::max(CanvasPixels(document), kMinMergePixels);
        for (const DrawItem& item : PlanFrame(document, frame, drawnLayers)) total += ItemWork(document, item);
        if (total > stopAbove) break;
    }
    return total;
}

}  // namespace asefile
