/*
 * Copies the records of a parsed document into one JSON object. DocumentJson makes a Writer, whose
 * Document method walks layers, frames, tags and slices in turn and then adds the sprite's own
 * user data at the top level. Names and user text go through Text, optional user data through
 * Data. These share two pieces of state, the flag for repaired text and the budget for property
 * values, so one Writer serves one document. ordered_json keeps insertion order, which makes the
 * order of the statements the order of the keys.
 */
#include "flatten/json/DocumentJson.h"

#include <nlohmann/json.hpp>

#include "asefile/BlendModeNames.h"
#include "flatten/plan/LayerSelection.h"
#include "flatten/json/EditorIds.h"
#include "flatten/json/PropertiesJson.h"
#include "flatten/Utf8.h"

namespace flatten {

namespace {

using nlohmann::ordered_json;

// A depth other than 32 or 16 comes out as indexed.
const char* ColorModeId(uint16_t depth) { return depth == 32 ? "rgba" : depth == 16 ? "grayscale" : "indexed"; }
// Types other than group and tilemap come out as image.
const char* LayerTypeId(asefile::LayerType type) {
    return type == asefile::LayerType::Group ? "group" : type == asefile::LayerType::Tilemap ? "tilemap" : "image";
}

class Writer {
public:
    explicit Writer(const asefile::Document& d) : d_(d) {}

    ordered_json Document(const std::string& path) {
        const asefile::Header& h = d_.header;
        ordered_json out = {{"file", Text(path)}, {"width", h.width}, {"height", h.height}, {"colorMode", ColorModeId(h.depth)}};
        // Left out for other depths, where pixels are not palette indices.
        if (h.depth == 8) out["transparentIndex"] = h.transparentIndex;
        out["paletteSize"] = d_.palette.size();  // RGBA and gray files keep a palette too
        out["layerOpacityUsed"] = bool(h.flags & asefile::kLayerOpacityValid);
        out["groupsComposited"] = bool(h.flags & asefile::kGroupBlendValid);
        out["layers"] = Layers();
        ordered_json frames = ordered_json::array();
        for (size_t f = 0; f < d_.frames.size(); ++f) {
            ordered_json frame = {{"index", f}, {"duration", d_.frames[f].duration}, {"cels", d_.frames[f].cels.size()}};
            ordered_json celData = ordered_json::array();
            for (const asefile::Cel& c : d_.frames[f].cels) {
                if (!c.userData.hasText && !c.userData.hasColor) continue;
                ordered_json cel = {{"layer", c.layer}};
                Data(cel, c.userData);
                celData.push_back(cel);
            }
            // Readers must expect this key to be missing: it is written only when some cel gave an
            // entry.
            if (!celData.empty()) frame["celUserData"] = celData;
            frames.push_back(frame);
        }
        out["frames"] = frames;
        ordered_json tags = ordered_json::array();
        for (const asefile::Tag& t : d_.tags) {
            // `color` is written whether or not the file sets one, while Data adds `userColor`
            // only when it does. A direction the format does not define becomes "unknown", since a
            // null pointer must not reach the JSON string.
            ordered_json tag = {{"name", Text(t.name)},
                                {"from", t.from},
                                {"to", t.to},
                                {"direction", TagDirectionId(t.direction) ? TagDirectionId(t.direction) : "unknown"},
                                {"repeat", t.repeat},
                                {"color", HexColor(t.userData.color)}};
            Data(tag, t.userData);
            tags.push_back(tag);
        }
        out["tags"] = tags;
        ordered_json slices = ordered_json::array();
        for (const asefile::Slice& s : d_.slices) {
            ordered_json keys = ordered_json::array();
            for (const asefile::SliceKey& k : s.keys) {
                ordered_json key = {{"frame", k.frame}, {"bounds", {{"x", k.x}, {"y", k.y}, {"w", k.width}, {"h", k.height}}}};
                if (k.hasCenter)
                    key["center"] = {{"x", k.centerX}, {"y", k.centerY}, {"w", k.centerWidth}, {"h", k.centerHeight}};
                if (k.hasPivot) key["pivot"] = {{"x", k.pivotX}, {"y", k.pivotY}};
                keys.push_back(key);
            }
            ordered_json slice = {{"name", Text(s.name)}};
            Data(slice, s.userData);
            slice["keys"] = keys;
            slices.push_back(slice);
        }
        out["slices"] = slices;
        Data(out, d_.spriteUserData);
        return out;
    }

    // Handed by reference to ValidUtf8 at each Text call, so read it only after Document has
    // returned.
    bool replaced = false;

private:
    std::string Text(const std::string& s) { return ValidUtf8(s, replaced); }
    void Data(ordered_json& entry, const asefile::UserData& u) {
        if (u.hasText) entry["data"] = Text(u.text);
        if (u.hasColor) entry["userColor"] = HexColor(u.color);
        if (!u.properties.empty()) entry["properties"] = PropertiesJson(u.properties, propertyBudget_);
    }
    // One allowance for the whole document, spent in the order of the walk: layers, cels, tags,
    // slices, sprite. Once it is used up, later blocks that hold values report an error in place
    // of them.
    uint64_t propertyBudget_ = kMostPropertyValues;

    ordered_json Layers() {
        ordered_json layers = ordered_json::array();
        for (size_t i = 0; i < d_.layers.size(); ++i) {
            const asefile::Layer& l = d_.layers[i];
            // `index` is the position in the document's layer list, and `parent` refers to the
            // same list; a negative parent becomes null.
            ordered_json layer = {{"index", i},
                                  {"name", Text(l.name)},
                                  {"path", Text(flatten::LayerPath(d_, i))},
                                  {"type", LayerTypeId(l.type)},
                                  {"level", l.childLevel},
                                  {"parent", l.parent >= 0 ? ordered_json(l.parent) : ordered_json(nullptr)},
                                  {"visible", l.Visible()},
                                  {"background", l.IsBackground()},
                                  {"reference", l.IsReference()},
                                  {"editable", bool(l.flags & asefile::kLayerEditable)},
                                  {"movementLocked", bool(l.flags & asefile::kLayerLocked)},
                                  {"prefersLinkedCels", bool(l.flags & asefile::kLayerPrefersLinkedCels)},
                                  {"collapsed", bool(l.flags & asefile::kLayerCollapsed)},
                                  {"blendMode", asefile::BlendModeEditorId(l.blendMode)},
                                  {"opacity", l.opacity},
                                  {"effectiveOpacity", asefile::EffectiveLayerOpacity(d_, l)}};
            Data(layer, l.userData);
            layers.push_back(layer);
        }
        return layers;
    }

    const asefile::Document& d_;
};

}  // namespace

DocumentJsonText DocumentJson(const asefile::Document& document, const std::string& path) {
    Writer writer(document);
    ordered_json json = writer.Document(path);
    // Nested lines are indented by one space and non-ASCII text stays as UTF-8. The replace
    // handler puts in a substitute character for bad bytes where the default would throw.
    return {json.dump(1, ' ', false, ordered_json::error_handler_t::replace), writer.replaced};
}

}  // namespace flatten
