/*
 * Turns a frame's cels into the list, or tree, of items to composite. Without the group flag the
 * drawn cels are sorted as one flat list. With it, the code climbs from each drawn cel through its
 * parents, making a node per group on the first visit, then copies the nodes into nested items and
 * sorts every list. Items point into the document's cels, so the document must outlive the result.
 */
#include "flatten/render/DrawOrder.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

namespace flatten {

using namespace asefile;

namespace {

// A cel on layer 2 with z-index 1 and one on layer 3 with z-index 0 both get key 3; the smaller
// z-index goes first, so layer 3's cel ends up below. Groups have no cel and sort by layer index
// alone.
int SortKey(const DrawItem& item) { return item.layer + (item.cel ? item.cel->zIndex : 0); }
int ZIndex(const DrawItem& item) { return item.cel ? item.cel->zIndex : 0; }

void SortByZ(std::vector<DrawItem>& items) {
    std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
        int ka = SortKey(a), kb = SortKey(b);
        return ka != kb ? ka < kb : ZIndex(a) < ZIndex(b);
    });
}

}  // namespace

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

std::vector<DrawItem> DrawOrder(const Document& document, size_t frame, const std::vector<bool>& drawnLayers) {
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
        // Indices rather than pointers, because nodes may reallocate as it grows during the climb.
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
            // nodes.size() is the index the group's node gets if it is new, so the push_back below
            // must come before anything else is added to nodes. A group met before keeps its first
            // index.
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
    // Children were linked in the order the cels were met, so stacking order exists only after
    // this sort.
    SortTree(top);
    return top;
}

}  // namespace flatten
