/*
 * Turns an export request and its loaded sources into a plan of what to render and under which
 * names to write it. For each source it first works out the layer sets, the tag runs and the cuts,
 * and holds their product against the limits. Only then does it make one record per output, nested
 * by source, layer set, cut, run and frame. Names, sheets and animations are built last and refer
 * to those records by index, so the order of plan.frames must not change once it is filled.
 * Requests that cannot be met, such as two outputs with one name, end in an exception instead of a
 * partial plan.
 */
#include "flatten/plan/ExportPlan.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "flatten/plan/LayerSelection.h"
#include "flatten/plan/WorkEstimate.h"
#include "asefile/NearestNames.h"
#include "asefile/QuotedName.h"
#include "flatten/animation/Animation.h"
#include "flatten/plan/FrameSelection.h"
#include "flatten/Messages.h"
#include "flatten/plan/Resources.h"

namespace flatten {

namespace {

using Field = NamePattern::Field;

// What a run holds per output before rendering: its frame record with the naming context,
// its names, the maps that find clashes and its file's target: measured on millions of split
// outputs, rounded up (docs/performance.md, "Constants from measurements").
constexpr uint64_t kPlannedOutputBytes = 1536;

// Without a split, one set holds all drawn layers and has no names. With one, each drawn layer
// gets a set of its own, in which only its flag is on, named after the layer and its direct
// parent.
std::vector<LayerSet> LayerSets(const ExportRequest& r, const Source& s, bool split, std::vector<std::string>& warnings) {
    const asefile::Document& d = s.document;
    std::vector<std::string> found;
    std::vector<bool> drawn = flatten::SelectLayers(d, {r.layers, r.ignoredLayers, r.allLayers}, &found);
    for (const std::string& w : found) warnings.push_back(s.path + ": warning: " + w);
    if (!split) return {{drawn, "", "", {}}};
    std::vector<LayerSet> sets;
    for (size_t i = 0; i < drawn.size(); ++i) {
        if (!drawn[i]) continue;
        LayerSet set{std::vector<bool>(drawn.size(), false), d.layers[i].name, "", {}};
        set.drawn[i] = true;
        // A negative parent means the layer is in no group, and the group name stays empty.
        if (d.layers[i].parent >= 0) set.group = d.layers[size_t(d.layers[i].parent)].name;
        sets.push_back(std::move(set));
    }
    // With no layer drawn a split would plan no output at all; one set with every flag off keeps
    // the frames in the plan.
    if (sets.empty()) sets.push_back({drawn, "", "", {}});
    return sets;
}

// Frames that belong together as one series. The tag is an index into the document's tags, or -1
// when the run is tied to none.
struct Run {
    int tag = -1;
    std::vector<size_t> frames;
};

// A split gives each tag the selected frames in its range, both ends included. With tags 0-3 and
// 2-5 and frames 2, 3 and 7 selected, both tags get 2 and 3, and 7 is in no run. Without a split,
// or in a file without tags, the whole selection is one run.
std::vector<Run> Runs(const ExportRequest& r, const asefile::Document& d, bool split) {
    const int onlyTag = r.tag.empty() ? -1 : int(FindTag(d, r.tag));
    const std::vector<size_t> selected = SelectFrames(r, d, onlyTag);
    if (!split || d.tags.empty()) return {{onlyTag, selected}};
    std::vector<Run> runs;
    for (size_t t = 0; t < d.tags.size(); ++t) {
        if (onlyTag >= 0 && int(t) != onlyTag) continue;
        Run run{int(t), {}};
        for (size_t f : selected)
            if (f >= d.tags[t].from && f <= d.tags[t].to) run.frames.push_back(f);
        // Tags that hold no selected frame are left out, so the result can be empty.
        if (!run.frames.empty()) runs.push_back(std::move(run));
    }
    return runs;
}

// A fine grid over many frames is refused before the plan is made.
constexpr uint64_t kMostCutImages = uint64_t(1) << 20;

// One way of cutting every frame: its {slice} name and its rectangle at each file frame
// (none where a slice has no key yet: that frame is not written for it).
struct CutVariant {
    std::string name;
    std::function<std::optional<Cut>(size_t frame)> at;
};

// The key in force at `frame`: the last one at or before it.
std::optional<Cut> SliceBounds(const asefile::Slice& slice, size_t frame) {
    const asefile::SliceKey* key = nullptr;
    // The keys need not be sorted. With keys at frames 0 and 4, frame 3 takes the first and frame
    // 4 the second; of two keys at one frame the later in the list wins.
    for (const asefile::SliceKey& k : slice.keys)
        if (k.frame <= frame && (!key || k.frame >= key->frame)) key = &k;
    // A key without area counts as no key: the slice yields nothing from there until its next key.
    if (!key || key->width == 0 || key->height == 0) return std::nullopt;
    return Cut{true, key->x, key->y, key->width, key->height};
}

// `a` within `b`; none when they do not meet.
std::optional<Cut> Within(const Cut& a, const Cut& b) {
    const int64_t x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int64_t x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    // Has to precede the narrowing below, where a negative difference would turn into a huge
    // width. Rectangles that only share an edge do not meet: 0..16 and 16..32 give x0 = x1 = 16.
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return Cut{true, x0, y0, uint32_t(x1 - x0), uint32_t(y1 - y0)};
}

// The first choice that applies decides: grid, then slices, then a plain crop, then no cut. The
// crop also bounds the grid, but is not applied to slices.
std::vector<CutVariant> CutVariants(const ExportRequest& r, const asefile::Document& d, bool splitSlices) {
    const asefile::Header& h = d.header;
    const Cut canvas{true, 0, 0, h.width, h.height};
    const std::optional<Cut>& crop = r.crop;
    std::vector<CutVariant> variants;
    if (r.splitGrid) {
        // Both sizes are divisors below, so zero has to be refused here.
        if (h.gridWidth == 0 || h.gridHeight == 0) throw PlanError("--split-grid: the sprite has no grid");
        const Cut area = crop ? *crop : canvas;
        // Index of the cell that contains `from`, rounded down. Integer division rounds towards
        // zero, hence the separate case left of the origin: from 0, origin 4, step 16 gives -((4 +
        // 15) / 16) = -1, the cell from -12 to 4.
        auto first = [](int64_t from, int64_t origin, int64_t step) {
            const int64_t d = from - origin;
            return d >= 0 ? d / step : -((-d + step - 1) / step);
        };
        const int64_t c0 = first(area.x, h.gridX, h.gridWidth), r0 = first(area.y, h.gridY, h.gridHeight);
        for (int64_t row = r0; h.gridY + row * h.gridHeight < area.y + area.height; ++row)
            for (int64_t col = c0; h.gridX + col * h.gridWidth < area.x + area.width; ++col) {
                const Cut cell{true, h.gridX + col * h.gridWidth, h.gridY + row * h.gridHeight, h.gridWidth, h.gridHeight};
                // Tested before each insertion, so a very fine grid stops here instead of filling
                // memory first; exactly kMostCutImages cells still pass.
                if (variants.size() == kMostCutImages)
                    throw PlanError("--split-grid: the grid has more than " + std::to_string(kMostCutImages) + " cells");
                // Cells at the border are clipped to the area, and names count from its first
                // cell, column before row. A width of 32 with step 16 and origin 4 gives columns
                // 0..4, 4..20 and 20..32, named 0, 1 and 2.
                if (const std::optional<Cut> kept = Within(cell, area))
                    variants.push_back(
                        {std::to_string(col - c0) + "_" + std::to_string(row - r0), [kept](size_t) { return kept; }});
            }
        return variants;
    }
    if (!r.slice.empty() || splitSlices) {
        std::vector<std::string> names;
        for (const asefile::Slice& s : d.slices) names.push_back(s.name);
        // Slices that share the wanted name each become a variant. The lambda keeps a reference to
        // the slice inside the document, so the document must outlive the variants.
        for (const asefile::Slice& s : d.slices)
            if (r.slice.empty() || s.name == r.slice) variants.push_back({s.name, [&s](size_t f) { return SliceBounds(s, f); }});
        if (variants.empty() && !r.slice.empty())
            throw SelectionUsageError(
                "--slice " + asefile::QuotedName(r.slice) + ": no slice has this name" + asefile::DidYouMean(r.slice, names) +
                (names.empty() ? " (the file has no slices)" : " (the file's slices: " + asefile::QuotedList(names) + ")"));
        if (variants.empty()) throw SelectionUsageError("--split-slices: the file has no slices");
        return variants;
    }
    if (crop) return {{"", [crop](size_t) { return crop; }}};
    // One variant with a default Cut and no name lets the planning loop treat uncut runs like the
    // others.
    return {{"", [](size_t) { return std::optional<Cut>(Cut{}); }}};
}

// Fills what follows from the source, layer set, tag and frame. The slice name is set by
// PlanExport afterwards, the sequence number by NameFrames.
NameContext Context(const Source& s, const LayerSet& set, int tag, size_t frame) {
    const asefile::Document& d = s.document;
    NameContext c;
    c.inputPath = s.path;
    c.layer = set.layer;
    c.group = set.group;
    const int inner = InnerTag(d, frame), outer = OuterTag(d, frame);
    if (inner >= 0) c.innerTag = d.tags[size_t(inner)].name;
    if (outer >= 0) c.outerTag = d.tags[size_t(outer)].name;
    // The run's own tag goes before the inner tag at this frame; with overlapping tags the two can
    // differ.
    const int named = tag >= 0 ? tag : inner;
    if (named >= 0) {
        c.tag = d.tags[size_t(named)].name;
        // Counted from the tag's first frame, not from the first selected one: frame 6 of a tag
        // that starts at 4 gets 2.
        c.tagFrame = frame - d.tags[size_t(named)].from;
    }
    c.frame = frame;
    c.duration = d.frames[frame].duration;
    return c;
}

// The placeholder that would give two frames that share a name their own.
std::string WhatTellsApart(const PlannedFrame& a, const PlannedFrame& b) {
    // Expands the placeholder alone for both frames. Two layers with the same name differ as layer
    // sets but not here, and then the advice is to rename one instead of adding a placeholder that
    // would not help.
    const auto differ = [&](const char* placeholder) {
        const NamePattern p(placeholder);
        return p.Expand(a.context) != p.Expand(b.context);
    };
    const auto put = [](const std::string& placeholder) { return "put " + placeholder + " in the name"; };
    const auto same = [](const char* what, const std::string& x, const std::string& y) {
        return std::string("the ") + what + " " + asefile::QuotedName(Shortened(x)) + " and " +
               asefile::QuotedName(Shortened(y)) + " make one file name; rename one";
    };
    // The tests go from the outermost difference inwards, as frames of different sources may
    // differ in layer set, tag and frame as well.
    if (a.source != b.source) return differ("{title}") ? put("{title}") : put("{path}") + " (the inputs share a file name)";
    if (a.layerSet != b.layerSet) {
        if (differ("{layer}")) return put("{layer}");
        if (differ("{group}")) return put("{group}");
        return same("layers", a.context.layer, b.context.layer);
    }
    if (a.splitTag != b.splitTag) return differ("{tag}") ? put("{tag}") : same("tags", a.context.tag, b.context.tag);
    if (a.context.slice != b.context.slice)
        return differ("{slice}") ? put("{slice}") : same("slices", a.context.slice, b.context.slice);
    return put("{frame}");
}

// Outputs named by one pattern: the pattern as given, with " ({layer})" / " ({tag})" where a
// split asks for them, and a frame counter where one name would stand for several frames.
std::vector<std::string> NameFrames(const std::string& option, NamePattern pattern, bool splitLayers, bool splitTags,
                                    bool splitSlices, std::vector<PlannedFrame>& frames) {
    // Remembers that a split has already changed the name given, which below also permits adding a
    // frame counter unasked.
    bool inserted = false;
    if (splitSlices && !pattern.Uses(Field::Slice)) pattern = pattern.WithBeforeExtension(" ({slice})"), inserted = true;
    if (splitLayers && !pattern.Uses(Field::Layer)) pattern = pattern.WithBeforeExtension(" ({layer})"), inserted = true;
    if (splitTags && !pattern.Uses(Field::Tag)) pattern = pattern.WithBeforeExtension(" ({tag})"), inserted = true;
    // A name shared by different frames of one series needs a frame counter; a name shared
    // by the same frame of different layers, tags or inputs needs another placeholder.
    std::map<std::string, size_t> series;
    std::map<std::string, std::set<size_t>> framesNamed;
    size_t largest = 0;
    for (PlannedFrame& f : frames) {
        const std::string name = pattern.Expand(f.context);
        // Numbers the outputs that share a name from 0, in plan order. It is stored in the frame's
        // context, where the second expansion finds it.
        f.context.sequence = series[name]++;
        std::set<size_t>& numbers = framesNamed[name];
        numbers.insert(f.frame);
        // Counts distinct frames, not outputs: frames 3, 4 and 5 of two layers under one name are
        // six outputs but give 3. One frame in two layers gives 1, and no counter is added for it.
        largest = std::max(largest, numbers.size());
    }
    if (largest > 1 && !pattern.UsesFrame()) {
        NamePattern counted = pattern.WithFrameCounter();
        // A name no split has touched is turned into a series only if the counter is a sequence
        // number; otherwise the request is refused.
        if (!inserted && !counted.Uses(Field::Sequence))
            throw PlanError(option + " " + asefile::QuotedName(pattern.Text()) + ": " + std::to_string(largest) +
                            " frames would get this name; put {frame} in the name, or choose one with --frame");
        pattern = counted;
    }
    std::vector<std::string> names;
    std::map<std::string, size_t> seen;
    for (size_t i = 0; i < frames.size(); ++i) {
        names.push_back(pattern.Expand(frames[i].context));
        // emplace keeps the index of the first frame with this name, so the message can compare
        // the two that clash.
        auto [it, added] = seen.emplace(names.back(), i);
        if (!added)
            throw PlanError(option + " " + asefile::QuotedName(Shortened(pattern.Text())) + ": two frames would be written to " +
                            asefile::QuotedName(Shortened(names.back())) + "; " + WhatTellsApart(frames[it->second], frames[i]));
    }
    return names;
}

// One animation per run (input, layer set, tag), named by the pattern with " ({layer})" /
// " ({tag})" where a split asks for them; its frames play in the tag's direction.
std::vector<PlannedAnimation> NameAnimations(const std::vector<Source>& sources, NamePattern pattern, bool splitLayers,
                                             bool splitTags, bool splitCuts, const std::vector<PlannedFrame>& frames) {
    if (splitCuts && !pattern.Uses(Field::Slice)) pattern = pattern.WithBeforeExtension(" ({slice})");
    if (splitLayers && !pattern.Uses(Field::Layer)) pattern = pattern.WithBeforeExtension(" ({layer})");
    if (splitTags && !pattern.Uses(Field::Tag)) pattern = pattern.WithBeforeExtension(" ({tag})");
    std::vector<PlannedAnimation> animations;
    std::map<std::string, size_t> seen;  // each name's first frame
    for (size_t begin = 0; begin < frames.size();) {
        // A run's frames lie side by side because PlanExport appends them run by run, so a change
        // of number marks the end. A run whose frames were all skipped has no records and makes no
        // animation.
        size_t end = begin;
        while (end < frames.size() && frames[end].run == frames[begin].run) ++end;
        const PlannedFrame& first = frames[begin];
        const asefile::Document& d = sources[first.source].document;
        const int tag = first.tag;
        PlannedAnimation a;
        // The first frame's context names the whole animation.
        a.path = pattern.Expand(first.context);
        if (tag < 0) {
            for (size_t i = begin; i < end; ++i) a.frames.push_back(i);
        } else {
            // PlayOrder works on file frame numbers, while an animation lists indices into
            // plan.frames. If a run starts at index 10 with frames 4, 5, 6 and plays 6, 5, 4, the
            // result is 12, 11, 10. The numbers returned must come from those passed in, or find
            // would point past the run.
            std::vector<size_t> numbers;
            for (size_t i = begin; i < end; ++i) numbers.push_back(frames[i].frame);
            for (size_t number : PlayOrder(d.tags[size_t(tag)], numbers))
                a.frames.push_back(begin + size_t(std::find(numbers.begin(), numbers.end(), number) - numbers.begin()));
            a.plays = d.tags[size_t(tag)].repeat;
        }
        if (auto [it, added] = seen.emplace(a.path, begin); !added)
            throw PlanError("-o " + asefile::QuotedName(pattern.Text()) + ": two animations would be written to " +
                            asefile::QuotedName(a.path) + "; " + WhatTellsApart(frames[it->second], first));
        animations.push_back(std::move(a));
        begin = end;
    }
    return animations;
}

// Used when no format is given. A split by layers alone gives "{title} ({layer})
// {frame}.{extension}". PlanExport sets the last flag for grid cells too, as their names also fill
// {slice}.
std::string DefaultFilenameFormat(bool splitLayers, bool splitTags, bool splitSlices) {
    std::string format = "{title}";
    if (splitLayers) format += " ({layer})";
    if (splitTags) format += " ({tag})";
    if (splitSlices) format += " ({slice})";
    return format + " {frame}.{extension}";
}

}  // namespace

ExportPlan PlanExport(const ExportRequest& r, const std::vector<Source>& sources) {
    // `data` is a copy, unlike the two references beside it, as it has to be an empty pattern when
    // the data goes to standard output.
    const NamePattern &output = r.output, &sheet = r.sheet, data = r.DataToStdout() ? NamePattern() : r.data;
    // A placeholder in the image or sheet name asks for the split as the option does: -o
    // {layer}.png plans one series per layer.
    const bool splitLayers = r.splitLayers || output.Uses(Field::Layer) || sheet.Uses(Field::Layer);
    const bool splitTags = r.splitTags || output.Uses(Field::Tag) || sheet.Uses(Field::Tag);
    // With --slice given, {slice} merely names the chosen slice and asks for no split.
    const bool splitSlices = r.splitSlices || (r.slice.empty() && (output.Uses(Field::Slice) || sheet.Uses(Field::Slice)));
    const bool splitCuts = splitSlices || r.splitGrid;
    const NamePattern filename = r.filenameFormat.Empty() ? NamePattern(DefaultFilenameFormat(splitLayers, splitTags, splitCuts))
                                                          : r.filenameFormat;
    ExportPlan plan;
    plan.tagName = r.tagnameFormat.Empty() ? NamePattern("{tag}") : r.tagnameFormat;

    // The outputs are counted against the budgets before a record is made for any: a small
    // file can ask for millions (layers x frames), each costing its canvas at least.
    std::vector<std::vector<Run>> runsOf;
    std::vector<std::vector<CutVariant>> cutsOf;
    uint64_t leastWork = 0, outputs = 0;
    for (const Source& source : sources) {
        const asefile::Document& d = source.document;
        plan.layerSets.push_back(LayerSets(r, source, splitLayers, plan.warnings));
        runsOf.push_back(Runs(r, d, splitTags));
        cutsOf.push_back(CutVariants(r, d, splitSlices));
        const uint64_t cuts = cutsOf.back().size();
        // Counts all frames of the file, not the selected ones: 4096 cells of 300 frames are
        // 1228800 images, more than 1048576. A single cut is exempt and is left to the limits
        // below.
        if (cuts > 1 && cuts * d.frames.size() > kMostCutImages)
            throw PlanError(std::string(r.splitGrid ? "--split-grid: " : "--split-slices: ") + std::to_string(cuts) +
                            (r.splitGrid ? " cells" : " slices") + " of " + std::to_string(d.frames.size()) +
                            " frames are more than " + std::to_string(kMostCutImages) + " images");
        // A frame in two tags is written twice but rendered once. Tags 0-3 and 2-5 give 8 outputs
        // and 6 distinct frames, and the work counts the 6.
        std::set<size_t> distinct;
        uint64_t perLayerSet = 0;
        for (const Run& tagRun : runsOf.back()) {
            perLayerSet += tagRun.frames.size();
            distinct.insert(tagRun.frames.begin(), tagRun.frames.end());
        }
        const uint64_t sets = plan.layerSets.back().size();
        // An upper bound, as frames where a slice has no bounds are skipped later.
        outputs += sets * cuts * perLayerSet;
        leastWork += sets * distinct.size() * flatten::MinimumFrameWork(d);
    }
    if (leastWork > r.limits.maxWorkPixels)
        throw asefile::LimitError(asefile::LimitKind::WorkPixels, "flattening " + Counted(outputs, "output") + " needs at least",
                                  leastWork, r.limits.maxWorkPixels);
    const uint64_t budget = plan.memoryBudget = MemoryBudget(r.maxMemory);
    // A million outputs would need 1536000000 bytes for their records alone.
    if (outputs * kPlannedOutputBytes > budget)
        throw asefile::LimitError(asefile::LimitKind::MemoryBytes, "planning " + Counted(outputs, "output") + " needs about",
                                  outputs * kPlannedOutputBytes, budget);

    // Maps source, layer set and frame to an entry of plan.renders, so that different cuts and
    // tags of one picture share a single render.
    std::map<std::tuple<size_t, size_t, size_t>, size_t> renderIndex;
    // Runs on across all sources without a reset; NameAnimations relies on neighbouring runs
    // having different numbers.
    size_t run = 0;
    for (size_t s = 0; s < sources.size(); ++s) {
        const std::vector<Run>& runs = runsOf[s];
        const std::vector<CutVariant>& cuts = cutsOf[s];
        for (size_t l = 0; l < plan.layerSets[s].size(); ++l)
            for (const CutVariant& variant : cuts)
                for (const Run& tagRun : runs) {
                    for (size_t frame : tagRun.frames) {
                        const std::optional<Cut> cut = variant.at(frame);
                        if (!cut) continue;
                        // Checked for each frame because a slice can change size from key to key.
                        // The product is taken in 64 bits, where two 32-bit sides cannot overflow.
                        if (uint64_t(cut->width) * cut->height > r.limits.maxCanvasPixels)
                            throw asefile::LimitError(asefile::LimitKind::CanvasPixels,
                                                      "the cut of " + std::to_string(cut->width) + "x" +
                                                          std::to_string(cut->height) + " has",
                                                      uint64_t(cut->width) * cut->height, r.limits.maxCanvasPixels);
                        PlannedFrame f;
                        f.source = s;
                        f.layerSet = l;
                        f.frame = frame;
                        // Set only when tags are split, so that WhatTellsApart blames a tag only
                        // then; `tag` also carries the one chosen by --tag.
                        f.splitTag = splitTags ? tagRun.tag : -1;
                        f.tag = tagRun.tag;
                        f.run = run;
                        // The current size is the index the new render will get if this key is
                        // new; a known key keeps its old index.
                        auto [it, added] = renderIndex.emplace(std::tuple{s, l, frame}, plan.renders.size());
                        if (added) {
                            plan.renders.push_back({s, l, frame});
                            // Inside the `added` branch so that the layer set lists each frame
                            // once, however many cuts or tags use it.
                            plan.layerSets[s][l].frames.push_back(frame);
                        }
                        f.render = it->second;
                        f.cut = *cut;
                        f.context = Context(sources[s], plan.layerSets[s][l], tagRun.tag, frame);
                        f.context.slice = variant.name;
                        plan.frames.push_back(std::move(f));
                    }
                    ++run;
                }
    }

    if (!output.Empty() && r.animation != AnimationFormat::None) {
        plan.animations = NameAnimations(sources, output, splitLayers, splitTags, splitCuts, plan.frames);
    } else if (!output.Empty()) {
        std::vector<std::string> names = NameFrames("-o", output, splitLayers, splitTags, splitCuts, plan.frames);
        // File i belongs to frame i, since NameFrames returns its names in the order of
        // plan.frames.
        for (size_t i = 0; i < names.size(); ++i) plan.frameFiles.push_back({names[i], i});
    }
    if (!sheet.Empty()) {
        // Sheets are told apart by their names' exact text; two that the file-name safety
        // makes one file would merge silently, so they are refused like two frames.
        std::map<std::string, size_t> sheetIndex;
        std::map<std::string, std::string> sheetOwner, dataOwner;
        for (size_t i = 0; i < plan.frames.size(); ++i) {
            const NameContext& c = plan.frames[i].context;
            // Frames whose sheet name expands to the same text share a sheet; its path and data
            // name are taken from the first of them.
            auto [it, added] = sheetIndex.emplace(sheet.ExpandText(c), plan.sheets.size());
            if (added) {
                PlannedSheet ps;
                ps.path = sheet.Expand(c);
                ps.dataToStdout = r.DataToStdout();
                if (r.writesData && !ps.dataToStdout) ps.data = data.Expand(c);
                if (auto [owner, fresh] = sheetOwner.emplace(ps.path, it->first); !fresh)
                    throw PlanError("--sheet " + asefile::QuotedName(r.sheet.Text()) + ": two sheets would be written to " +
                                    asefile::QuotedName(ps.path) + " (for " + asefile::QuotedName(owner->second) + " and " +
                                    asefile::QuotedName(it->first) + "); names from the file are made safe for file names");
                plan.sheets.push_back(ps);
            }
            plan.sheets[it->second].frames.push_back(i);
        }
        // Needs the finished list: whether standard output would be shared depends on the final
        // number of sheets.
        for (const PlannedSheet& ps : plan.sheets) {
            if (ps.dataToStdout && plan.sheets.size() > 1)
                throw PlanError("--data: " + std::to_string(plan.sheets.size()) + " sheets cannot share standard output");
            if (ps.data.empty()) continue;
            // Catches a data name that varies less than the sheet name: --sheet {layer}.png with
            // --data out.json is refused as soon as there are two sheets.
            auto [it, added] = dataOwner.emplace(ps.data, ps.path);
            if (!added)
                throw PlanError("--data " + asefile::QuotedName(r.data.Text()) + ": the sheets " +
                                asefile::QuotedName(it->second) + " and " + asefile::QuotedName(ps.path) + " would share " +
                                asefile::QuotedName(ps.data) + "; use the same placeholders as in --sheet");
        }
        // Runs parallel to plan.frames, so the index of a frame is also the index of its name.
        for (const PlannedFrame& f : plan.frames) plan.jsonNames.push_back(filename.ExpandText(f.context));
        // Hash keys must differ, and loaders look array records up by name too.
        if (r.writesData)
            for (const PlannedSheet& ps : plan.sheets) {
                // Started afresh for each sheet: a name may recur in another sheet, but not within
                // one.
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
