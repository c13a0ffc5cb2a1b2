// aseflatten: flattens the frames of .aseprite files into PNG images and sprite sheets
// through the pixel-kernel library.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "asefile/FramePlan.h"
#include "asefile/ReadAseFile.h"
#include "flatten/EncodeWork.h"
#include "flatten/FlattenFrame.h"
#include "flatten/LibraryLocation.h"
#include "flatten/ListDocument.h"
#include "flatten/Png.h"
#include "flatten/RenderFrames.h"
#include "flatten/Resources.h"
#include "flatten/Sheet.h"
#include "flatten/StagedFiles.h"
#include "host/Host.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct Options {
    std::string input;
    std::string output;
    std::optional<int> frame;
    std::string frameRange;
    std::string tag;
    std::vector<std::string> layers;
    std::vector<std::string> ignoredLayers;
    std::string sheet;
    uint32_t sheetColumns = 0;
    std::string data;
    bool list = false;
    unsigned jobs = 0;
    std::string pngCompression = "default";
    uint64_t maxMemory = flatten::DefaultMemoryBudget();
    bool quiet = false;
    std::string library;
    asefile::Limits limits;
};

// A problem with what was asked for, reported with the usage exit status.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::vector<size_t> SelectFrames(const Options& o, const asefile::Document& d) {
    const size_t count = d.frames.size();
    const std::string available = "the file has " + std::to_string(count) + (count == 1 ? " frame" : " frames") +
                                  " (0-" + std::to_string(count - 1) + ")";
    size_t first = 0, last = count - 1;
    if (o.frame) {
        if (*o.frame < 0 || size_t(*o.frame) >= count)
            throw UsageError("--frame " + std::to_string(*o.frame) + ": " + available);
        first = last = size_t(*o.frame);
    } else if (!o.frameRange.empty()) {
        unsigned long a = 0, b = 0;
        char dash = 0, extra = 0;
        if (std::sscanf(o.frameRange.c_str(), "%lu%c%lu%c", &a, &dash, &b, &extra) != 3 || dash != '-')
            throw UsageError("--frames '" + o.frameRange + "': expected FIRST-LAST, e.g. 0-3");
        if (a > b || b >= count) throw UsageError("--frames " + o.frameRange + ": " + available);
        first = a;
        last = b;
    } else if (!o.tag.empty()) {
        auto it = std::find_if(d.tags.begin(), d.tags.end(), [&](const asefile::Tag& t) { return t.name == o.tag; });
        if (it == d.tags.end()) throw UsageError("--tag '" + o.tag + "': no tag has this name");
        first = it->from;
        last = it->to;
    }
    std::vector<size_t> frames;
    for (size_t f = first; f <= last; ++f) frames.push_back(f);
    return frames;
}

// Only PNG is written; another extension means the user expects a format that is not made.
bool NamesPng(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".png";
}

std::string FrameFileName(const std::string& pattern, size_t frame) {
    std::string name = pattern;
    const std::string key = "{frame}";
    for (size_t at = name.find(key); at != std::string::npos; at = name.find(key, at))
        name.replace(at, key.size(), std::to_string(frame));
    return name;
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

int Run(const Options& o) {
    std::error_code ignored;
    if (std::filesystem::is_directory(o.input, ignored)) throw std::runtime_error("is a directory, not an .aseprite file");
    const bool listOnly = o.output.empty() && o.sheet.empty();
    asefile::Document d =
        asefile::ReadAseFile(std::make_shared<const std::vector<uint8_t>>(asefile::ReadFileBytes(o.input, o.limits)),
                             o.limits, listOnly ? asefile::OverLimit::Note : asefile::OverLimit::Refuse);
    if (o.list) std::fputs(flatten::ListDocument(d, o.input).c_str(), stdout);
    if (listOnly) return 0;

    std::vector<size_t> frames = SelectFrames(o, d);
    std::vector<bool> drawn = asefile::SelectLayers(d, {o.layers, o.ignoredLayers});
    if (!o.output.empty() && frames.size() > 1 && o.output.find("{frame}") == std::string::npos)
        throw UsageError("-o " + o.output + ": " + std::to_string(frames.size()) +
                         " frames selected; put {frame} in the name, or choose one with --frame");
    const flatten::PngCompression compression = *flatten::ParsePngCompression(o.pngCompression);
    const uint64_t canvasPixels = uint64_t(d.header.width) * d.header.height;
    const uint64_t sheetPixels = o.sheet.empty() ? 0 : uint64_t(frames.size()) * canvasPixels;
    const uint64_t encoded = (o.output.empty() ? 0 : frames.size() * canvasPixels) + sheetPixels;
    if (flatten::FlattenWork(d, frames, drawn, encoded, compression, o.limits.maxWorkPixels) > o.limits.maxWorkPixels)
        throw asefile::LimitError("flattening needs more than " + std::to_string(o.limits.maxWorkPixels) +
                                  " units of work, about " + flatten::WorkSeconds(o.limits.maxWorkPixels) +
                                  " of one core (raise it with --max-work)");
    if (!o.sheet.empty() && sheetPixels > o.limits.maxCanvasPixels)
        throw asefile::LimitError("a sheet of " + std::to_string(frames.size()) + " frames has " + std::to_string(sheetPixels) +
                                  " pixels, above the limit of " + std::to_string(o.limits.maxCanvasPixels) +
                                  " (raise it with --max-canvas-pixels)");
    const flatten::JobChoice jobs =
        flatten::ChooseJobs(o.jobs, frames.size(), flatten::BytesPerJob(d, frames, drawn), sheetPixels * 4, o.maxMemory);
    if (!jobs.note.empty() && !o.quiet) std::fprintf(stderr, "aseflatten: %s: %s\n", o.input.c_str(), jobs.note.c_str());

    const std::string libraryPath = flatten::LocateLibrary(o.library);
    host::Library library;
    try {
        library = host::LoadLibrary(libraryPath);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string(e.what()) + " (choose another with --library)");
    }
    library.initialize(host::HostResolver());

    // Each frame's PNG goes into its staged file as soon as it is flattened, and each frame
    // into the sheet; only the renames wait for the end.
    flatten::StagedFiles files;
    flatten::SheetLayout layout;
    flatten::FrameImage sheet;
    if (!o.sheet.empty()) {
        layout = flatten::LayOutSheet(frames.size(), o.sheetColumns, d.header.width, d.header.height);
        sheet = flatten::NewSheet(layout);
    }
    Progress progress(frames.size(), !o.quiet);
    flatten::RenderOptions render;
    render.jobs = jobs.jobs;
    render.frameReady = [&](size_t index, const flatten::FrameImage& image) {
        if (!o.output.empty())
            files.Stage(FrameFileName(o.output, frames[index]), [&](const flatten::ByteSink& sink) {
                flatten::WritePng(image.width, image.height, image.pixels.data(), compression, sink);
            });
        if (!o.sheet.empty()) flatten::PlaceInSheet(sheet, layout, index, image);
    };
    render.frameDone = [&] { progress.Step(); };
    flatten::RenderFrames(library, d, frames, drawn, render);
    progress.Finish();
    if (!o.sheet.empty()) {
        files.Stage(o.sheet, [&](const flatten::ByteSink& sink) {
            flatten::WritePng(sheet.width, sheet.height, sheet.pixels.data(), compression, sink);
        });
        sheet = {};
        if (!o.data.empty()) {
            std::string json = flatten::SheetJson(d, frames, layout, std::filesystem::path(o.input).filename().string(),
                                                  std::filesystem::path(o.sheet).filename().string());
            files.Stage(o.data, std::vector<uint8_t>(json.begin(), json.end()));
        }
    }
    files.Commit();
    if (!o.quiet) {
        std::string what = std::to_string(frames.size()) + (frames.size() == 1 ? " frame" : " frames");
        if (!o.output.empty())
            std::fprintf(stderr, "aseflatten: %s: %s -> %s\n", o.input.c_str(), what.c_str(),
                         (frames.size() == 1 ? FrameFileName(o.output, frames[0]) : o.output).c_str());
        if (!o.sheet.empty()) std::fprintf(stderr, "aseflatten: %s: sheet of %s -> %s\n", o.input.c_str(), what.c_str(), o.sheet.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    CLI::App app{"Flattens the frames of an .aseprite file into PNG images through the pixel-kernel library.",
                 "aseflatten"};
    app.footer("Examples:\n"
               "  aseflatten in.aseprite -o out.png                 a one-frame file\n"
               "  aseflatten in.aseprite -o out-{frame}.png -j 0    every frame, in parallel\n"
               "  aseflatten in.aseprite --sheet s.png --data s.json\n"
               "  aseflatten in.aseprite --list\n"
               "Errors are one line on standard error; exit status 1, or 2 for a wrong command line.");
    app.add_option("input", o.input, "The .aseprite or .ase file")->required();
    app.add_option("-o,--output", o.output, "PNG to write; with several frames put {frame} in the name (frame number)");
    auto* frameOption = app.add_option("--frame", o.frame, "Only this frame (numbered from 0)");
    auto* rangeOption = app.add_option("--frames", o.frameRange, "Only frames FIRST-LAST (from 0, inclusive)");
    auto* tagOption = app.add_option("--tag", o.tag, "Only the frames of this tag");
    frameOption->excludes(rangeOption)->excludes(tagOption);
    rangeOption->excludes(tagOption);
    app.add_option("--layer", o.layers, "Draw only this layer or group (repeatable); shown even when hidden");
    app.add_option("--ignore-layer", o.ignoredLayers, "Leave out this layer or group (repeatable)");
    auto* sheetOption = app.add_option("--sheet", o.sheet, "Write the frames as one sprite sheet PNG");
    app.add_option("--sheet-columns", o.sheetColumns, "Frames per sheet row (default: all in one row)")->needs(sheetOption);
    app.add_option("--data", o.data, "Write the sheet's JSON: frame rectangles, durations, tags, layers")->needs(sheetOption);
    app.add_flag("--list", o.list, "Print layers (mode, opacity), frames and tags");
    app.add_option("-j,--jobs", o.jobs,
                   "Frames rendered in parallel; 0 (the default): one per core this process may use, as far as "
                   "--max-memory allows");
    app.add_option("--png-compression", o.pngCompression,
                   "fast (cheap filter, low zlib level), default (the editor's bytes) or best (highest zlib level)")
        ->check(CLI::IsMember({"fast", "default", "best"}))
        ->capture_default_str();
    app.add_flag("-q,--quiet", o.quiet, "No progress or summary on standard error");
    app.add_option("--library", o.library, "The library's shared object (default: beside aseflatten, then the build tree)");
    app.add_option("--max-file-bytes", o.limits.maxFileBytes, "Largest input file")->capture_default_str();
    app.add_option("--max-canvas-pixels", o.limits.maxCanvasPixels, "Largest canvas (width x height)")->capture_default_str();
    app.add_option("--max-cel-pixels", o.limits.maxCelPixels, "Largest cel or tileset image")->capture_default_str();
    app.add_option("--max-decompressed-bytes", o.limits.maxDecompressedBytes, "Total zlib output per file")->capture_default_str();
    app.add_option("--max-group-depth", o.limits.maxGroupDepth, "Deepest nesting of groups")->capture_default_str();
    app.add_option("--max-work", o.limits.maxWorkPixels, flatten::kMaxWorkHelp)->capture_default_str();
    app.add_option("--max-memory", o.maxMemory,
                   "Bytes the frames in flight and the sheet may take; more jobs than fit are not run (default: a "
                   "quarter of the memory available)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (o.input.empty() && dynamic_cast<const CLI::RequiredError*>(&e)) {
            std::fprintf(stderr, "aseflatten: no input file\nusage: aseflatten IN.aseprite -o OUT.png   (--help lists every option)\n");
            return kExitUsage;
        }
        int status = app.exit(e);
        return status == 0 ? 0 : kExitUsage;
    }
    if (o.output.empty() && o.sheet.empty() && !o.list) {
        std::fprintf(stderr, "aseflatten: nothing to do: give -o OUT.png, --sheet SHEET.png or --list\n");
        return kExitUsage;
    }
    for (const auto& [option, path] : {std::pair{"-o", o.output}, std::pair{"--sheet", o.sheet}})
        if (!path.empty() && !NamesPng(path)) {
            std::fprintf(stderr, "aseflatten: %s %s: only PNG is written; give a name ending in .png\n", option, path.c_str());
            return kExitUsage;
        }
    try {
        return Run(o);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "aseflatten: %s: %s\n", o.input.c_str(), e.what());
        return kExitUsage;
    } catch (const asefile::SelectionError& e) {
        std::fprintf(stderr, "aseflatten: %s: %s\n", o.input.c_str(), e.what());
        return kExitUsage;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "aseflatten: %s: out of memory\n", o.input.c_str());
        return kExitFailure;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "aseflatten: %s: %s\n", o.input.c_str(), e.what());
        return kExitFailure;
    }
}
