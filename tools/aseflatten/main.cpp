// aseflatten: flattens the frames of .aseprite files into PNG images and sprite sheets
// through the pixel-kernel library.
#include <malloc.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <tuple>

#include "CliOptions.h"
#include "Help.h"
#include "asefile/FramePlan.h"
#include "asefile/QuotedName.h"
#include "asefile/ReadAseFile.h"
#include "flatten/Animation.h"
#include "flatten/DocumentJson.h"
#include "flatten/EncodeWork.h"
#include "flatten/ExportPlan.h"
#include "flatten/FrameOutput.h"
#include "flatten/FrameSelection.h"
#include "flatten/Gif.h"
#include "flatten/LibraryLocation.h"
#include "flatten/LimitHint.h"
#include "flatten/ListDocument.h"
#include "flatten/Messages.h"
#include "flatten/NameLists.h"
#include "flatten/OutputNames.h"
#include "flatten/OutputPlan.h"
#include "flatten/PaletteFile.h"
#include "flatten/PngColorMode.h"
#include "flatten/ProgressLine.h"
#include "flatten/RenderFrames.h"
#include "flatten/Resources.h"
#include "flatten/Sheet.h"
#include "flatten/SheetJson.h"
#include "flatten/SheetLayoutOptions.h"
#include "flatten/StopHandling.h"
#include "flatten/TilesetSheet.h"
#include "flatten/Version.h"
#include "flatten/Watch.h"
#include "host/Embedding.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// A problem with what was asked for, reported with the usage exit status.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The file an error is about: the one being read, or the only input.
std::string g_errorName;

// One line on standard error: "aseflatten: " and the text, control characters escaped.
void Say(const std::string& what) { std::fprintf(stderr, "%s\n", flatten::OneLine("aseflatten: " + what).c_str()); }

std::string Shown(const std::string& path) { return path == "-" ? "standard output" : path; }

// --verbose (level 1) and --debug (level 2) lines on standard error.
void Detail(const flatten::ExportRequest& r, int level, const std::string& what) {
    if (r.verbosity >= level) Say(std::string(level > 1 ? "debug: " : "verbose: ") + what);
}

void WarnOnceAboutNames(bool replaced, bool& warned) {
    if (!replaced || warned) return;
    warned = true;
    Say("warning: names that are not valid UTF-8 are written with U+FFFD in the JSON");
}

void PrintLists(const flatten::ExportRequest& r, const std::vector<flatten::Source>& sources, bool& warned) {
    if (r.list) {
        if (!r.listJson) {
            for (const flatten::Source& s : sources) std::fputs(flatten::ListDocument(s.document, s.path).c_str(), stdout);
        } else {
            std::string text = sources.size() == 1 ? "" : "[";
            for (size_t i = 0; i < sources.size(); ++i) {
                flatten::DocumentJsonText doc = flatten::DocumentJson(sources[i].document, sources[i].path);
                WarnOnceAboutNames(doc.replacedBadUtf8, warned);
                text += (i ? ",\n" : "") + doc.text;
            }
            text += sources.size() == 1 ? "\n" : "]\n";
            std::fputs(text.c_str(), stdout);
        }
    }
    if (r.writesData && r.WritesSheet()) return;  // the names go into the JSON instead
    for (const flatten::Source& s : sources) {
        if (r.listLayerHierarchy) std::fputs(flatten::LayerHierarchyList(s.document, r.allLayers).c_str(), stdout);
        else if (r.listLayers) std::fputs(flatten::LayerNameList(s.document, r.allLayers).c_str(), stdout);
        if (r.listTags) std::fputs(flatten::TagNameList(s.document).c_str(), stdout);
        if (r.listSlices) std::fputs(flatten::SliceNameList(s.document).c_str(), stdout);
    }
}

// Flattening every rendered image, every group merge and encoding every output image.
// The frames each source and layer set renders, in one pass over the renders.
std::vector<std::vector<std::vector<size_t>>> FramesByLayerSet(const flatten::ExportPlan& plan) {
    std::vector<std::vector<std::vector<size_t>>> frames(plan.layerSets.size());
    for (size_t s = 0; s < plan.layerSets.size(); ++s) frames[s].resize(plan.layerSets[s].size());
    for (const flatten::RenderKey& k : plan.renders) frames[k.source][k.layerSet].push_back(k.frame);
    return frames;
}

uint64_t CheckWork(const flatten::ExportRequest& r, const std::vector<flatten::Source>& sources, const flatten::ExportPlan& plan,
                   const std::vector<std::vector<std::vector<size_t>>>& framesOf, uint64_t encodedPixels,
                   flatten::PngCompression compression) {
    uint64_t total = flatten::PngWork(encodedPixels, compression);
    const uint64_t limit = r.limits.maxWorkPixels;
    for (size_t s = 0; s < sources.size(); ++s)
        for (size_t l = 0; l < plan.layerSets[s].size(); ++l) {
            const std::vector<size_t>& frames = framesOf[s][l];
            if (total <= limit)
                total += asefile::EstimateWork(sources[s].document, frames, plan.layerSets[s][l].drawn, limit - total);
            if (total > limit)
                throw asefile::LimitError(asefile::LimitKind::WorkPixels, "flattening needs at least", total, limit);
        }
    return total;
}

// A sheet laid out as asked, or a usage error naming it.
flatten::layout::SheetPlan LayOutSheet(const flatten::PlannedSheet& sheet, const std::vector<flatten::layout::FrameView>& views,
                                       const flatten::layout::LayoutOptions& options, const flatten::ExportRequest& r) {
    try {
        return flatten::LayOutSheet(views, options, r.limits.maxCanvasPixels);
    } catch (const flatten::layout::LayoutError& e) {
        throw UsageError("--sheet " + sheet.path + ": " + e.what());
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

// --export-tileset: one sheet (and JSON) of tiles per input instead of the frames.
int ExportTilesets(const flatten::ExportRequest& r, const std::vector<flatten::Source>& sources, bool& warned) {
    flatten::OutputPlan files;
    struct Job {
        size_t source, sheetTarget, dataTarget;
        std::string sheet, data;
        flatten::TilesetSheet layout;
    };
    std::vector<Job> jobs;
    const flatten::NamePattern sheetName(r.sheet), dataName(r.DataToStdout() ? std::string() : r.data);
    for (size_t s = 0; s < sources.size(); ++s) {
        g_errorName = sources[s].path;
        const asefile::Document& d = sources[s].document;
        const std::vector<size_t> tilesets =
            flatten::DrawnTilesets(d, asefile::SelectLayers(d, {r.layers, r.ignoredLayers, r.allLayers}));
        if (tilesets.empty()) throw UsageError("--export-tileset: no drawn tilemap layer, so no tileset to export");
        flatten::NameContext context;
        context.inputPath = sources[s].path;
        Job job{s, 0, 0, sheetName.Expand(context), r.DataToStdout() ? "-" : dataName.Expand(context),
                flatten::LayOutTilesets(d, tilesets, r.sheetColumns)};
        job.layout.scale = flatten::ToLayoutOptions(r).scale;
        const uint64_t sheetPixels = uint64_t(job.layout.width) * job.layout.height * job.layout.scale * job.layout.scale;
        if (sheetPixels > r.limits.maxCanvasPixels)
            throw asefile::LimitError(asefile::LimitKind::CanvasPixels, "the tileset sheet has", sheetPixels,
                                      r.limits.maxCanvasPixels);
        if (!job.layout.width || !job.layout.height) throw UsageError("--export-tileset: the drawn tilesets have no tile pixels");
        const uint64_t budget = flatten::MemoryBudget(r.maxMemory);
        if (r.writesData && job.layout.tiles * flatten::kTileRecordBytes > budget)
            throw asefile::LimitError(asefile::LimitKind::MemoryBytes,
                                      "the JSON of " + flatten::Counted(job.layout.tiles, "tile") + " needs about",
                                      job.layout.tiles * flatten::kTileRecordBytes, budget);
        job.sheetTarget = files.Add("--sheet", job.sheet);
        if (r.writesData) job.dataTarget = files.Add("--data", job.data);
        jobs.push_back(std::move(job));
    }
    g_errorName = sources.size() == 1 ? sources[0].path : "";
    if (r.DataToStdout() && jobs.size() > 1) throw UsageError("--data: " + std::to_string(jobs.size()) + " tileset sheets cannot share standard output");
    files.Prepare(r.inputs);
    const flatten::PngCompression compression = *flatten::ParsePngCompression(r.pngCompression);
    std::vector<std::string> summaries;
    for (const Job& job : jobs) {
        const asefile::Document& d = sources[job.source].document;
        const flatten::FrameImage image = flatten::ScaledFrame(flatten::DrawTilesets(d, job.layout), job.layout.scale);
        files.Stage(job.sheetTarget, [&](const flatten::ByteSink& sink) { flatten::WriteImage(image, {}, compression, sink); });
        summaries.push_back(flatten::Counted(job.layout.places.size(), "tileset") + ", " + flatten::Counted(job.layout.tiles, "tile") + " -> " +
                            Shown(job.sheet));
        if (!r.writesData) continue;
        bool replaced = false;
        const std::string title = std::filesystem::path(sources[job.source].path).stem().string();
        const std::string json = flatten::TilesetJson(r, d, title, job.layout,
                                                      flatten::RelativePath(job.sheet, r.DataToStdout() ? "./-" : job.data), replaced);
        WarnOnceAboutNames(replaced, warned);
        files.Stage(job.dataTarget, std::vector<uint8_t>(json.begin(), json.end()));
    }
    files.Commit();
    if (!r.quiet)
        for (const std::string& summary : summaries) Say((g_errorName.empty() ? "" : g_errorName + ": ") + summary);
    return 0;
}

int Run(const flatten::ExportRequest& r) {
    std::vector<flatten::Source> sources;
    for (const std::string& input : r.inputs) {
        g_errorName = input;
        std::error_code ignored;
        if (std::filesystem::is_directory(input, ignored)) throw std::runtime_error("is a directory, not an .aseprite file");
        const bool listOnly = !r.WritesFrames() && !r.WritesSheet();
        sources.push_back(
            {input, asefile::ReadAseFile(std::make_shared<const std::vector<uint8_t>>(asefile::ReadFileBytes(input, r.limits)),
                                         r.limits, listOnly ? asefile::OverLimit::Note : asefile::OverLimit::Refuse)});
        const asefile::Document& d = sources.back().document;
        Detail(r, 1, "read " + input + ": " + std::to_string(d.header.width) + "x" + std::to_string(d.header.height) + ", " +
                         flatten::Counted(d.frames.size(), "frame") + ", " + flatten::Counted(d.layers.size(), "layer") + ", " +
                         flatten::Counted(d.tags.size(), "tag") + ", " + flatten::Counted(d.slices.size(), "slice"));
    }
    g_errorName = sources.size() == 1 ? sources[0].path : "";
    bool warned = false;
    PrintLists(r, sources, warned);
    if (!r.WritesFrames() && !r.WritesSheet()) return 0;
    if (r.exportTileset) return ExportTilesets(r, sources, warned);

    const flatten::ExportPlan plan = flatten::PlanExport(r, sources);
    if (!r.quiet)
        for (const std::string& warning : plan.warnings) Say(warning);
    if (r.output == "-" && plan.animations.size() > 1)
        throw UsageError("-o -: " + flatten::Counted(plan.animations.size(), "animation") + " to write; standard output takes one");
    if (r.output == "-" && plan.frameFiles.size() > 1)
        throw UsageError("-o -: " + flatten::Counted(plan.frameFiles.size(), "image") +
                         " to write; standard output takes one (choose a frame with --frame)");
    const std::vector<asefile::Rgba> palette =
        r.palette.empty() ? std::vector<asefile::Rgba>{} : flatten::ReadPaletteFile(r.palette, r.limits);
    // A layout that needs only the frames' sizes is made now, so that a sheet that cannot be
    // made fails before any work and frames go into it as they are flattened. One that reads
    // pixels (trimming, empty or identical frames) waits for its frames, which are kept
    // until then; the estimates count such a sheet at the frames' whole size.
    const flatten::layout::LayoutOptions layoutOptions = flatten::ToLayoutOptions(r);
    const bool layoutReadsPixels = flatten::LayoutReadsPixels(layoutOptions);
    const uint32_t scale = layoutOptions.scale;
    std::vector<std::optional<flatten::layout::SheetPlan>> layouts(plan.sheets.size());
    const flatten::PngCompression compression = *flatten::ParsePngCompression(r.pngCompression);
    uint64_t encodedPixels = 0, sheetBytes = 0;
    for (size_t s = 0; s < plan.sheets.size(); ++s) {
        uint64_t pixels = 0, kept = 0;
        if (!layoutReadsPixels) {
            layouts[s] = LayOutSheet(plan.sheets[s], flatten::SheetFrameViews(plan.sheets[s], plan, sources, nullptr), layoutOptions, r);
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
    const flatten::AnimationFormat animationFormat = flatten::AnimationFormatOf(r.output, r.animatedPng);
    std::vector<std::vector<size_t>> animatedOfRender(plan.renders.size());
    std::vector<char> animated(plan.frames.size(), 0);
    for (const flatten::PlannedAnimation& a : plan.animations)
        for (size_t i : a.frames) {
            // Refused before any frame is flattened, not once the encoder sees the first.
            const asefile::Header size = encodedSize(i);
            const uint64_t width = uint64_t(size.width) * scale, height = uint64_t(size.height) * scale;
            if (animationFormat == flatten::AnimationFormat::Gif && (width > flatten::kGifMostSide || height > flatten::kGifMostSide))
                throw UsageError("-o " + asefile::QuotedName(a.path) + ": the frames would be " + std::to_string(width) + "x" +
                                 std::to_string(height) + " pixels; a GIF holds at most " + std::to_string(flatten::kGifMostSide) +
                                 " a side");
            const uint64_t pixels = ScaledFramePixels(r, size, scale);
            encodedPixels += pixels;
            if (animated[i]) continue;
            sheetBytes += pixels * 4;
            animated[i] = 1;
            animatedOfRender[plan.frames[i].render].push_back(i);
        }
    const std::vector<std::vector<std::vector<size_t>>> framesOf = FramesByLayerSet(plan);
    CheckWork(r, sources, plan, framesOf, encodedPixels, compression);
    // The memory one job takes is the most any document and layer set needs, with the
    // scaled copy a frame file is encoded from.
    uint64_t perJob = 0;
    for (size_t s = 0; s < sources.size(); ++s) {
        const asefile::Header& h = sources[s].document.header;
        const uint64_t scaledFrame = plan.frameFiles.empty() || scale == 1 ? 0 : uint64_t(h.width) * h.height * scale * scale * 4;
        for (size_t l = 0; l < plan.layerSets[s].size(); ++l) {
            const std::vector<size_t>& frames = framesOf[s][l];
            if (!frames.empty())
                perJob = std::max(perJob, flatten::BytesPerJob(sources[s].document, frames, plan.layerSets[s][l].drawn) + scaledFrame);
        }
    }
    flatten::JobChoice jobChoice = flatten::ChooseJobs(r.jobs, plan.renders.size(), perJob, sheetBytes,
                                                       flatten::MemoryBudget(r.maxMemory));
    std::vector<flatten::FrameJob> jobs;
    for (const flatten::RenderKey& k : plan.renders)
        jobs.push_back({&sources[k.source].document, k.frame, &plan.layerSets[k.source][k.layerSet].drawn,
                        sources.size() > 1 ? &sources[k.source].path : nullptr});
    // What the frames in flight hold inflated at once; fewer jobs hold less.
    const uint64_t inflateLimit = r.limits.maxDecompressedBytes;
    uint64_t inflated = flatten::InflatedAtOnce(jobs, jobChoice.jobs);
    for (const unsigned asked = jobChoice.jobs; inflated > inflateLimit && jobChoice.jobs > 1;) {
        inflated = flatten::InflatedAtOnce(jobs, --jobChoice.jobs);
        if (r.jobs && inflated <= inflateLimit)
            jobChoice.note = "--jobs " + std::to_string(asked) + " would hold more inflated cels at once than " +
                             "--max-decompressed-bytes allows; running " + flatten::Counted(jobChoice.jobs, "job");
    }
    if (inflated > inflateLimit)
        throw asefile::LimitError(asefile::LimitKind::DecompressedBytes, "the cels the selected frames hold at once inflate to",
                                  inflated, inflateLimit);
    if (!jobChoice.note.empty() && !r.quiet) Say(g_errorName.empty() ? jobChoice.note : g_errorName + ": " + jobChoice.note);

    // Every output is resolved and checked before any work: nothing is written if one cannot be.
    flatten::OutputPlan files;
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
    Detail(r, 1, flatten::Counted(plan.renders.size(), "image") + " to render in " + flatten::Counted(jobChoice.jobs, "job") + ", " +
                     flatten::Counted(files.size(), "file") + " to write");
    if (r.preview) {  // a dry run: nothing is made, not even a folder
        for (size_t i = 0; i < files.size(); ++i) std::printf("%s\n", flatten::OneLine("would write " + Shown(files.Path(i))).c_str());
        return 0;
    }
    files.Prepare(r.inputs);

    const std::string libraryPath = flatten::LocateLibrary(r.library);
    host::Library library;
    try {
        library = host::LoadLibrary(libraryPath);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string(e.what()) + " (choose another with --library)");
    }
    Detail(r, 2, "loaded " + libraryPath);
    library.initialize(host::HostResolver());

    std::vector<flatten::PngColors> colors;
    for (const flatten::Source& s : sources) colors.push_back(flatten::ColorsOf(s.document, r.colorMode, r.dithering, palette));
    // Each image goes into its files' staged copies as soon as it is flattened, and into its
    // places in the sheets; only the renames wait for the end.
    std::vector<std::vector<size_t>> filesOfRender(plan.renders.size());
    for (size_t i = 0; i < plan.frameFiles.size(); ++i) filesOfRender[plan.frames[plan.frameFiles[i].frame].render].push_back(i);
    std::vector<std::vector<std::pair<size_t, size_t>>> placesOfRender(plan.renders.size());
    std::vector<flatten::FrameImage> sheetImages(plan.sheets.size());
    for (size_t s = 0; s < plan.sheets.size(); ++s) {
        for (size_t k = 0; k < plan.sheets[s].frames.size(); ++k)
            placesOfRender[plan.frames[plan.sheets[s].frames[k]].render].push_back({s, k});
        if (layouts[s]) sheetImages[s] = flatten::NewSheet(*layouts[s]);
    }
    // Frames a layout still has to read, by planned frame; each worker writes only its own entries.
    std::vector<flatten::FrameImage> keptImages(layoutReadsPixels ? plan.frames.size() : 0);
    std::vector<char> leftOut(plan.frames.size(), 0);  // by planned frame: empty under --ignore-empty
    std::vector<flatten::FrameImage> animationImages(plan.animations.empty() ? 0 : plan.frames.size());
    flatten::ProgressLine progress(jobs.size(), !r.quiet);
    flatten::RenderOptions render;
    render.jobs = jobChoice.jobs;
    render.pixels = r.pixels;
    render.saturation = r.saturation;
    render.frameReady = [&](size_t i, const flatten::FrameImage& flattened) {
        if (r.verbosity >= 2) {
            const flatten::RenderKey& k = plan.renders[i];
            const std::string& layer = plan.layerSets[k.source][k.layerSet].layer;
            Detail(r, 2, "rendered frame " + std::to_string(k.frame) + " of " + sources[k.source].path +
                             (layer.empty() ? "" : " (layer " + layer + ")"));
        }
        // Each planned frame of this image, cut as planned (the cuts of one frame share its render).
        auto withCut = [&](size_t planned, const auto& use) {
            const flatten::Cut& cut = plan.frames[planned].cut;
            if (!cut.set) return use(flattened);
            if (r.verbosity >= 2)
                Detail(r, 2, "cut frame " + std::to_string(plan.frames[planned].frame) + " to " + std::to_string(cut.x) + "," +
                             std::to_string(cut.y) + "," + std::to_string(cut.width) + "," + std::to_string(cut.height));
            use(flatten::CutFrame(flattened, cut.x, cut.y, cut.width, cut.height));
        };
        for (size_t f : filesOfRender[i])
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
        for (const auto& place : placesOfRender[i]) {
            const size_t s = place.first, k = place.second;  // a lambda may not capture a structured binding (clang 14)
            withCut(plan.sheets[s].frames[k], [&](const flatten::FrameImage& image) {
                if (!keptImages.empty()) keptImages[plan.sheets[s].frames[k]] = image;
                if (layouts[s]) flatten::PlaceInSheet(sheetImages[s], *layouts[s], k, image);
            });
        }
        for (size_t planned : animatedOfRender[i])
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
            layouts[s] = LayOutSheet(sheet, views, layoutOptions, r);
            sheetImages[s] = flatten::ComposeSheet(*layouts[s], views);
        }
        flatten::layout::SheetPlan& layout = *layouts[s];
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
        WarnOnceAboutNames(json.replacedBadUtf8, warned);
        files.Stage(dataTargets[s], std::vector<uint8_t>(json.text.begin(), json.text.end()));
    }
    if (r.writesData)
        for (const flatten::Source& source : sources)
            for (const asefile::Tag& t : source.document.tags)
                if (t.direction > 3)
                    Say(source.path + ": warning: tag " + asefile::QuotedName(t.name) + " has an unknown direction (" +
                        std::to_string(t.direction) + "); the JSON says forward");
    files.Commit();
    if (r.verbosity >= 1) {
        std::vector<char> dropped(files.size(), 0);
        for (size_t f = 0; f < plan.frameFiles.size(); ++f) dropped[frameTargets[f]] = leftOut[plan.frameFiles[f].frame];
        for (size_t i = 0; i < files.size(); ++i)
            if (!dropped[i]) Detail(r, 1, "wrote " + Shown(files.Path(i)));
    }
    if (!r.quiet) {
        const std::string who = g_errorName.empty() ? "" : g_errorName + ": ";
        size_t written = 0;
        for (const flatten::FrameFile& f : plan.frameFiles) written += !leftOut[f.frame];
        if (!plan.frameFiles.empty())
            Say(who + flatten::Counted(written, "frame") + " -> " + Shown(plan.frameFiles.size() == 1 ? plan.frameFiles[0].path : r.output));
        for (const std::string& summary : animationSummaries) Say(who + summary);
        for (const std::string& summary : sheetSummaries) Say(who + summary);
    }
    return 0;
}

// Writes the one line of an error and gives the exit status.
int Fail(int status, const std::string& message) {
    Say(g_errorName.empty() ? message : g_errorName + ": " + message);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Frame-sized buffers freed by one frame are reused by the next: by default glibc maps
    // large blocks afresh and gives freed heap tops back, and its sliding threshold makes the
    // page faults of a run depend on its first allocations, so even on the command line.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    if (argc == 2 && std::string_view(argv[1]) == "--version") {  // before the parser is built
        std::printf("aseflatten %s\n", flatten::ToolVersion());
        return 0;
    }
    flatten::ExportRequest r;
    aseflatten::ParsedText text;
    CLI::App app{"Flattens the frames of .aseprite files into PNG images and sprite sheets through the pixel-kernel library.",
                 "aseflatten"};
    app.footer("Examples:\n"
               "  aseflatten in.aseprite -o out.png                 a one-frame file\n"
               "  aseflatten in.aseprite -o out-{frame}.png -j 0    every frame, in parallel\n"
               "  aseflatten in.aseprite --sheet s.png --data s.json --list-tags\n"
               "  aseflatten -b in.aseprite --split-layers --save-as out/{layer}-{frame}.png\n"
               "  aseflatten in.aseprite --list [--format json]\n"
               "--frame, --frames, --frame-range, --tag and --oneframe exclude each other.\n"
               "Errors are one line on standard error; exit status 1, or 2 for a wrong command line. Outputs are\n"
               "checked before anything is written and renamed into place together at the end; SIGINT, SIGTERM\n"
               "and SIGHUP remove what was staged and exit with 128 + the signal.");
    app.set_version_flag("--version", std::string("aseflatten ") + flatten::ToolVersion(), "Print the version and exit");
    aseflatten::DeclareOptions(app, r, text);
    aseflatten::DeclareLayoutOptions(app, r.layout);
    std::optional<double> timeout;
    app.add_option("--timeout", timeout, "Stop after this many seconds, writing nothing (exit status 1; default: none)")
        ->check(CLI::Validator(
            [](std::string& text) {
                char* end = nullptr;
                const double seconds = std::strtod(text.c_str(), &end);
                return end != text.c_str() && *end == 0 && seconds > 0 && seconds <= 1e9
                           ? std::string()
                           : "'" + text + "' is not a number of seconds above 0 and at most 1e9";
            },
            ""))
        ->type_name("SECONDS");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        aseflatten::FormatHelp(app);  // only here: it is a tenth of the parser's set-up
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        aseflatten::FormatHelp(app);
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ExtrasError& e) {
        std::vector<std::pair<std::string, std::string>> near;  // unknown option, nearest known ones
        for (const std::string& extra : app.remaining())
            if (extra.size() > 1 && extra[0] == '-')
                if (std::string known = aseflatten::OptionSuggestion(app, extra); !known.empty()) near.emplace_back(extra, known);
        std::string hints;
        for (const auto& [extra, known] : near)
            hints += "; " + (near.size() > 1 ? extra + ": " : std::string()) + "did you mean " + known + "?";
        return Fail(kExitUsage, std::string(e.what()) + hints + " (--help lists every option)");
    } catch (const CLI::ParseError& e) {
        return Fail(kExitUsage, std::string(e.what()) + " (--help lists every option)");
    }
    try {
        aseflatten::FinishRequest(r, text);
    } catch (const std::invalid_argument& e) {
        return Fail(kExitUsage, e.what());
    }
    try {
        flatten::ToLayoutOptions(r);  // a bad --scale or contradicting sheet types, before any file is read
    } catch (const std::invalid_argument& e) {
        return Fail(kExitUsage, e.what());
    }
    const bool lists = r.list || r.listLayers || r.listLayerHierarchy || r.listTags || r.listSlices;
    if (r.inputs.empty()) return Fail(kExitUsage, "no input file; usage: aseflatten IN.aseprite -o OUT.png (--help lists every option)");
    if (r.writesData && !r.WritesSheet()) return Fail(kExitUsage, "--data needs --sheet: the JSON describes a sheet");
    const bool outputGiven = app.get_option("--output")->count() > 0, sheetGiven = app.get_option("--sheet")->count() > 0;
    if (r.exportTileset && (!sheetGiven || outputGiven))
        return Fail(kExitUsage, "--export-tileset writes the tiles as a sheet: give --sheet SHEET.png (and --data), not -o");
    if (!r.WritesFrames() && !r.WritesSheet() && !lists && !outputGiven && !sheetGiven)
        return Fail(kExitUsage, "nothing to do: give -o OUT.png, --sheet SHEET.png or --list");
    const flatten::AnimationFormat animation = flatten::AnimationFormatOf(r.output, false);
    const char* outputExtension = animation == flatten::AnimationFormat::Gif    ? ".gif"
                                        : animation == flatten::AnimationFormat::Apng ? ".apng"
                                        : animation == flatten::AnimationFormat::Webp ? ".webp"
                                                                                      : ".png";
    for (const auto& [option, given, path, extension] :
         {std::tuple{"-o", outputGiven, r.output, outputExtension}, std::tuple{"--sheet", sheetGiven, r.sheet, ".png"},
          std::tuple{"--data", r.writesData && !r.DataToStdout(), r.data, ".json"}}) {
        std::string problem = given ? flatten::OutputNameProblem(path, extension) : "";
        if (std::string(option) == "-o" && problem.rfind("only PNG", 0) == 0) problem += " (or .gif, .apng or .webp for one animation)";
        if (!problem.empty()) return Fail(kExitUsage, std::string(option) + " " + (path.empty() ? "''" : path) + ": " + problem);
    }
    // Standard output carries one thing: the lists, or one output.
    const bool listsPrinted = r.list || (lists && !(r.writesData && r.WritesSheet()));
    if (listsPrinted && (r.output == "-" || r.sheet == "-" || r.DataToStdout()))
        return Fail(kExitUsage, "--list: standard output already carries the list; write the outputs to files");
    // A misspelt placeholder is found before any file is read.
    for (const auto& [option, pattern] : {std::pair{"-o", &r.output}, std::pair{"--sheet", &r.sheet}, std::pair{"--data", &r.data},
                                          std::pair{"--filename-format", &r.filenameFormat},
                                          std::pair{"--tagname-format", &r.tagnameFormat}}) {
        try {
            flatten::NamePattern{*pattern};
        } catch (const flatten::PatternError& e) {
            return Fail(kExitUsage, std::string(option) + " " + e.what());
        }
    }
    if (r.watch && (r.output == "-" || r.sheet == "-" || r.DataToStdout()))
        return Fail(kExitUsage, "--watch replaces its outputs on every save: write them to files, not standard output");
    // A pipe is read once: no save of it can ever be seen.
    for (const std::string& input : r.watch ? r.inputs : std::vector<std::string>{}) {
        std::error_code ignored;
        const auto type = std::filesystem::status(input, ignored).type();
        if ((input == "-" || type == std::filesystem::file_type::fifo || type == std::filesystem::file_type::character ||
                        type == std::filesystem::file_type::socket))
            return Fail(kExitUsage, "--watch " + input + ": a pipe or device is read once and never saved again; watch the file itself");
    }
    try {
        flatten::StartStopHandling(timeout, flatten::OneLine("aseflatten: " + (r.inputs.size() == 1 ? r.inputs[0] + ": " : "")));
    } catch (const std::exception& e) {
        return Fail(kExitFailure, e.what());
    }
    const auto runOnce = [](const flatten::ExportRequest& r) -> int {
        try {
            return Run(r);
        } catch (const UsageError& e) {
            return Fail(kExitUsage, e.what());
        } catch (const flatten::PatternError& e) {
            return Fail(kExitUsage, e.what());
        } catch (const flatten::PlanError& e) {
            return Fail(kExitUsage, e.what());
        } catch (const flatten::SelectionUsageError& e) {
            return Fail(kExitUsage, e.what());
        } catch (const asefile::SelectionError& e) {
            return Fail(kExitUsage, e.what());
        } catch (const flatten::OutputRefused& e) {
            return Fail(kExitUsage, e.what());
        } catch (const asefile::LimitError& e) {
            return Fail(kExitFailure, flatten::WithLimitHint(e));
        } catch (const std::bad_alloc&) {
            return Fail(kExitFailure, "out of memory");
        } catch (const std::exception& e) {
            return Fail(kExitFailure, e.what());
        }
    };
    if (!r.watch) return runOnce(r);
    // Watched from before the first export, so that a save during it is not missed. A save
    // that fails to export (a broken or half-written file) leaves the outputs as they were.
    std::optional<flatten::InputWatch> watch;
    try {
        watch.emplace(r.inputs);
    } catch (const std::exception& e) {
        return Fail(kExitFailure, e.what());
    }
    const int first = runOnce(r);
    if (first == kExitUsage) return first;
    const std::string inputs = r.inputs.size() == 1 ? r.inputs[0] : flatten::Counted(r.inputs.size(), "input");
    Say("watching " + inputs + " (Ctrl-C ends)");
    // When each input's outputs are its own (no sheet, names told apart by the file's title,
    // so that no counter runs across inputs), only the changed inputs are exported again;
    // otherwise all of them.
    bool ownOutputs = !r.WritesSheet() && r.inputs.size() > 1;
    if (ownOutputs) {
        const flatten::NamePattern pattern(r.output);
        std::set<std::string> titles;
        for (const std::string& input : r.inputs) titles.insert(std::filesystem::path(input).stem().string());
        ownOutputs = titles.size() == r.inputs.size() &&
                     (pattern.Uses(flatten::NamePattern::Field::Title) || pattern.Uses(flatten::NamePattern::Field::Name));
    }
    for (;;) {
        std::vector<size_t> changed;
        try {
            changed = watch->WaitForChange(std::chrono::milliseconds(300));
        } catch (const std::exception& e) {
            return Fail(kExitFailure, e.what());
        }
        flatten::ExportRequest again = r;
        if (ownOutputs) {
            again.inputs.clear();
            for (size_t i : changed) again.inputs.push_back(r.inputs[i]);
        }
        const auto start = std::chrono::steady_clock::now();
        if (runOnce(again) != 0) continue;
        const long ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char clock[16];
        std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
        const std::string what = again.inputs.size() == 1 ? again.inputs[0] : flatten::Counted(again.inputs.size(), "input");
        Say(std::string(clock) + " re-exported " + what + " (" + std::to_string(ms) + " ms)");
    }
}
