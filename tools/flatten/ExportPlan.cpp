/*
 * Works out what an export will render and write before any pixel is made. Each input is crossed
 * with its layer sets and tag runs to give the planned frames, and repeated pictures share one
 * render. Output names are then expanded from each frame's context, first for frame files, then
 * for sheets, their data files and the JSON records. Frame files, sheets and JSON names refer to
 * frames by index into plan.frames, so that list must not be reordered afterwards. Name clashes
 * are reported by throwing PlanError.
 */
#include "flatten/ExportPlan.h"

#include <map>
#include <set>

#include "asefile/FramePlan.h"
#include "asefile/QuotedName.h"
#include "flatten/FrameSelection.h"

namespace flatten {

namespace {

using Field = NamePattern::Field;

// Without a split, one set holds all the drawn layers and has no layer or group name. With one,
// each drawn layer gets its own set, a mask as long as the layer list with a single bit on, and
// its direct parent's name as the group.
std::vector<LayerSet> LayerSets(const ExportRequest& r, const asefile::Document& d, bool split) {
    std::vector<bool> drawn = asefile::SelectLayers(d, {r.layers, r.ignoredLayers, r.allLayers});
    if (!split) return {{drawn, "", ""}};
    std::vector<LayerSet> sets;
    for (size_t i = 0; i < drawn.size(); ++i) {
        if (!drawn[i]) continue;
        LayerSet set{std::vector<bool>(drawn.size(), false), d.layers[i].name, ""};
        set.drawn[i] = true;
        if (d.layers[i].parent >= 0) set.group = d.layers[size_t(d.layers[i].parent)].name;
        sets.push_back(std::move(set));
    }
    // A split that finds no drawn layer still gives one set, with nothing drawn, so the frames are
    // planned as blank pictures instead of vanishing from the export.
    if (sets.empty()) sets.push_back({drawn, "", ""});
    return sets;
}

struct Run {
    int tag = -1;
    std::vector<size_t> frames;
};

// Splits the selected frames by tag. With tags on 0-3 and 2-5 and frames 0-6 selected, the runs
// are 0-3 and 2-5: frames 2 and 3 appear twice and frame 6 in neither. Tags without a selected
// frame give no run. Without a split, or in a document without tags, one run keeps the whole
// selection.
std::vector<Run> Runs(const ExportRequest& r, const asefile::Document& d, bool split) {
    std::vector<size_t> selected = SelectFrames(r, d);
    int onlyTag = r.tag.empty() ? -1 : int(FindTag(d, r.tag));
    if (!split || d.tags.empty()) return {{onlyTag, selected}};
    std::vector<Run> runs;
    for (size_t t = 0; t < d.tags.size(); ++t) {
        if (onlyTag >= 0 && int(t) != onlyTag) continue;
        Run run{int(t), {}};
        for (size_t f : selected)
            if (f >= d.tags[t].from && f <= d.tags[t].to) run.frames.push_back(f);
        if (!run.frames.empty()) runs.push_back(std::move(run));
    }
    return runs;
}

NameContext Context(const Source& s, const LayerSet& set, int tag, size_t frame) {
    const asefile::Document& d = s.document;
    NameContext c;
    c.inputPath = s.path;
    c.layer = set.layer;
    c.group = set.group;
    const int inner = InnerTag(d, frame), outer = OuterTag(d, frame);
    if (inner >= 0) c.innerTag = d.tags[size_t(inner)].name;
    if (outer >= 0) c.outerTag = d.tags[size_t(outer)].name;
    // The run's own tag wins over the innermost one, so a frame under overlapping tags is named
    // after the run it was planned for. The tag frame counts from that tag's start: frame 7 in a
    // tag from 5 is 2.
    const int named = tag >= 0 ? tag : inner;
    if (named >= 0) {
        c.tag = d.tags[size_t(named)].name;
        c.tagFrame = frame - d.tags[size_t(named)].from;
    }
    c.frame = frame;
    c.duration = d.frames[frame].duration;
    return c;
}

// Outputs named by one pattern: the pattern as given, with " ({layer})" / " ({tag})" where a
// split asks for them, and a frame counter where one name would stand for several frames.
std::vector<std::string> NameFrames(const std::string& option, NamePattern pattern, bool splitLayers, bool splitTags,
                                    std::vector<PlannedFrame>& frames) {
    bool inserted = false;
    if (splitLayers && !pattern.Uses(Field::Layer)) pattern = pattern.WithBeforeExtension(" ({layer})"), inserted = true;
    if (splitTags && !pattern.Uses(Field::Tag)) pattern = pattern.WithBeforeExtension(" ({tag})"), inserted = true;
    // A name shared by different frames of one series needs a frame counter; a name shared
    // by the same frame of different layers, tags or inputs needs another placeholder.
    std::map<std::string, size_t> series;
    std::map<std::string, std::set<size_t>> framesNamed;
    size_t largest = 0;
    for (PlannedFrame& f : frames) {
        const std::string name = pattern.Expand(f.context);
        // Numbers frames within the name they share before any counter is added. With layers A and
        // B split over three frames, each layer's series runs 0, 1, 2. The number is stored in the
        // caller's frames, so the JSON names expanded later see it too.
        f.context.sequence = series[name]++;
        std::set<size_t>& numbers = framesNamed[name];
        // A set of frame numbers, not a tally: the same frame from two layers or inputs counts
        // once, since a frame counter could not tell those apart.
        numbers.insert(f.frame);
        largest = std::max(largest, numbers.size());
    }
    if (largest > 1 && !pattern.UsesFrame()) {
        NamePattern counted = pattern.WithFrameCounter();
        // The counter is accepted quietly if a split placeholder was added above or if it counts
        // by sequence. Otherwise the user has to choose, by changing the name or picking one
        // frame.
        if (!inserted && !counted.Uses(Field::Sequence))
            throw PlanError(option + " " + asefile::QuotedName(pattern.Text()) + ": " + std::to_string(largest) +
                            " frames would get this name; put {frame} in the name, or choose one with --frame");
        pattern = counted;
    }
    std::vector<std::string> names;
    // Checks the final names, after all placeholders are in. Frame 0 of two inputs under a fixed
    // name ends here: one distinct frame number asks for no counter, yet both would land in the
    // same file.
    std::map<std::string, size_t> seen;
    for (size_t i = 0; i < frames.size(); ++i) {
        names.push_back(pattern.Expand(frames[i].context));
        auto [it, added] = seen.emplace(names.back(), i);
        if (!added)
            throw PlanError(option + " " + asefile::QuotedName(pattern.Text()) + ": two frames would be written to " +
                            asefile::QuotedName(names.back()) + "; add {title}, {group}, {layer} or {tag} to the name");
    }
    return names;
}

std::string DefaultFilenameFormat(bool splitLayers, bool splitTags) {
    std::string format = "{title}";
    if (splitLayers) format += " ({layer})";
    if (splitTags) format += " ({tag})";
    return format + " {frame}.{extension}";
}

}  // namespace

ExportPlan PlanExport(const ExportRequest& r, const std::vector<Source>& sources) {
    const NamePattern output(r.output), sheet(r.sheet), data(r.DataToStdout() ? std::string() : r.data);
    // A {layer} or {tag} in the output or sheet name turns on the split by itself. The same
    // placeholders in the data name or the filename format do not.
    const bool splitLayers = r.splitLayers || output.Uses(Field::Layer) || sheet.Uses(Field::Layer);
    const bool splitTags = r.splitTags || output.Uses(Field::Tag) || sheet.Uses(Field::Tag);
    const NamePattern filename(r.filenameFormat.empty() ? DefaultFilenameFormat(splitLayers, splitTags) : r.filenameFormat);
    ExportPlan plan;
    plan.tagName = NamePattern(r.tagnameFormat.empty() ? "{tag}" : r.tagnameFormat);

    // Maps source, layer set and frame to a render. With the runs 0-3 and 2-5 of one layer set,
    // eight planned frames share six renders.
    std::map<std::tuple<size_t, size_t, size_t>, size_t> renderIndex;
    size_t run = 0;
    for (size_t s = 0; s < sources.size(); ++s) {
        const asefile::Document& d = sources[s].document;
        plan.layerSets.push_back(LayerSets(r, d, splitLayers));
        const std::vector<Run> runs = Runs(r, d, splitTags);
        for (size_t l = 0; l < plan.layerSets[s].size(); ++l)
            for (const Run& tagRun : runs) {
                for (size_t frame : tagRun.frames) {
                    PlannedFrame f;
                    f.source = s;
                    f.layerSet = l;
                    f.frame = frame;
                    f.splitTag = splitTags ? tagRun.tag : -1;
                    // The number changes with every input, layer set and tag run, so equal values
                    // mark frames of one continuous sequence.
                    f.run = run;
                    auto [it, added] = renderIndex.emplace(std::tuple{s, l, frame}, plan.renders.size());
                    if (added) plan.renders.push_back({s, l, frame});
                    f.render = it->second;
                    f.context = Context(sources[s], plan.layerSets[s][l], tagRun.tag, frame);
                    plan.frames.push_back(std::move(f));
                }
                ++run;
            }
    }

    if (!output.Empty()) {
        std::vector<std::string> names = NameFrames("-o", output, splitLayers, splitTags, plan.frames);
        for (size_t i = 0; i < names.size(); ++i) plan.frameFiles.push_back({names[i], i});
    }
    if (!sheet.Empty()) {
        std::map<std::string, size_t> sheetIndex;
        for (size_t i = 0; i < plan.frames.size(); ++i) {
            // Frames whose sheet name expands alike share a sheet, in planned order. No
            // placeholder is added here, so a layer split with a plain sheet name puts all the
            // layers on one sheet.
            auto [it, added] = sheetIndex.emplace(sheet.Expand(plan.frames[i].context), plan.sheets.size());
            if (added) {
                PlannedSheet ps;
                ps.path = it->first;
                ps.dataToStdout = r.DataToStdout();
                // The data path comes from the sheet's first frame. If the data name varies by
                // something the sheet name lacks, the later frames' values have no effect.
                if (r.writesData && !ps.dataToStdout) ps.data = data.Expand(plan.frames[i].context);
                plan.sheets.push_back(ps);
            }
            plan.sheets[it->second].frames.push_back(i);
        }
        std::map<std::string, std::string> dataOwner;
        for (const PlannedSheet& ps : plan.sheets) {
            if (ps.dataToStdout && plan.sheets.size() > 1)
                throw PlanError("--data: " + std::to_string(plan.sheets.size()) + " sheets cannot share standard output");
            if (ps.data.empty()) continue;
            // Two sheets must not expand to one data file, or the second would overwrite the
            // first.
            auto [it, added] = dataOwner.emplace(ps.data, ps.path);
            if (!added)
                throw PlanError("--data " + asefile::QuotedName(r.data) + ": the sheets " + asefile::QuotedName(it->second) +
                                " and " + asefile::QuotedName(ps.path) + " would share " + asefile::QuotedName(ps.data) +
                                "; use the same placeholders as in --sheet");
        }
        for (const PlannedFrame& f : plan.frames) plan.jsonNames.push_back(filename.Expand(f.context));
        // Hash keys must differ, and loaders look array records up by name too.
        if (r.writesData)
            for (const PlannedSheet& ps : plan.sheets) {
                // Keys start afresh for each sheet, so the same frame name may appear on two
                // sheets but not twice on one.
                std::map<std::string, size_t> keys;
                for (size_t i : ps.frames)
                    if (auto [it, added] = keys.emplace(plan.jsonNames[i], i); !added) {
                        const bool twoFiles = plan.frames[it->second].source != plan.frames[i].source;
                        throw PlanError("--filename-format " + asefile::QuotedName(filename.Text()) + ": two frames are named " +
                                        asefile::QuotedName(plan.jsonNames[i]) + "; frame names must differ (add " +
                                        (twoFiles ? "{title} for several files" : "{frame}, {layer} or {tag}") + ")");
                    }
            }
    }
    return plan;
}

}  // namespace flatten
