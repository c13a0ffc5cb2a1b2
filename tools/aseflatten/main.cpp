// aseflatten: flattens the frames of .aseprite files into PNG images and sprite sheets
// through the pixel-kernel library.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>

#include "CliOptions.h"
#include "asefile/FramePlan.h"
#include "asefile/ReadAseFile.h"
#include "flatten/DocumentJson.h"
#include "flatten/ExportPlan.h"
#include "flatten/FrameSelection.h"
#include "flatten/LibraryLocation.h"
#include "flatten/ListDocument.h"
#include "flatten/NameLists.h"
#include "flatten/PngColorMode.h"
#include "flatten/RenderFrames.h"
#include "flatten/Sheet.h"
#include "flatten/SheetJson.h"
#include "flatten/StagedFiles.h"
#include "flatten/Version.h"
#include "host/Host.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// A problem with what was asked for, reported with the usage exit status.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Only PNG is written; another extension means the user expects a format that is not made.
bool NamesPng(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".png";
}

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

std::string Plural(size_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

void WarnOnceAboutNames(bool replaced, bool& warned) {
    if (!replaced || warned) return;
    warned = true;
    std::fprintf(stderr, "aseflatten: warning: names that are not valid UTF-8 are written with U+FFFD in the JSON\n");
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

uint64_t CheckWork(const flatten::ExportRequest& r, const std::vector<flatten::Source>& sources, const flatten::ExportPlan& plan) {
    uint64_t total = 0;
    const uint64_t limit = r.limits.maxWorkPixels;
    for (size_t s = 0; s < sources.size(); ++s)
        for (size_t l = 0; l < plan.layerSets[s].size(); ++l) {
            std::vector<size_t> frames;
            for (const flatten::RenderKey& k : plan.renders)
                if (k.source == s && k.layerSet == l) frames.push_back(k.frame);
            total += asefile::EstimateWork(sources[s].document, frames, plan.layerSets[s][l].drawn, limit - std::min(total, limit));
            if (total > limit)
                throw asefile::LimitError("flattening needs more than " + std::to_string(limit) +
                                          " pixel operations (raise it with --max-work)");
        }
    return total;
}

int Run(const flatten::ExportRequest& r) {
    std::vector<flatten::Source> sources;
    for (const std::string& input : r.inputs) {
        g_errorName = input;
        std::error_code ignored;
        if (std::filesystem::is_directory(input, ignored)) throw std::runtime_error("is a directory, not an .aseprite file");
        std::vector<uint8_t> bytes = asefile::ReadFileBytes(input, r.limits);
        sources.push_back({input, asefile::ReadAseFile(bytes, r.limits)});
    }
    g_errorName = sources.size() == 1 ? sources[0].path : "";
    bool warned = false;
    PrintLists(r, sources, warned);
    if (!r.WritesFrames() && !r.WritesSheet()) return 0;

    const flatten::ExportPlan plan = flatten::PlanExport(r, sources);
    CheckWork(r, sources, plan);
    std::vector<flatten::SheetLayout> layouts;
    for (const flatten::PlannedSheet& sheet : plan.sheets) {
        std::vector<flatten::FrameSize> sizes;
        for (size_t i : sheet.frames) {
            const asefile::Header& h = sources[plan.frames[i].source].document.header;
            sizes.push_back({h.width, h.height});
        }
        layouts.push_back(flatten::LayOutSheet(sizes, flatten::ChooseGrid(r, sizes.size())));
        const uint64_t pixels = uint64_t(layouts.back().width) * layouts.back().height;
        if (pixels > r.limits.maxCanvasPixels)
            throw asefile::LimitError("a sheet of " + Plural(sheet.frames.size(), "frame", "frames") + " has " +
                                      std::to_string(pixels) + " pixels, above the limit of " +
                                      std::to_string(r.limits.maxCanvasPixels) + " (raise it with --max-canvas-pixels)");
    }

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
        jobs.push_back({&sources[k.source].document, k.frame, &plan.layerSets[k.source][k.layerSet].drawn});
    Progress progress(jobs.size(), !r.quiet);
    flatten::RenderOptions render;
    render.jobs = r.jobs;
    render.keepImages = !plan.sheets.empty();
    render.encodePng = !plan.frameFiles.empty();
    render.encoder = [&](size_t i, const flatten::FrameImage& image) {
        return flatten::EncodeImage(image, colors[plan.renders[i].source]).bytes;
    };
    render.frameDone = [&] { progress.Step(); };
    flatten::RenderedFrames rendered = flatten::RenderFrames(library, jobs, render);
    progress.Finish();

    flatten::StagedFiles files;
    for (const flatten::FrameFile& f : plan.frameFiles) files.Stage(f.path, rendered.pngs[plan.frames[f.frame].render]);
    std::string standardOutput;
    for (size_t s = 0; s < plan.sheets.size(); ++s) {
        const flatten::PlannedSheet& sheet = plan.sheets[s];
        std::vector<const flatten::FrameImage*> images;
        std::vector<flatten::PngColors> sheetColors;
        for (size_t i : sheet.frames) {
            images.push_back(&rendered.images[plan.frames[i].render]);
            sheetColors.push_back(colors[plan.frames[i].source]);
        }
        flatten::EncodedImage png = flatten::EncodeImage(flatten::ComposeSheet(layouts[s], images), flatten::CommonColors(sheetColors));
        files.Stage(sheet.path, png.bytes);
        if (!r.writesData) continue;
        flatten::SheetJsonInput in;
        in.request = &r;
        in.sources = &sources;
        in.plan = &plan;
        in.sheet = &sheet;
        in.layout = &layouts[s];
        in.image = flatten::RelativePath(sheet.path, sheet.dataToStdout ? "./-" : sheet.data);
        in.pixelFormat = png.kind == flatten::PngColors::Kind::Palette ? "I8" : "RGBA8888";
        flatten::SheetJsonText json = flatten::SheetJson(in);
        WarnOnceAboutNames(json.replacedBadUtf8, warned);
        for (const std::string& warning : json.warnings) std::fprintf(stderr, "aseflatten: warning: %s\n", warning.c_str());
        if (sheet.dataToStdout) standardOutput = json.text;
        else files.Stage(sheet.data, std::vector<uint8_t>(json.text.begin(), json.text.end()));
    }
    files.Commit();
    if (!standardOutput.empty()) std::fputs(standardOutput.c_str(), stdout);
    if (!r.quiet) {
        const std::string who = g_errorName.empty() ? "" : g_errorName + ": ";
        const std::string what = Plural(plan.frames.size(), "frame", "frames");
        if (!plan.frameFiles.empty())
            std::fprintf(stderr, "aseflatten: %s%s -> %s\n", who.c_str(), what.c_str(),
                         (plan.frameFiles.size() == 1 ? plan.frameFiles[0].path : r.output).c_str());
        for (const flatten::PlannedSheet& sheet : plan.sheets)
            std::fprintf(stderr, "aseflatten: %ssheet of %s -> %s\n", who.c_str(),
                         Plural(sheet.frames.size(), "frame", "frames").c_str(), sheet.path.c_str());
    }
    return 0;
}

int Fail(int status, const std::string& message) {
    if (g_errorName.empty()) std::fprintf(stderr, "aseflatten: %s\n", message.c_str());
    else std::fprintf(stderr, "aseflatten: %s: %s\n", g_errorName.c_str(), message.c_str());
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
               "Errors are one line on standard error; exit status 1, or 2 for a wrong command line.");
    app.set_version_flag("--version", std::string("aseflatten ") + flatten::ToolVersion(), "Print the version and exit");
    aseflatten::DeclareOptions(app, r, text);
    aseflatten::DeclareLayoutOptions(app, r.layout);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int status = app.exit(e);
        return status == 0 ? 0 : kExitUsage;
    }
    try {
        aseflatten::FinishRequest(r, text);
    } catch (const std::invalid_argument& e) {
        return Fail(kExitUsage, e.what());
    }
    const std::string refused = flatten::RefusedLayoutOption(r.layout);
    if (!refused.empty()) return Fail(kExitUsage, refused);
    const bool lists = r.list || r.listLayers || r.listLayerHierarchy || r.listTags || r.listSlices;
    if (r.inputs.empty()) {
        std::fprintf(stderr, "aseflatten: no input file\nusage: aseflatten IN.aseprite -o OUT.png   (--help lists every option)\n");
        return kExitUsage;
    }
    if (r.writesData && !r.WritesSheet()) return Fail(kExitUsage, "--data needs --sheet: the JSON describes a sheet");
    if (!r.WritesFrames() && !r.WritesSheet() && !lists)
        return Fail(kExitUsage, "nothing to do: give -o OUT.png, --sheet SHEET.png or --list");
    for (const auto& [option, path] : {std::pair{"-o", r.output}, std::pair{"--sheet", r.sheet}})
        if (!path.empty() && !NamesPng(path))
            return Fail(kExitUsage, std::string(option) + " " + path + ": only PNG is written; give a name ending in .png");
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
    if (r.jobs == 0) r.jobs = std::max(1u, std::thread::hardware_concurrency());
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
    } catch (const std::exception& e) {
        return Fail(kExitFailure, e.what());
    }
}
