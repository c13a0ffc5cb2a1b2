#include "asefile/FramePlan.h"
#include "asefile/LayerFilter.h"
#include "asefile/QuotedName.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

namespace asefile {

namespace {

// The first few layers' paths: enough to see where a name is used, one line however many.
std::string Paths(const Document& document, const std::vector<size_t>& layers) {
    constexpr size_t kShown = 8;
    std::string paths;
    for (size_t n = 0; n < layers.size() && n < kShown; ++n) paths += (n ? ", " : "") + QuotedName(LayerPath(document, layers[n]));
    return layers.size() > kShown ? paths + ", ..." : paths;
}

struct ResolvedFilter {
    LayerFilter filter;
    FilterMatches matches;
};

// The filters of one option, each checked to name some layer. A name several layers share
// is matched as a path, as the editor does; a warning says which layers have it.
std::vector<ResolvedFilter> ResolveFilters(const Document& document, const std::vector<std::string>& texts, const char* option,
                                           std::vector<std::string>* warnings) {
    std::vector<ResolvedFilter> filters;
    for (const std::string& text : texts) {
        if (std::any_of(filters.begin(), filters.end(), [&](const ResolvedFilter& f) { return f.filter.text == text; })) continue;
        LayerFilter filter = ResolveLayerFilter(document, text);
        FilterMatches matches = MatchLayerFilter(document, filter);
        const std::string prefix = std::string(option) + " " + QuotedName(text) + ": ";
        if (!filter.sharedBy.empty()) {
            const size_t topLevel = size_t(std::count_if(filter.sharedBy.begin(), filter.sharedBy.end(),
                                                         [&](size_t i) { return document.layers[i].parent < 0; }));
            const std::string have = prefix + std::to_string(filter.sharedBy.size()) + " layers have this name (" +
                                     Paths(document, filter.sharedBy) + ")";
            if (warnings)
                warnings->push_back(topLevel == 0 ? have + " and none is at the top level, so it matches no layer; give the group path"
                                                  : have + "; it matches only the top-level " +
                                                        (topLevel == 1 ? "one" : std::to_string(topLevel) + " ones") +
                                                        "; give the group path for the others");
        } else if (std::find(matches.asExclude.begin(), matches.asExclude.end(), true) == matches.asExclude.end()) {
            const bool bare = text.find('/') == std::string::npos;
            throw SelectionError(prefix + (bare ? "no layer has this name" : "no layer has this path"));
        }
        filters.push_back({std::move(filter), std::move(matches)});
    }
    return filters;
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

std::vector<bool> SelectLayers(const Document& document, const LayerSelection& selection, std::vector<std::string>* warnings) {
    const std::vector<ResolvedFilter> includes = ResolveFilters(document, selection.only, "--layer", warnings);
    const std::vector<ResolvedFilter> excludes = ResolveFilters(document, selection.ignored, "--ignore-layer", warnings);
    const size_t count = document.layers.size();
    // Parents come before their children, so each layer inherits from a finished parent.
    std::vector<bool> hidden(count), chosen(count), ignored(count), drawn(count, false);
    for (size_t i = 0; i < count; ++i) {
        const Layer& layer = document.layers[i];
        const int parent = layer.parent;
        bool included = false, named = false;
        for (const ResolvedFilter& f : includes) {
            if (!f.matches.asInclude[i]) continue;
            included = true;
            named = named || f.filter.literal || f.filter.text.find('*') == std::string::npos;
        }
        hidden[i] = !selection.allLayers && (!layer.Visible() || (parent >= 0 && hidden[size_t(parent)]));
        chosen[i] = included || (parent >= 0 && chosen[size_t(parent)]);
        ignored[i] = (parent >= 0 && ignored[size_t(parent)]) ||
                     std::any_of(excludes.begin(), excludes.end(), [&](const ResolvedFilter& f) { return bool(f.matches.asExclude[i]); });
        // A reference layer is drawn only when named itself: asked for by name, it is shown.
        if (layer.IsGroup() || (layer.IsReference() && !named)) continue;
        drawn[i] = (includes.empty() ? !hidden[i] : chosen[i]) && !ignored[i];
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
// a canvas pixel of each group composited apart (its canvas-sized image made and flipped),
// and a pixel of the box its cels cover (merged into what lies below). Measured: 60 nested
// groups over 4096^2 holding one 4x4 cel take 0.8-1 s more than the bare canvas.
constexpr uint64_t kCelPixelWork = 9;
constexpr uint64_t kFramePixelWork = 6;
constexpr uint64_t kGroupCanvasPixelWork = 1;
constexpr uint64_t kGroupPixelWork = 9;
// Minimum pixels per cel and per merge, so that many tiny cels or merges still count.
constexpr uint64_t kMinMergePixels = 4096;
constexpr uint64_t kMinCelPixels = 64;

uint64_t CanvasPixels(const Document& document) { return uint64_t(document.header.width) * document.header.height; }

// The box the item's cels cover on the canvas, as (left, top, right, bottom); empty when
// left >= right.
struct Box {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return left >= right || top >= bottom; }
    uint64_t Pixels() const { return Empty() ? 0 : uint64_t(right - left) * uint64_t(bottom - top); }
};

Box Covered(const Document& document, const DrawItem& item) {
    const Header& h = document.header;
    if (!item.IsGroup()) {
        const CelContent& content = *item.cel->content;
        uint64_t w = content.image.width, hh = content.image.height;
        if (content.isTilemap) {
            const Tileset* tileset = FindTileset(document, document.layers[size_t(item.layer)].tilesetIndex);
            w = uint64_t(content.tilemap.columns) * (tileset ? tileset->tileWidth : 0);
            hh = uint64_t(content.tilemap.rows) * (tileset ? tileset->tileHeight : 0);
        }
        return {std::max<int64_t>(item.cel->x, 0), std::max<int64_t>(item.cel->y, 0),
                std::min<int64_t>(item.cel->x + int64_t(w), h.width), std::min<int64_t>(item.cel->y + int64_t(hh), h.height)};
    }
    Box box;
    for (const DrawItem& child : item.children) {
        const Box b = Covered(document, child);
        if (b.Empty()) continue;
        box = box.Empty() ? b
                          : Box{std::min(box.left, b.left), std::min(box.top, b.top), std::max(box.right, b.right),
                                std::max(box.bottom, b.bottom)};
    }
    return box;
}

uint64_t ItemWork(const Document& document, const DrawItem& item) {
    if (item.IsGroup()) {
        const uint64_t canvas = std::max(CanvasPixels(document), kMinMergePixels);
        uint64_t sum = kGroupCanvasPixelWork * canvas + kGroupPixelWork * std::min(canvas, Covered(document, item).Pixels());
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

uint64_t MinimumFrameWork(const Document& document) {
    return kFramePixelWork * std::max(CanvasPixels(document), kMinMergePixels);
}

uint64_t EstimateWork(const Document& document, const std::vector<size_t>& frames, const std::vector<bool>& drawnLayers,
                      uint64_t stopAbove) {
    uint64_t total = 0;
    for (size_t frame : frames) {
        total += MinimumFrameWork(document);
        for (const DrawItem& item : PlanFrame(document, frame, drawnLayers)) total += ItemWork(document, item);
        if (total > stopAbove) break;
    }
    return total;
}

}  // namespace asefile
