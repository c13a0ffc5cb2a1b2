/*
 * Writes the data file that goes with a sprite sheet: one record per sheet frame, then a `meta`
 * object with tags, layers and slices where the request asks for them. Planned is the key step of
 * the Writer, leading from a position in the sheet to the planned frame, which names the source
 * document and the file frame. Tags and Slices use it to translate file frame numbers into sheet
 * positions. RelativePath stands apart and expresses one path as seen from another file's folder.
 */
#include "flatten/json/SheetJson.h"

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <algorithm>

#include "asefile/BlendModeNames.h"
#include "flatten/json/EditorIds.h"
#include "flatten/Utf8.h"
#include "flatten/Version.h"

namespace flatten {

namespace {

using nlohmann::ordered_json;


ordered_json Rect(int64_t x, int64_t y, int64_t w, int64_t h) { return {{"x", x}, {"y", y}, {"w", w}, {"h", h}}; }

class Writer {
public:
    explicit Writer(const SheetJsonInput& in) : in_(in) {}

    SheetJsonText Write() {
        const ExportRequest& r = *in_.request;
        ordered_json root;
        root["frames"] = Frames();
        ordered_json meta = {{"app", SheetJsonApp()},
                             {"version", ToolVersion()},
                             {"image", Text(in_.image)},
                             {"format", in_.pixelFormat},
                             {"size", {{"w", in_.layout->width}, {"h", in_.layout->height}}},
                             {"scale", std::to_string(in_.layout->scale)}};
        if (r.listTags) meta["frameTags"] = Tags();
        if (r.listLayers || r.listLayerHierarchy) meta["layers"] = Layers();
        if (r.listSlices) meta["slices"] = Slices();
        root["meta"] = meta;
        // The flag is read here, after the sections have been built, as a Text call in one of them
        // may have set it.
        return {root.dump(1, ' ', false, ordered_json::error_handler_t::replace) + "\n", replaced_};
    }

private:
    std::string Text(const std::string& s) { return ValidUtf8(s, replaced_); }
    // Loaders know four directions; another value is played forward (the run warns).
    static const char* Direction(const asefile::Tag& tag) {
        const char* id = TagDirectionId(tag.direction);
        return id ? id : "forward";
    }
    // Two lookups: the sheet lists indices into the plan, and the plan holds the frames. The
    // layout, by contrast, is indexed by sheet position directly.
    const PlannedFrame& Planned(size_t sheetIndex) const { return in_.plan->frames[in_.sheet->frames[sheetIndex]]; }
    const asefile::Document& Doc(size_t source) const { return (*in_.sources)[source].document; }
    void AddData(ordered_json& entry, const asefile::UserData& u) {
        if (u.hasText) entry["data"] = Text(u.text);
    }

    ordered_json Frames() {
        // The hash form keys records by name, so a repeated name would overwrite the earlier
        // record; the array form keeps both and stores the name as `filename`.
        const bool hash = in_.request->format == DataFormat::JsonHash;
        ordered_json frames = hash ? ordered_json::object() : ordered_json::array();
        for (size_t i = 0; i < in_.sheet->frames.size(); ++i) {
            const PlannedFrame& f = Planned(i);
            const sheetlayout::FramePlacement& p = in_.layout->frames[i];
            const std::string name = Text(in_.plan->jsonNames[in_.sheet->frames[i]]);
            ordered_json record;
            if (!hash) record["filename"] = name;
            record["frame"] = Rect(p.frame.x, p.frame.y, p.frame.w, p.frame.h);
            record["rotated"] = false;
            record["trimmed"] = p.trimmed;
            const sheetlayout::Rect& s = p.spriteSourceSize;
            record["spriteSourceSize"] = Rect(s.x, s.y, s.w, s.h);
            record["sourceSize"] = {{"w", p.sourceWidth}, {"h", p.sourceHeight}};
            record["duration"] = Doc(f.source).frames[f.frame].duration;
            if (hash) frames[name] = record;
            else frames.push_back(record);
        }
        return frames;
    }

    // Each tag as the runs of sheet frames that show it: one run per input, layer split and
    // split tag, named by --tagname-format.
    ordered_json Tags() {
        ordered_json tags = ordered_json::array();
        const size_t count = in_.sheet->frames.size();
        for (size_t s = 0; s < in_.sources->size(); ++s) {
            const asefile::Document& d = Doc(s);
            for (size_t t = 0; t < d.tags.size(); ++t) {
                const asefile::Tag& tag = d.tags[t];
                // No step in the loop head: a miss moves on by one, a found run jumps past its
                // end.
                for (size_t i = 0; i < count;) {
                    const PlannedFrame& f = Planned(i);
                    // A frame split off for one tag counts for that tag alone, even if another tag
                    // covers the same file frame; with a negative splitTag it counts for each tag
                    // whose range holds it.
                    const bool shows = f.source == s && f.frame >= tag.from && f.frame <= tag.to &&
                                       (f.splitTag < 0 || f.splitTag == int(t));
                    if (!shows) {
                        ++i;
                        continue;
                    }
                    // With a tag from 2 to 4 and file frames 0 to 5 in one run at sheet positions
                    // 0 to 5, the entry starts at 2 and grows to 4. Only the upper end is tested,
                    // which relies on file frames rising within a run.
                    size_t last = i;
                    while (last + 1 < count && Planned(last + 1).run == f.run && Planned(last + 1).frame <= tag.to) ++last;
                    NameContext c = f.context;
                    c.tag = tag.name;
                    ordered_json entry = {{"name", Text(in_.plan->tagName.ExpandText(c))},
                                          {"from", i},
                                          {"to", last},
                                          {"direction", Direction(tag)},
                                          {"color", HexColor(tag.userData.color)}};
                    if (tag.repeat) entry["repeat"] = std::to_string(tag.repeat);
                    AddData(entry, tag.userData);
                    tags.push_back(entry);
                    i = last + 1;
                }
            }
        }
        return tags;
    }

    ordered_json Layers() {
        ordered_json layers = ordered_json::array();
        // Keyed by the layer's name and its parent's name, so layers of one input that share both
        // are also written just once, with the data of the first.
        std::set<std::pair<std::string, std::string>> written;
        for (size_t s = 0; s < in_.sources->size(); ++s) {
            const asefile::Document& d = Doc(s);
            for (const asefile::Layer& layer : d.layers) {
                const std::string group = layer.parent >= 0 ? d.layers[size_t(layer.parent)].name : "";
                if (!written.insert({layer.name, group}).second) continue;  // the same layer of another input
                ordered_json entry = {{"name", Text(layer.name)}};
                if (layer.parent >= 0) entry["group"] = Text(group);
                if (!layer.IsGroup()) {
                    entry["opacity"] = asefile::EffectiveLayerOpacity(d, layer);
                    entry["blendMode"] = asefile::BlendModeEditorId(layer.blendMode);
                }
                if (layer.userData.hasColor) entry["color"] = HexColor(layer.userData.color);
                AddData(entry, layer.userData);
                layers.push_back(entry);
            }
        }
        return layers;
    }

    // A slice key holds from its frame until the next key; in sheet frames it holds from
    // the first sheet frame of the same input at or after that frame. The key in force at
    // the first exported frame moves to it; keys after the last exported frame go.
    ordered_json Slices() {
        ordered_json slices = ordered_json::array();
        for (size_t s = 0; s < in_.sources->size(); ++s) {
            std::vector<std::pair<size_t, size_t>> shown;  // (file frame, sheet index), first run of this input
            for (size_t i = 0; i < in_.sheet->frames.size(); ++i) {
                const PlannedFrame& f = Planned(i);
                if (f.source != s) continue;
                // Stops at the first change of run, so that an input shown in several runs gives
                // its slice keys once.
                if (!shown.empty() && Planned(shown.back().second).run != f.run) break;
                shown.emplace_back(f.frame, i);
            }
            if (shown.empty()) continue;
            for (const asefile::Slice& slice : Doc(s).slices) {
                std::vector<const asefile::SliceKey*> sorted;
                for (const asefile::SliceKey& k : slice.keys) sorted.push_back(&k);
                // Rising order is what lets a later key overwrite an earlier one below; the sort
                // is stable, so of two keys for the same frame the later in the file wins.
                std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->frame < b->frame; });
                std::map<size_t, const asefile::SliceKey*> keys;  // sheet index -> key in force there
                // Suppose file frames 3, 4 and 5 sit at sheet positions 0, 1 and 2. Keys for
                // frames 0 and 2 both land on 0, where 2 wins; a key for 4 lands on 1; a key for 9
                // finds no place and is dropped.
                for (const asefile::SliceKey* k : sorted) {
                    size_t at = 0;
                    while (at < shown.size() && shown[at].first < k->frame) ++at;
                    if (at < shown.size()) keys[shown[at].second] = k;  // a later key at the same place wins
                }
                ordered_json keyList = ordered_json::array();
                for (const auto& [index, k] : keys) {
                    ordered_json key = {{"frame", index}, {"bounds", Rect(k->x, k->y, k->width, k->height)}};
                    if (k->hasCenter) key["center"] = Rect(k->centerX, k->centerY, k->centerWidth, k->centerHeight);
                    if (k->hasPivot) key["pivot"] = {{"x", k->pivotX}, {"y", k->pivotY}};
                    keyList.push_back(key);
                }
                // Opaque blue stands in for a slice without a colour of its own.
                ordered_json entry = {{"name", Text(slice.name)},
                                      {"color",
                                       HexColor(slice.userData.hasColor ? slice.userData.color : asefile::Rgba{0, 0, 255, 255})}};
                AddData(entry, slice.userData);
                entry["keys"] = keyList;
                slices.push_back(entry);
            }
        }
        return slices;
    }

    const SheetJsonInput& in_;
    bool replaced_ = false;
};

}  // namespace

SheetJsonText SheetJson(const SheetJsonInput& input) { return Writer(input).Write(); }

std::string RelativePath(const std::string& target, const std::string& from) {
    namespace fs = std::filesystem;
    const fs::path parent = fs::path(from).parent_path();
    // A bare file name has no parent, so the current folder takes its place. The comparison works
    // on the text of the paths, so the target does not have to exist.
    const fs::path folder = (parent.empty() ? fs::current_path() : fs::absolute(parent)).lexically_normal();
    // From out/data/a.json the target out/img/a.png becomes ../img/a.png.
    const fs::path relative = fs::absolute(target).lexically_normal().lexically_relative(folder);
    // Empty means that there is no relative path, as between two drives; the bare file name is
    // used then. Otherwise generic_string gives forward slashes on Windows too.
    return relative.empty() ? fs::path(target).filename().string() : relative.generic_string();
}

}  // namespace flatten
