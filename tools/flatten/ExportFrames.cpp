#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "asefile/QuotedName.h"
#include "flatten/animation/Animation.h"
#include "flatten/plan/ExportPlan.h"
#include "flatten/ExportRun.h"
#include "flatten/render/FrameOutput.h"
#include "flatten/animation/Gif.h"
#include "flatten/render/LibraryLocation.h"
#include "flatten/Messages.h"
#include "flatten/output/OutputNames.h"
#include "flatten/output/OutputFiles.h"
#include "flatten/png/PaletteFile.h"
#include "flatten/png/PngColorMode.h"
#include "flatten/render/RenderFrames.h"
#include "flatten/plan/Resources.h"
#include "flatten/sheets/Sheet.h"
#include "flatten/json/SheetJson.h"
#include "flatten/plan/SheetLayoutOptions.h"
#include "host/Embedding.h"

namespace flatten {

namespace {

// The frame count told to the report, and its end told however the rendering ends.
class FramesInFlight {
public:
    FramesInFlight(ExportReport& report, size_t total) : report_(report) { report_.FramesStarted(total); }
    ~FramesInFlight() { Finish(); }
    void Step() { report_.FrameDone(); }
    void Finish() {
        if (!finished_) report_.FramesFinished();
        finished_ = true;
    }

private:
    ExportReport& report_;
    bool finished_ = false;
};

// Where one rendered image goes: the frame files it is written to, its places in the sheets
// (sheet, position) and the animation frames it becomes (planned frames, each once).
struct RenderUses {
    std::vector<size_t> frameFiles;
    std::vector<std::pair<size_t, size_t>> sheetPlaces;
    std::vector<size_t> animationFrames;
};

// A sheet laid out as asked, or a usage error naming it.
sheetlayout::SheetLayout LayOutAsAsked(const flatten::PlannedSheet& sheet, const std::vector<sheetlayout::FrameView>& views,
                                       const sheetlayout::LayoutOptions& options, const flatten::ExportRequest& r) {
    try {
        return flatten::LayOutSheet(views, options, r.limits.maxCanvasPixels);
    } catch (const sheetlayout::LayoutError& e) {
        throw flatten::UsageError("--sheet " + sheet.path + ": " + e.what());
    }
}

// Pixels of a frame file as written: the canvas, scaled. Checked against the canvas limit.
uint64_t ScaledFramePixels(const flatten::ExportRequest& r, const asefile::Header& h, uint32_t scale) {
    const uint64_t pixels = uint64_t(h.width) * h.height * scale * scale;
    if (pixels > r.limits.maxCanvasPixels)
        throw asefile::LimitError(asefile::LimitKind::CanvasPixels, "a frame scaled by " + std::to_string(scale) + " has", pixels,
                                  r.limits.maxCanvasPixels);
    return pixels;
}

// What the frames' outputs hold while they are made, by the indices the plan gives.
struct FrameOutputs {
    OutputFiles files;
    std::vector<size_t> frameTargets, animationTargets, sheetTargets, dataTargets;
    std::vector<asefile::Rgba> palette;                            // --palette
    std::vector<PngColors> colors;                                 // by source
    std::vector<RenderUses> uses;                                  // by render
    std::vector<std::optional<sheetlayout::SheetLayout>> layouts;  // by sheet: made before rendering when sizes are enough
    std::vector<asefile::RgbaImage> sheetImages;                   // by sheet
    std::vector<asefile::RgbaImage> keptImages;                    // by planned frame: those a layout still has to read
    std::vector<asefile::RgbaImage> animationImages;               // by planned frame
    std::vector<char> leftOut;                                     // by planned frame: empty under --ignore-empty
    unsigned jobs = 1;                                             // frames flattened at once
};

// The size a planned frame is encoded at: its cut, or the whole canvas.
asefile::Header EncodedSize(const std::vector<Source>& sources, const ExportPlan& plan, size_t planned) {
    asefile::Header size = sources[plan.frames[planned].source].document.header;
    if (const Cut& cut = plan.frames[planned].cut; cut.set) size.width = uint16_t(cut.width), size.height = uint16_t(cut.height);
    return size;
}

struct OutputSizes {
    uint64_t encodedPixels = 0;  // every image encoded: frames, sheets, animation frames
    uint64_t keptBytes = 0;      // what the sheets and animations keep until they are encoded
};

// A layout that needs only the frames' sizes is made now, so that a sheet that cannot be
// made fails before any work and frames go into it as they are flattened. One that reads
// pixels (trimming, empty or identical frames) waits for its frames, which are kept
// until then; the estimates count such a sheet at the frames' whole size. An animation is
// encoded once all its frames are flattened: they are kept until then, each planned frame
// once (ping-pong plays some twice), and found by the render they come from.
OutputSizes SizeOutputs(const ExportRequest& r, const std::vector<Source>& sources, const ExportPlan& plan, FrameOutputs& out) {
    const uint32_t scale = r.layout.scale;
    OutputSizes sizes;
    out.layouts.resize(plan.sheets.size());
    for (size_t s = 0; s < plan.sheets.size(); ++s) {
        uint64_t pixels = 0, kept = 0;
        if (!LayoutReadsPixels(r.layout)) {
            out.layouts[s] = LayOutAsAsked(plan.sheets[s], SheetFrameViews(plan.sheets[s], plan, sources, nullptr), r.layout, r);
            pixels = uint64_t(out.layouts[s]->width) * out.layouts[s]->height;
        } else {
            for (size_t i : plan.sheets[s].frames) {
                const asefile::Header& h = sources[plan.frames[i].source].document.header;
                pixels += uint64_t(h.width) * h.height * scale * scale;
                kept += uint64_t(h.width) * h.height;
            }
        }
        sizes.encodedPixels += pixels;
        sizes.keptBytes += (pixels + kept) * 4;
    }
    for (const FrameFile& f : plan.frameFiles)
        sizes.encodedPixels += ScaledFramePixels(r, EncodedSize(sources, plan, f.frame), scale);
    out.uses.resize(plan.renders.size());
    std::vector<char> animated(plan.frames.size(), 0);
    for (const PlannedAnimation& a : plan.animations)
        for (size_t i : a.frames) {
            // Refused before any frame is flattened, not once the encoder sees the first.
            const asefile::Header size = EncodedSize(sources, plan, i);
            const uint64_t width = uint64_t(size.width) * scale, height = uint64_t(size.height) * scale;
            if (r.animation == AnimationFormat::Gif && (width > kGifMostSide || height > kGifMostSide))
                throw UsageError("-o " + asefile::QuotedName(a.path) + ": the frames would be " + std::to_string(width) + "x" +
                                 std::to_string(height) + " pixels; a GIF holds at most " + std::to_string(kGifMostSide) +
                                 " a side");
            const uint64_t pixels = ScaledFramePixels(r, size, scale);
            sizes.encodedPixels += pixels;
            if (animated[i]) continue;
            sizes.keptBytes += pixels * 4;
            animated[i] = 1;
            out.uses[plan.frames[i].render].animationFrames.push_back(i);
        }
    return sizes;
}

// Every output is resolved and checked before any work: nothing is written if one cannot be.
void AddTargets(const ExportRequest& r, const ExportPlan& plan, FrameOutputs& out) {
    for (const FrameFile& f : plan.frameFiles)
        out.frameTargets.push_back(
            out.files.Add("-o", f.path, plan.frameFiles.size() > 1 ? "frame " + std::to_string(plan.frames[f.frame].frame) : ""));
    for (size_t a = 0; a < plan.animations.size(); ++a)
        out.animationTargets.push_back(
            out.files.Add("-o", plan.animations[a].path, plan.animations.size() > 1 ? "animation " + std::to_string(a + 1) : ""));
    for (const PlannedSheet& sheet : plan.sheets) {
        out.sheetTargets.push_back(out.files.Add("--sheet", sheet.path));
        if (r.writesData) out.dataTargets.push_back(out.files.Add("--data", sheet.dataToStdout ? "-" : sheet.data));
    }
}

host::Library LoadedLibrary(ExportRun& run) {
    const std::string libraryPath = LocateLibrary(run.request.library);
    host::Library library;
    try {
        library = host::LoadLibrary(libraryPath);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string(e.what()) + " (choose another with --library)");
    }
    run.Detail(2, "loaded " + libraryPath);
    library.initialize(host::HostResolver());
    return library;
}

// Each image goes into its files' staged copies as soon as it is flattened, into its places
// in the sheets and into the animations' frames; only the renames wait for the end.
void RenderOutputs(ExportRun& run, const std::vector<Source>& sources, const ExportPlan& plan, const std::vector<FrameJob>& jobs,
                   FrameOutputs& out) {
    const ExportRequest& r = run.request;
    const uint32_t scale = r.layout.scale;
    const PngCompression compression = r.pngCompression;
    const host::Library library = LoadedLibrary(run);
    for (const Source& s : sources) out.colors.push_back(ColorsOf(s.document, r.colorMode, r.dithering, out.palette));
    for (size_t i = 0; i < plan.frameFiles.size(); ++i)
        out.uses[plan.frames[plan.frameFiles[i].frame].render].frameFiles.push_back(i);
    out.sheetImages.resize(plan.sheets.size());
    for (size_t s = 0; s < plan.sheets.size(); ++s) {
        for (size_t k = 0; k < plan.sheets[s].frames.size(); ++k)
            out.uses[plan.frames[plan.sheets[s].frames[k]].render].sheetPlaces.push_back({s, k});
        if (out.layouts[s]) out.sheetImages[s] = NewSheet(*out.layouts[s]);
    }
    // Each worker writes only its own entries.
    out.keptImages.resize(LayoutReadsPixels(r.layout) ? plan.frames.size() : 0);
    out.leftOut.assign(plan.frames.size(), 0);
    out.animationImages.resize(plan.animations.empty() ? 0 : plan.frames.size());
    FramesInFlight progress(run.report, jobs.size());
    RenderOptions render;
    render.jobs = out.jobs;
    render.pixels = r.pixels;
    render.saturation = r.saturation;
    render.frameReady = [&](size_t i, const asefile::RgbaImage& flattened) {
        if (r.verbosity >= 2) {
            const RenderKey& k = plan.renders[i];
            const std::string& layer = plan.layerSets[k.source][k.layerSet].layer;
            run.Detail(2, "rendered frame " + std::to_string(k.frame) + " of " + sources[k.source].path +
                              (layer.empty() ? "" : " (layer " + layer + ")"));
        }
        // Each planned frame of this image, cut as planned (the cuts of one frame share its render).
        auto withCut = [&](size_t planned, const auto& use) {
            const Cut& cut = plan.frames[planned].cut;
            if (!cut.set) return use(flattened);
            if (r.verbosity >= 2)
                run.Detail(2, "cut frame " + std::to_string(plan.frames[planned].frame) + " to " + std::to_string(cut.x) + "," +
                                  std::to_string(cut.y) + "," + std::to_string(cut.width) + "," + std::to_string(cut.height));
            use(CutFrame(flattened, cut.x, cut.y, cut.width, cut.height));
        };
        for (size_t f : out.uses[i].frameFiles)
            withCut(plan.frameFiles[f].frame, [&](const asefile::RgbaImage& image) {
                const size_t planned = plan.frameFiles[f].frame;
                out.leftOut[planned] = r.layout.ignoreEmpty && IsClear(image);
                if (out.leftOut[planned]) {
                    out.files.Drop(out.frameTargets[f]);
                    return;
                }
                out.files.Stage(out.frameTargets[f], [&](const ByteSink& sink) {
                    if (scale == 1) WriteImage(image, out.colors[plan.renders[i].source], compression, sink);
                    else WriteImage(ScaledFrame(image, scale), out.colors[plan.renders[i].source], compression, sink);
                });
            });
        for (const auto& place : out.uses[i].sheetPlaces) {
            const size_t s = place.first, k = place.second;  // a lambda may not capture a structured binding (clang 14)
            withCut(plan.sheets[s].frames[k], [&](const asefile::RgbaImage& image) {
                if (!out.keptImages.empty()) out.keptImages[plan.sheets[s].frames[k]] = image;
                if (out.layouts[s]) PlaceInSheet(out.sheetImages[s], *out.layouts[s], k, image);
            });
        }
        for (size_t planned : out.uses[i].animationFrames)
            withCut(planned, [&](const asefile::RgbaImage& image) {
                out.leftOut[planned] = r.layout.ignoreEmpty && IsClear(image);
                if (out.leftOut[planned]) return;
                out.animationImages[planned] = ScaledFrame(image, scale);
                ShowInMode(out.animationImages[planned], out.colors[plan.frames[planned].source]);
            });
    };
    render.frameDone = [&] { progress.Step(); };
    RenderFrames(library, jobs, render);
    progress.Finish();
}

// Each animation encoded from its kept frames; the summary lines.
std::vector<std::string> WriteAnimations(const ExportRequest& r, const std::vector<Source>& sources, const ExportPlan& plan,
                                         FrameOutputs& out) {
    std::vector<std::string> summaries;
    for (size_t a = 0; a < plan.animations.size(); ++a) {
        const PlannedAnimation& animation = plan.animations[a];
        std::vector<AnimationFrame> frames;
        for (size_t i : animation.frames) {
            const PlannedFrame& f = plan.frames[i];
            if (!out.leftOut[i]) frames.push_back({&out.animationImages[i], sources[f.source].document.frames[f.frame].duration});
        }
        if (frames.empty()) {
            out.files.Drop(out.animationTargets[a]);
            continue;
        }
        out.files.Stage(out.animationTargets[a], EncodeAnimation(r.animation, frames, {animation.plays, r.dithering}));
        summaries.push_back(Counted(frames.size(), "frame") + " -> " + Shown(animation.path) + " (" +
                            AnimationFormatName(r.animation) + ")");
    }
    out.animationImages = {};
    return summaries;
}

// Each sheet laid out (now, if it read pixels), encoded, and described in its JSON; the
// summary lines.
std::vector<std::string> WriteSheets(ExportRun& run, const std::vector<Source>& sources, const ExportPlan& plan,
                                     FrameOutputs& out) {
    const ExportRequest& r = run.request;
    std::vector<std::string> summaries;
    for (size_t s = 0; s < plan.sheets.size(); ++s) {
        PlannedSheet sheet = plan.sheets[s];
        if (!out.layouts[s]) {
            const std::vector<sheetlayout::FrameView> views = SheetFrameViews(sheet, plan, sources, &out.keptImages);
            out.layouts[s] = LayOutAsAsked(sheet, views, r.layout, r);
            out.sheetImages[s] = ComposeSheet(*out.layouts[s], views);
        }
        sheetlayout::SheetLayout& layout = *out.layouts[s];
        DropLeftOutFrames(sheet, layout);
        std::vector<PngColors> sheetColors;
        for (size_t i : sheet.frames) sheetColors.push_back(out.colors[plan.frames[i].source]);
        PngColors::Kind kind = PngColors::Kind::Rgba;
        out.files.Stage(out.sheetTargets[s], [&](const ByteSink& sink) {
            // The frames are done: the sheet's bands take the jobs' threads.
            kind = WriteImage(out.sheetImages[s], CommonColors(sheetColors), r.pngCompression, sink, out.jobs);
        });
        out.sheetImages[s] = {};
        char size[64];
        std::snprintf(size, sizeof size, " (%ux%u, %.1f%% filled)", layout.width, layout.height,
                      100.0 * sheetlayout::FillRatio(layout));
        summaries.push_back("sheet of " + Counted(sheet.frames.size(), "frame") + " -> " + Shown(sheet.path) + size);
        if (!r.writesData) continue;
        SheetJsonInput in;
        in.request = &r;
        in.sources = &sources;
        in.plan = &plan;
        in.sheet = &sheet;
        in.layout = &layout;
        in.image = RelativePath(sheet.path, sheet.dataToStdout || NamedDescriptor(sheet.data) ? "./-" : sheet.data);
        in.pixelFormat = kind == PngColors::Kind::Palette ? "I8" : "RGBA8888";
        SheetJsonText json = SheetJson(in);
        run.WarnAboutNames(json.replacedBadUtf8);
        out.files.Stage(out.dataTargets[s], std::vector<uint8_t>(json.text.begin(), json.text.end()));
    }
    if (r.writesData)
        for (const Source& source : sources)
            for (const asefile::Tag& t : source.document.tags)
                if (t.direction > 3)
                    run.Say(source.path + ": warning: tag " + asefile::QuotedName(t.name) + " has an unknown direction (" +
                            std::to_string(t.direction) + "); the JSON says forward");
    return summaries;
}

}  // namespace

void ExportFrames(ExportRun& run, const std::vector<Source>& sources) {
    const ExportRequest& r = run.request;
    const ExportPlan plan = PlanExport(r, sources);
    if (!r.quiet)
        for (const std::string& warning : plan.warnings) run.Say(warning);
    if (r.output.Text() == "-" && plan.animations.size() > 1)
        throw UsageError("-o -: " + Counted(plan.animations.size(), "animation") + " to write; standard output takes one");
    if (r.output.Text() == "-" && plan.frameFiles.size() > 1)
        throw UsageError("-o -: " + Counted(plan.frameFiles.size(), "image") +
                         " to write; standard output takes one (choose a frame with --frame)");
    FrameOutputs out;
    if (!r.palette.empty()) out.palette = ReadPaletteFile(r.palette, r.limits);
    const OutputSizes sizes = SizeOutputs(r, sources, plan, out);
    const FrameJobs frameJobs = ChooseFrameJobs(run, sources, plan, sizes.encodedPixels, sizes.keptBytes);
    out.jobs = frameJobs.choice.jobs;
    AddTargets(r, plan, out);
    run.Detail(1, Counted(plan.renders.size(), "image") + " to render in " + Counted(out.jobs, "job") + ", " +
                      Counted(out.files.size(), "file") + " to write");
    if (r.preview) {  // a dry run: nothing is made, not even a folder
        for (size_t i = 0; i < out.files.size(); ++i) run.report.Print(OneLine("would write " + Shown(out.files.Path(i))) + "\n");
        return;
    }
    out.files.Prepare(r.inputs);
    RenderOutputs(run, sources, plan, frameJobs.jobs, out);
    const std::vector<std::string> animationSummaries = WriteAnimations(r, sources, plan, out);
    const std::vector<std::string> sheetSummaries = WriteSheets(run, sources, plan, out);
    out.files.Commit();
    if (r.verbosity >= 1) {
        std::vector<char> dropped(out.files.size(), 0);
        for (size_t f = 0; f < plan.frameFiles.size(); ++f) dropped[out.frameTargets[f]] = out.leftOut[plan.frameFiles[f].frame];
        for (size_t i = 0; i < out.files.size(); ++i)
            if (!dropped[i]) run.Detail(1, "wrote " + Shown(out.files.Path(i)));
    }
    if (!r.quiet) {
        const std::string who = run.Who();
        size_t written = 0;
        for (const FrameFile& f : plan.frameFiles) written += !out.leftOut[f.frame];
        if (!plan.frameFiles.empty())
            run.Say(who + Counted(written, "frame") + " -> " +
                    Shown(plan.frameFiles.size() == 1 ? plan.frameFiles[0].path : r.output.Text()));
        for (const std::string& summary : animationSummaries) run.Say(who + summary);
        for (const std::string& summary : sheetSummaries) run.Say(who + summary);
    }
}

}  // namespace flatten
