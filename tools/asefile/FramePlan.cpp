#include "asefile/FramePlan.h"

#include <algorithm>

namespace asefile {

namespace {

bool Named(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

void CheckNames(const Document& document, const std::vector<std::string>& names, const char* option) {
    for (const std::string& name : names) {
        bool found = std::any_of(document.layers.begin(), document.layers.end(),
                                 [&](const Layer& layer) { return layer.name == name; });
        if (!found) throw SelectionError(std::string(option) + " '" + name + "': no layer has this name");
    }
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

std::vector<bool> SelectLayers(const Document& document, const LayerSelection& selection) {
    CheckNames(document, selection.only, "--layer");
    CheckNames(document, selection.ignored, "--ignore-layer");
    const size_t count = document.layers.size();
    std::vector<bool> drawn(count, false);
    for (size_t i = 0; i < count; ++i) {
        const Layer& layer = document.layers[i];
        if (layer.IsGroup() || layer.IsReference()) continue;
        bool hidden = false, chosen = selection.only.empty(), ignored = false, forced = false;
        // Walk up through the groups; the reader guarantees parents come earlier.
        for (int at = int(i); at >= 0; at = document.layers[size_t(at)].parent) {
            const Layer& l = document.layers[size_t(at)];
            if (!l.Visible()) hidden = true;
            if (Named(selection.only, l.name)) chosen = forced = true;
            if (Named(selection.ignored, l.name)) ignored = true;
        }
        drawn[i] = chosen && !ignored && (!hidden || forced);
    }
    return drawn;
}

std::vector<DrawItem> PlanFrame(const Document& document, size_t frame, const std::vector<bool>& drawnLayers) {
    const bool groupsApart = document.header.flags & kGroupBlendValid;
    const size_t count = document.layers.size();
    // Items per layer: a cel item for drawn image layers, group items filled from children.
    std::vector<DrawItem> byLayer(count);
    std::vector<bool> present(count, false);
    for (const Cel& cel : document.frames[frame].cels) {
        if (!drawnLayers[cel.layer]) continue;
        const Layer& layer = document.layers[cel.layer];
        DrawItem& item = byLayer[cel.layer];
        item.layer = cel.layer;
        item.cel = &cel;
        item.blendMode = layer.blendMode;
        item.layerOpacity = EffectiveLayerOpacity(document, layer);
        item.celOpacity = cel.opacity;
        present[cel.layer] = true;
    }
    std::vector<DrawItem> top;
    if (!groupsApart) {
        for (size_t i = 0; i < count; ++i)
            if (present[i]) top.push_back(std::move(byLayer[i]));
        SortByZ(top);
        return top;
    }
    // Children come after their group in layer order; fold from the last layer backwards so
    // every group is complete before it is placed into its own parent.
    for (size_t i = count; i-- > 0;) {
        const Layer& layer = document.layers[i];
        if (layer.IsGroup() && !byLayer[i].children.empty()) {
            DrawItem& group = byLayer[i];
            group.layer = int(i);
            group.blendMode = layer.blendMode;
            group.layerOpacity = layer.opacity;
            SortByZ(group.children);
            present[i] = true;
        }
        if (!present[i]) continue;
        if (layer.parent >= 0)
            byLayer[size_t(layer.parent)].children.push_back(std::move(byLayer[i]));
        else
            top.push_back(std::move(byLayer[i]));
    }
    SortByZ(top);
    return top;
}

}  // namespace asefile

namespace asefile {

namespace {

uint64_t ItemWork(const Document& document, const DrawItem& item) {
    const uint64_t canvas = uint64_t(document.header.width) * document.header.height;
    if (item.IsGroup()) {
        uint64_t sum = 3 * canvas;
        for (const DrawItem& child : item.children) sum += ItemWork(document, child);
        return sum;
    }
    const CelContent& content = *item.cel->content;
    if (!content.isTilemap) return uint64_t(content.image.width) * content.image.height;
    const Tileset* tileset = FindTileset(document, document.layers[size_t(item.layer)].tilesetIndex);
    return uint64_t(content.tilemap.columns) * content.tilemap.rows * tileset->tileWidth * tileset->tileHeight;
}

}  // namespace

uint64_t EstimateWork(const Document& document, const std::vector<size_t>& frames, const std::vector<bool>& drawnLayers) {
    const uint64_t canvas = uint64_t(document.header.width) * document.header.height;
    uint64_t total = 0;
    for (size_t frame : frames) {
        total += 2 * canvas;
        for (const DrawItem& item : PlanFrame(document, frame, drawnLayers)) total += ItemWork(document, item);
    }
    return total;
}

}  // namespace asefile
