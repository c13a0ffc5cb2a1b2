#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "asefile/QuotedName.h"
#include "flatten/Animation.h"
#include "flatten/ExportPlan.h"
#include "flatten/ExportRun.h"
#include "flatten/FrameOutput.h"
#include "flatten/Gif.h"
#include "flatten/LibraryLocation.h"
#include "flatten/Messages.h"
#include "flatten/OutputNames.h"
#include "flatten/OutputFiles.h"
#include "flatten/PaletteFile.h"
#include "flatten/PngColorMode.h"
#include "flatten/RenderFrames.h"
#include "flatten/Resources.h"
#include "flatten/Sheet.h"
#include "flatten/SheetJson.h"
#include "flatten/SheetLayoutOptions.h"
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
flatten::layout::SheetLayout LayOutAsAsked(const flatten::PlannedSheet& sheet, const std::vector<flatten::layout::FrameView>& views,
                                       const flatten::layout::LayoutOptions& options, const flatten::ExportRequest& r) {
    try {
        return flatten::LayOutSheet(views, options, r.limits.maxCanvasPixels);
    } catch (const flatten::layout::LayoutError& e) {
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

}  // namespace

void ExportFrames(ExportRun& run, const std::vector<Source>& sources) {
    const ExportRequest& r = run.request;
    const flatten::ExportPlan plan = flatten::PlanExport(r, sources);
    if (!r.quiet)
        for (const std::string& warning : plan.warnings) run.Say(warning);
    if (r.output.Text() == "-" && plan.animations.size() > 1)
        throw flatten::UsageError("-o -: " + flatten::Counted(plan.animations.size(), "animation") + " to write; standard output takes one");
    if (r.output.Text() == "-" && plan.frameFiles.size() > 1)
        throw flatten::UsageError("-o -: " + flatten::Counted(plan.frameFiles.size(), "image") +
                         " to write; standard output takes one (choose a frame with --frame)");
    const std::vector<asefile::Rgba> palette =
        r.palette.empty() ? std::vector<asefile::Rgba>{} : flatten::ReadPaletteFile(r.palette, r.limits);
    // A layout that needs only the frames' sizes is made now, so that a sheet that cannot be
    // made fails before any work and frames go into it as they are flattened. One that reads
    // pixels (trimming, empty or identical frames) waits for its frames, which are kept
    // until then; the estimates count such a sheet at the frames' whole size.
    const flatten::layout::LayoutOptions& layoutOptions = r.layout;
    const bool layoutReadsPixels = flatten::LayoutReadsPixels(layoutOptions);
    const uint32_t scale = layoutOptions.scale;
    std::vector<std::optional<flatten::layout::SheetLayout>> layouts(plan.sheets.size());
    const flatten::PngCompression compression = r.pngCompression;
    uint64_t encodedPixels = 0, sheetBytes = 0;
    for (size_t s = 0; s < plan.sheets.size(); ++s) {
        uint64_t pixels = 0, kept = 0;
        if (!layoutReadsPixels) {
            layouts[s] = LayOutAsAsked(plan.sheets[s], flatten::SheetFrameViews(plan.sheets[s], plan, sources, nullptr), layoutOptions, r);
            pixels = uint64_t(layouts[s]->width) * layouts[s]->height;
        } else {
            for (size_t i : plan.sheets[s].frames) {
                const asefile::Header& h = sources[plan.frames[i].source].document.header;
                pixels += uint64_t(h.width) * h.height * scale * scale;
                kept += uint64_t(h.width) * h.height;
            }
        }
        encodedPixels += pixels;
        sheetBytes += (pixels + kept) * 4;
    }
    // The size a planned frame is encoded at: its cut, or the whole canvas.
    const auto encodedSize = [&](size_t planned) {
        asefile::Header size = sources[plan.frames[planned].source].document.header;
        if (const flatten::Cut& cut = plan.frames[planned].cut; cut.set)
            size.width = uint16_t(cut.width), size.height = uint16_t(cut.height);
        return size;
    };
    for (const flatten::FrameFile& f : plan.frameFiles) encodedPixels += ScaledFramePixels(r, encodedSize(f.frame), scale);
    // An animation is encoded once all its frames are flattened: they are kept until then,
    // each planned frame once (ping-pong plays some twice), and found by the render they come from.
    const flatten::AnimationFormat animationFormat = r.animation;
    std::vector<RenderUses> uses(plan.renders.size());
    std::vector<char> animated(plan.frames.size(), 0);
    for (const flatten::PlannedAnimation& a : plan.animations)
        for (size_t i : a.frames) {
            // Refused before any frame is flattened, not once the encoder sees the first.
            const asefile::Header size = encodedSize(i);
            const uint64_t width = uint64_t(size.width) * scale, height = uint64_t(size.height) * scale;
            if (animationFormat == flatten::AnimationFormat::Gif && (width > flatten::kGifMostSide || height > flatten::kGifMostSide))
                throw flatten::UsageError("-o " + asefile::QuotedName(a.path) + ": the frames would be " + std::to_string(width) + "x" +
                                 std::to_string(height) + " pixels; a GIF holds at most " + std::to_string(flatten::kGifMostSide) +
                                 " a side");
            const uint64_t pixels = ScaledFramePixels(r, size, scale);
            encodedPixels += pixels;
            if (animated[i]) continue;
            sheetBytes += pixels * 4;
            animated[i] = 1;
            uses[plan.frames[i].render].animationFrames.push_back(i);
        }
    const FrameJobs frameJobs = ChooseFrameJobs(run, sources, plan, encodedPixels, sheetBytes);
    const std::vector<flatten::FrameJob>& jobs = frameJobs.jobs;
    const flatten::JobChoice& jobChoice = frameJobs.choice;

    // Every output is resolved and checked before any work: nothing is written if one cannot be.
    flatten::OutputFiles files;
    std::vector<size_t> frameTargets, sheetTargets, dataTargets;
    for (const flatten::FrameFile& f : plan.frameFiles)
        frameTargets.push_back(files.Add("-o", f.path, plan.frameFiles.size() > 1 ? "frame " + std::to_string(plan.frames[f.frame].frame) : ""));
    std::vector<size_t> animationTargets;
    for (size_t a = 0; a < plan.animations.size(); ++a)
        animationTargets.push_back(files.Add("-o", plan.animations[a].path,
                                             plan.animations.size() > 1 ? "animation " + std::to_string(a + 1) : ""));
    for (const flatten::PlannedSheet& sheet : plan.sheets) {
        sheetTargets.push_back(files.Add("--sheet", sheet.path));
        if (r.writesData) dataTargets.push_back(files.Add("--data", sheet.dataToStdout ? "-" : sheet.data));
    }
    run.Detail(1, flatten::Counted(plan.renders.size(), "image") + " to render in " + flatten::Counted(jobChoice.jobs, "job") + ", " +
                     flatten::Counted(files.size(), "file") + " to write");
    if (r.preview) {  // a dry run: nothing is made, not even a folder
        for (size_t i = 0; i < files.size(); ++i) run.report.Print(flatten::OneLine("would write " + Shown(files.Path(i))) + "\n");
        return;
    }
    files.Prepare(r.inputs);

    const std::string libraryPath = flatten::LocateLibrary(r.library);
    host::Library library;
    try {
        library = host::LoadLibrary(libraryPath);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string(e.what()) + " (choose another with --library)");
    }
    library.initialize(host::HostResolver());

    std::vector<flatten::PngColors> colors;
    for (const flatten::Source& s : sources) colors.push_back(flatten::ColorsOf(s.document, r.colorMode, r.dithering, palette));
    // Each image goes into its files' staged copies as soon as it is flattened, and into its
    // places in the sheets; only the renames wait for the end.
    for (size_t i = 0; i < plan.frameFiles.size(); ++i) uses[plan.frames[plan.frameFiles[i].frame].render].frameFiles.push_back(i);
    std::vector<flatten::FrameImage> sheetImages(plan.sheets.size());
    for (size_t s = 0; s < plan.sheets.size(); ++s) {
        for (size_t k = 0; k < plan.sheets[s].frames.size(); ++k)
            uses[plan.frames[plan.sheets[s].frames[k]].render].sheetPlaces.push_back({s, k});
        if (layouts[s]) sheetImages[s] = flatten::NewSheet(*layouts[s]);
    }
    // Frames a layout still has to read, by planned frame; each worker writes only its own entries.
    std::vector<flatten::FrameImage> keptImages(layoutReadsPixels ? plan.frames.size() : 0);
    std::vector<char> leftOut(plan.frames.size(), 0);  // by planned frame: empty under --ignore-empty
    std::vector<flatten::FrameImage> animationImages(plan.animations.empty() ? 0 : plan.frames.size());
    FramesInFlight progress(run.report, jobs.size());
    flatten::RenderOptions render;
    render.jobs = jobChoice.jobs;
    render.pixels = r.pixels;
    render.saturation = r.saturation;
    render.frameReady = [&](size_t i, const flatten::FrameImage& flattened) {
        if (r.verbosity >= 2) {
            const flatten::RenderKey& k = plan.renders[i];
            const std::string& layer = plan.layerSets[k.source][k.layerSet].layer;
            run.Detail(2, "rendered frame " + std::to_string(k.frame) + " of " + sources[k.source].path +
                             (layer.empty() ? "" : " (layer " + layer + ")"));
        }
        // Each planned frame of this image, cut as planned (the cuts of one frame share its render).
        auto withCut = [&](size_t planned, const auto& use) {
            const flatten::Cut& cut = plan.frames[planned].cut;
            if (!cut.set) return use(flattened);
            if (r.verbosity >= 2)
                run.Detail(2, "cut frame " + std::to_string(plan.frames[planned].frame) + " to " + std::to_string(cut.x) + "," +
                             std::to_string(cut.y) + "," + std::to_string(cut.width) + "," + std::to_string(cut.height));
            use(flatten::CutFrame(flattened, cut.x, cut.y, cut.width, cut.height));
        };
        for (size_t f : uses[i].frameFiles)
            withCut(plan.frameFiles[f].frame, [&](const flatten::FrameImage& image) {
                const size_t planned = plan.frameFiles[f].frame;
                leftOut[planned] = r.layout.ignoreEmpty && flatten::IsClear(image);
                if (leftOut[planned]) {
                    files.Drop(frameTargets[f]);
                    return;
                }
                files.Stage(frameTargets[f], [&](const flatten::ByteSink& sink) {
                    if (scale == 1) flatten::WriteImage(image, colors[plan.renders[i].source], compression, sink);
                    else flatten::WriteImage(flatten::ScaledFrame(image, scale), colors[plan.renders[i].source], compression, sink);
                });
            });
        for (const auto& place : uses[i].sheetPlaces) {
            const size_t s = place.first, k = place.second;  // a lambda may not capture a structured binding (clang 14)
            withCut(plan.sheets[s].frames[k], [&](const flatten::FrameImage& image) {
                if (!keptImages.empty()) keptImages[plan.sheets[s].frames[k]] = image;
                if (layouts[s]) flatten::PlaceInSheet(sheetImages[s], *layouts[s], k, image);
            });
        }
        for (size_t planned : uses[i].animationFrames)
            withCut(planned, [&](const flatten::FrameImage& image) {
                leftOut[planned] = r.layout.ignoreEmpty && flatten::IsClear(image);
                if (leftOut[planned]) return;
                animationImages[planned] = flatten::ScaledFrame(image, scale);
                flatten::ShowInMode(animationImages[planned], colors[plan.frames[planned].source]);
            });
    };
    render.frameDone = [&] { progress.Step(); };
    flatten::RenderFrames(library, jobs, render);
    progress.Finish();

    std::vector<std::string> animationSummaries;
    for (size_t a = 0; a < plan.animations.size(); ++a) {
        const flatten::PlannedAnimation& animation = plan.animations[a];
        std::vector<flatten::AnimationFrame> frames;
        for (size_t i : animation.frames) {
            const flatten::PlannedFrame& f = plan.frames[i];
            if (!leftOut[i]) frames.push_back({&animationImages[i], sources[f.source].document.frames[f.frame].duration});
        }
        if (frames.empty()) {
            files.Drop(animationTargets[a]);
            continue;
        }
        files.Stage(animationTargets[a], flatten::EncodeAnimation(animationFormat, frames, {animation.plays, r.dithering}));
        animationSummaries.push_back(flatten::Counted(frames.size(), "frame") + " -> " + Shown(animation.path) + " (" +
                                     flatten::AnimationFormatName(animationFormat) + ")");
    }
    animationImages = {};

    std::vector<std::string> sheetSummaries;
    for (size_t s = 0; s < plan.sheets.size(); ++s) {
        flatten::PlannedSheet sheet = plan.sheets[s];
        if (!layouts[s]) {
            const std::vector<flatten::layout::FrameView> views = flatten::SheetFrameViews(sheet, plan, sources, &keptImages);
            layouts[s] = LayOutAsAsked(sheet, views, layoutOptions, r);
            sheetImages[s] = flatten::ComposeSheet(*layouts[s], views);
        }
        flatten::layout::SheetLayout& layout = *layouts[s];
        flatten::DropLeftOutFrames(sheet, layout);
        std::vector<flatten::PngColors> sheetColors;
        for (size_t i : sheet.frames) sheetColors.push_back(colors[plan.frames[i].source]);
        flatten::PngColors::Kind kind = flatten::PngColors::Kind::Rgba;
        files.Stage(sheetTargets[s], [&](const flatten::ByteSink& sink) {
            // The frames are done: the sheet's bands take the jobs' threads.
            kind = flatten::WriteImage(sheetImages[s], flatten::CommonColors(sheetColors), compression, sink, jobChoice.jobs);
        });
        sheetImages[s] = {};
        char size[64];
        std::snprintf(size, sizeof size, " (%ux%u, %.1f%% filled)", layout.width, layout.height,
                      100.0 * flatten::layout::FillRatio(layout));
        sheetSummaries.push_back("sheet of " + flatten::Counted(sheet.frames.size(), "frame") + " -> " + Shown(sheet.path) + size);
        if (!r.writesData) continue;
        flatten::SheetJsonInput in;
        in.request = &r;
        in.sources = &sources;
        in.plan = &plan;
        in.sheet = &sheet;
        in.layout = &layout;
        in.image = flatten::RelativePath(sheet.path, sheet.dataToStdout || flatten::NamedDescriptor(sheet.data) ? "./-" : sheet.data);
        in.pixelFormat = kind == flatten::PngColors::Kind::Palette ? "I8" : "RGBA8888";
        flatten::SheetJsonText json = flatten::SheetJson(in);
        run.WarnAboutNames(json.replacedBadUtf8);
        files.Stage(dataTargets[s], std::vector<uint8_t>(json.text.begin(), json.text.end()));
    }
    if (r.writesData)
        for (const flatten::Source& source : sources)
            for (const asefile::Tag& t : source.document.tags)
                if (t.direction > 3)
                    run.Say(source.path + ": warning: tag " + asefile::QuotedName(t.name) + " has an unknown direction (" +
                        std::to_string(t.direction) + "); the JSON says forward");
    files.Commit();
    if (r.verbosity >= 1) {
        std::vector<char> dropped(files.size(), 0);
        for (size_t f = 0; f < plan.frameFiles.size(); ++f) dropped[frameTargets[f]] = leftOut[plan.frameFiles[f].frame];
        for (size_t i = 0; i < files.size(); ++i)
            if (!dropped[i]) run.Detail(1, "wrote " + Shown(files.Path(i)));
    }
    if (!r.quiet) {
        const std::string who = run.Who();
        size_t written = 0;
        for (const flatten::FrameFile& f : plan.frameFiles) written += !leftOut[f.frame];
        if (!plan.frameFiles.empty())
            run.Say(who + flatten::Counted(written, "frame") + " -> " + Shown(plan.frameFiles.size() == 1 ? plan.frameFiles[0].path : r.output.Text()));
        for (const std::string& summary : animationSummaries) run.Say(who + summary);
        for (const std::string& summary : sheetSummaries) run.Say(who + summary);
    }
}
}  // namespace flatten
