// aseflatten: flattens the frames of .aseprite files into PNG images and sprite sheets
// through the pixel-kernel library.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

#include "CliOptions.h"
#include "asefile/FramePlan.h"
#include "asefile/QuotedName.h"
#include "asefile/ReadAseFile.h"
#include "flatten/DocumentJson.h"
#include "flatten/EncodeWork.h"
#include "flatten/ExportPlan.h"
#include "flatten/FrameOutput.h"
#include "flatten/FrameSelection.h"
#include "flatten/LibraryLocation.h"
#include "flatten/LimitHint.h"
#include "flatten/ListDocument.h"
#include "flatten/Messages.h"
#include "flatten/NameLists.h"
#include "flatten/OutputNames.h"
#include "flatten/OutputPlan.h"
#include "flatten/PngColorMode.h"
#include "flatten/RenderFrames.h"
#include "flatten/Resources.h"
#include "flatten/Sheet.h"
#include "flatten/SheetJson.h"
#include "flatten/SheetLayoutOptions.h"
#include "flatten/StopHandling.h"
#include "flatten/Version.h"
#include "host/Embedding.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// A problem with what was asked for, reported with the usage exit status.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One line on standard error, rewritten as frames finish; only on a terminal, and only
// once the job has run for half a second.
class Progress {
public:
    Progress(size_t total, bool enabled) : total_(total), enabled_(enabled && total > 1 && isatty(STDERR_FILENO)) {}
    void Step() {
        if (!enabled_) return;
        std::lock_guard<std::mutex> lock(mutex_);
        ++done_;
        if (std::chrono::steady_clock::now() - start_ < std::chrono::milliseconds(500)) return;
        shown_ = true;
        std::fprintf(stderr, "\raseflatten: %zu/%zu frames", done_, total_);
        std::fflush(stderr);
    }
    void Finish() {
        if (enabled_ && shown_) std::fprintf(stderr, "\r\033[K");
        enabled_ = false;
    }
    ~Progress() { Finish(); }

private:
    size_t total_;
    size_t done_ = 0;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::mutex mutex_;
};

// The file an error is about: the one being read, or the only input.
std::string g_errorName;

// One line on standard error: "aseflatten: " and the text, control characters escaped.
void Say(const std::string& what) { std::fprintf(stderr, "%s\n", flatten::OneLine("aseflatten: " + what).c_str()); }

std::string Shown(const std::string& path) { return path == "-" ? "standard output" : path; }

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
        if (r.listLayerHierarchy) std::fputs(flatten::LayerHierarchyList(s.document).c_str(), stdout);
        else if (r.listLayers) std::fputs(flatten::LayerNameList(s.document).c_str(), stdout);
        if (r.listTags) std::fputs(flatten::TagNameList(s.document).c_str(), stdout);
        if (r.listSlices) std::fputs(flatten::SliceNameList(s.document).c_str(), stdout);
    }
}

// Flattening every rendered image, every group merge and encoding every output image.
uint64_t CheckWork(const flatten::ExportRequest& r, const std::vector<flatten::Source>& sources, const flatten::ExportPlan& plan,
                   uint64_t encodedPixels, flatten::PngCompression compression) {
    uint64_t total = flatten::PngWork(encodedPixels, compression);
    const uint64_t limit = r.limits.maxWorkPixels;
    for (size_t s = 0; s < sources.size(); ++s)
        for (size_t l = 0; l < plan.layerSets[s].size(); ++l) {
            std::vector<size_t> frames;
            for (const flatten::RenderKey& k : plan.renders)
                if (k.source == s && k.layerSet == l) frames.push_back(k.frame);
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
    }
    g_errorName = sources.size() == 1 ? sources[0].path : "";
    bool warned = false;
    PrintLists(r, sources, warned);
    if (!r.WritesFrames() && !r.WritesSheet()) return 0;

    const flatten::ExportPlan plan = flatten::PlanExport(r, sources);
    if (r.output == "-" && plan.frameFiles.size() > 1)
        throw UsageError("-o -: " + flatten::Counted(plan.frameFiles.size(), "image") +
                         " to write; standard output takes one (choose a frame with --frame)");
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
    for (const flatten::FrameFile& f : plan.frameFiles)
        encodedPixels += ScaledFramePixels(r, sources[plan.frames[f.frame].source].document.header, scale);
    CheckWork(r, sources, plan, encodedPixels, compression);
    // The memory one job takes is the most any document and layer set needs.
    uint64_t perJob = 0;
    for (size_t s = 0; s < sources.size(); ++s)
        for (size_t l = 0; l < plan.layerSets[s].size(); ++l) {
            std::vector<size_t> frames;
            for (const flatten::RenderKey& k : plan.renders)
                if (k.source == s && k.layerSet == l) frames.push_back(k.frame);
            if (!frames.empty())
                perJob = std::max(perJob, flatten::BytesPerJob(sources[s].document, frames, plan.layerSets[s][l].drawn));
        }
    const flatten::JobChoice jobChoice = flatten::ChooseJobs(r.jobs, plan.renders.size(), perJob, sheetBytes,
                                                             r.maxMemory ? r.maxMemory : flatten::DefaultMemoryBudget());
    if (!jobChoice.note.empty() && !r.quiet) Say(g_errorName.empty() ? jobChoice.note : g_errorName + ": " + jobChoice.note);

    // Every output is resolved and checked before any work: nothing is written if one cannot be.
    flatten::OutputPlan files;
    std::vector<size_t> frameTargets, sheetTargets, dataTargets;
    for (const flatten::FrameFile& f : plan.frameFiles)
        frameTargets.push_back(files.Add("-o", f.path, plan.frameFiles.size() > 1 ? "frame " + std::to_string(plan.frames[f.frame].frame) : ""));
    for (const flatten::PlannedSheet& sheet : plan.sheets) {
        sheetTargets.push_back(files.Add("--sheet", sheet.path));
        if (r.writesData) dataTargets.push_back(files.Add("--data", sheet.dataToStdout ? "-" : sheet.data));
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
    for (const flatten::Source& s : sources) colors.push_back(flatten::ColorsOf(s.document, r.colorMode));
    std::vector<flatten::FrameJob> jobs;
    for (const flatten::RenderKey& k : plan.renders)
        jobs.push_back({&sources[k.source].document, k.frame, &plan.layerSets[k.source][k.layerSet].drawn,
                        sources.size() > 1 ? &sources[k.source].path : nullptr});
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
    // Frames a layout still has to read, by render; each worker writes only its own entries.
    std::vector<flatten::FrameImage> keptImages(layoutReadsPixels ? plan.renders.size() : 0);
    std::vector<char> leftOut(plan.renders.size(), 0);
    Progress progress(jobs.size(), !r.quiet);
    flatten::RenderOptions render;
    render.jobs = jobChoice.jobs;
    render.frameReady = [&](size_t i, const flatten::FrameImage& image) {
        leftOut[i] = r.layout.ignoreEmpty && flatten::IsClear(image);
        for (size_t f : filesOfRender[i]) {
            if (leftOut[i]) {
                files.Drop(frameTargets[f]);
                continue;
            }
            files.Stage(frameTargets[f], [&](const flatten::ByteSink& sink) {
                if (scale == 1) flatten::WriteImage(image, colors[plan.renders[i].source], compression, sink);
                else flatten::WriteImage(flatten::ScaledFrame(image, scale), colors[plan.renders[i].source], compression, sink);
            });
        }
        if (!keptImages.empty() && !placesOfRender[i].empty()) keptImages[i] = image;
        for (const auto& [s, k] : placesOfRender[i])
            if (layouts[s]) flatten::PlaceInSheet(sheetImages[s], *layouts[s], k, image);
    };
    render.frameDone = [&] { progress.Step(); };
    flatten::RenderFrames(library, jobs, render);
    progress.Finish();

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
            kind = flatten::WriteImage(sheetImages[s], flatten::CommonColors(sheetColors), compression, sink);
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
        in.image = flatten::RelativePath(sheet.path, sheet.dataToStdout ? "./-" : sheet.data);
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
    if (!r.quiet) {
        const std::string who = g_errorName.empty() ? "" : g_errorName + ": ";
        size_t written = 0;
        for (const flatten::FrameFile& f : plan.frameFiles) written += !leftOut[plan.frames[f.frame].render];
        if (!plan.frameFiles.empty())
            Say(who + flatten::Counted(written, "frame") + " -> " + Shown(plan.frameFiles.size() == 1 ? plan.frameFiles[0].path : r.output));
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
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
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
    if (!r.WritesFrames() && !r.WritesSheet() && !lists && !outputGiven && !sheetGiven)
        return Fail(kExitUsage, "nothing to do: give -o OUT.png, --sheet SHEET.png or --list");
    for (const auto& [option, given, path, extension] :
         {std::tuple{"-o", outputGiven, r.output, ".png"}, std::tuple{"--sheet", sheetGiven, r.sheet, ".png"},
          std::tuple{"--data", r.writesData && !r.DataToStdout(), r.data, ".json"}}) {
        const std::string problem = given ? flatten::OutputNameProblem(path, extension) : "";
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
    flatten::StartStopHandling(timeout, flatten::OneLine("aseflatten: " + (r.inputs.size() == 1 ? r.inputs[0] + ": " : "")));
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
}
