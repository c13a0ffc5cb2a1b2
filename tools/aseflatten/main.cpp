// aseflatten: flattens the frames of .aseprite files into PNG images and sprite sheets
// through the pixel-kernel library.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

#include "asefile/FramePlan.h"
#include "asefile/QuotedName.h"
#include "asefile/ReadAseFile.h"
#include "flatten/FlattenFrame.h"
#include "flatten/LibraryLocation.h"
#include "flatten/ListDocument.h"
#include "flatten/Messages.h"
#include "flatten/OutputNames.h"
#include "flatten/OutputPlan.h"
#include "flatten/Png.h"
#include "flatten/RenderFrames.h"
#include "flatten/Sheet.h"
#include "flatten/StopHandling.h"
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
    unsigned jobs = 1;
    bool quiet = false;
    std::string library;
    std::optional<double> timeout;
    asefile::Limits limits;
};

// A problem with what was asked for, reported with the usage exit status.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::vector<size_t> SelectFrames(const Options& o, const asefile::Document& d) {
    const size_t count = d.frames.size();
    const std::string available = "the file has " + flatten::Counted(count, "frame") + " (0-" + std::to_string(count - 1) + ")";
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
        if (a > b) throw UsageError("--frames " + o.frameRange + ": the range is reversed; give the lower frame first");
        if (b >= count) throw UsageError("--frames " + o.frameRange + ": " + available);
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

// One line on standard error: "aseflatten: " and the text, control characters escaped.
void Say(const std::string& what) { std::fprintf(stderr, "%s\n", flatten::OneLine("aseflatten: " + what).c_str()); }

// Writes the one line of an error and gives the exit status.
int Refuse(const std::string& what, int status = kExitUsage) {
    Say(what);
    return status;
}

std::string Shown(const std::string& path) { return path == "-" ? "standard output" : path; }

int Run(const Options& o) {
    std::error_code ignored;
    if (std::filesystem::is_directory(o.input, ignored)) throw std::runtime_error("is a directory, not an .aseprite file");
    std::vector<uint8_t> bytes = asefile::ReadFileBytes(o.input, o.limits);
    asefile::Document d = asefile::ReadAseFile(bytes, o.limits);
    bytes = {};
    if (o.list) std::fputs(flatten::ListDocument(d, o.input).c_str(), stdout);
    if (o.output.empty() && o.sheet.empty()) return 0;

    std::vector<size_t> frames = SelectFrames(o, d);
    std::vector<bool> drawn = asefile::SelectLayers(d, {o.layers, o.ignoredLayers});
    if (!o.output.empty() && frames.size() > 1 && o.output.find("{frame}") == std::string::npos)
        throw UsageError("-o " + o.output + ": " + std::to_string(frames.size()) +
                         " frames selected; put {frame} in the name, or choose one with --frame");
    // Every output is resolved and checked before any work: nothing is written if one cannot be.
    flatten::OutputPlan files;
    if (!o.output.empty())
        for (size_t frame : frames)
            files.Add("-o", FrameFileName(o.output, frame), frames.size() > 1 ? "frame " + std::to_string(frame) : "");
    const size_t sheetTarget = o.sheet.empty() ? 0 : files.Add("--sheet", o.sheet);
    const size_t dataTarget = o.data.empty() ? 0 : files.Add("--data", o.data);
    uint64_t work = asefile::EstimateWork(d, frames, drawn, o.limits.maxWorkPixels);
    if (work > o.limits.maxWorkPixels)
        throw asefile::LimitError("flattening needs more than " + std::to_string(o.limits.maxWorkPixels) +
                                  " pixel operations (raise it with --max-work)");
    const uint64_t sheetPixels = uint64_t(frames.size()) * d.header.width * d.header.height;
    if (!o.sheet.empty() && sheetPixels > o.limits.maxCanvasPixels)
        throw asefile::LimitError("a sheet of " + flatten::Counted(frames.size(), "frame") + " has " + std::to_string(sheetPixels) +
                                  " pixels, above the limit of " + std::to_string(o.limits.maxCanvasPixels) +
                                  " (raise it with --max-canvas-pixels)");
    files.Prepare(o.input);

    const std::string libraryPath = flatten::LocateLibrary(o.library);
    host::Library library;
    try {
        library = host::LoadLibrary(libraryPath);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string(e.what()) + " (choose another with --library)");
    }
    library.initialize(host::HostResolver());

    Progress progress(frames.size(), !o.quiet);
    flatten::RenderOptions render;
    render.jobs = o.jobs;
    render.keepImages = !o.sheet.empty();
    render.encodePng = !o.output.empty();
    render.frameDone = [&] { progress.Step(); };
    flatten::RenderedFrames rendered = flatten::RenderFrames(library, d, frames, drawn, render);
    progress.Finish();
    for (size_t i = 0; i < rendered.pngs.size(); ++i) files.Stage(i, rendered.pngs[i]);
    if (!o.sheet.empty()) {
        flatten::SheetLayout layout = flatten::LayOutSheet(frames.size(), o.sheetColumns, d.header.width, d.header.height);
        flatten::FrameImage sheet = flatten::ComposeSheet(layout, rendered.images);
        files.Stage(sheetTarget, flatten::EncodePng(sheet.width, sheet.height, sheet.pixels));
        if (!o.data.empty()) {
            std::string json = flatten::SheetJson(d, frames, layout, std::filesystem::path(o.input).filename().string(),
                                                  std::filesystem::path(o.sheet).filename().string());
            files.Stage(dataTarget, std::vector<uint8_t>(json.begin(), json.end()));
            for (const asefile::Tag& t : d.tags)
                if (t.direction > 3)
                    Say(o.input + ": warning: tag " + asefile::QuotedName(t.name) + " has an unknown direction (" +
                        std::to_string(t.direction) + "); the JSON says forward");
        }
    }
    files.Commit();
    if (!o.quiet) {
        std::string what = flatten::Counted(frames.size(), "frame");
        if (!o.output.empty())
            Say(o.input + ": " + what + " -> " + Shown(frames.size() == 1 ? FrameFileName(o.output, frames[0]) : o.output));
        if (!o.sheet.empty()) Say(o.input + ": sheet of " + what + " -> " + Shown(o.sheet));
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
    auto* outputOption = app.add_option("-o,--output", o.output,
                                        "PNG to write ('-': standard output); with several frames put {frame} in the name "
                                        "(frame number)");
    auto* frameOption = app.add_option("--frame", o.frame, "Only this frame (numbered from 0)");
    auto* rangeOption = app.add_option("--frames", o.frameRange, "Only frames FIRST-LAST (from 0, inclusive)");
    auto* tagOption = app.add_option("--tag", o.tag, "Only the frames of this tag");
    frameOption->excludes(rangeOption)->excludes(tagOption);
    rangeOption->excludes(tagOption);
    app.add_option("--layer", o.layers,
                   "Draw only this layer or group (repeatable); drawn even when hidden or a reference layer");
    app.add_option("--ignore-layer", o.ignoredLayers, "Leave out this layer or group (repeatable)");
    auto* sheetOption = app.add_option("--sheet", o.sheet, "Write the frames as one sprite sheet PNG ('-': standard output)");
    app.add_option("--sheet-columns", o.sheetColumns, "Frames per sheet row (default: all in one row)")->needs(sheetOption);
    auto* dataOption = app.add_option("--data", o.data, "Write the sheet's JSON: frame rectangles, durations, tags, layers "
                                                        "('-': standard output)")->needs(sheetOption);
    app.add_flag("--list", o.list, "Print layers (mode, opacity), frames and tags");
    app.add_option("-j,--jobs", o.jobs, "Frames rendered in parallel (0: one per core)")->default_val(1);
    app.add_flag("-q,--quiet", o.quiet, "No progress or summary on standard error");
    app.add_option("--library", o.library, "The library's shared object (default: beside aseflatten, then the build tree)");
    app.add_option("--max-file-bytes", o.limits.maxFileBytes, "Largest input file")->capture_default_str();
    app.add_option("--max-canvas-pixels", o.limits.maxCanvasPixels, "Largest canvas (width x height)")->capture_default_str();
    app.add_option("--max-cel-pixels", o.limits.maxCelPixels, "Largest cel or tileset image")->capture_default_str();
    app.add_option("--max-decompressed-bytes", o.limits.maxDecompressedBytes, "Total zlib output per file")->capture_default_str();
    app.add_option("--max-group-depth", o.limits.maxGroupDepth, "Deepest nesting of groups")->capture_default_str();
    app.add_option("--max-work", o.limits.maxWorkPixels, "Pixel operations for the selected frames")->capture_default_str();
    app.add_option("--timeout", o.timeout, "Stop after this many seconds, writing nothing (exit status 1; default: none)")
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
        if (o.input.empty() && dynamic_cast<const CLI::RequiredError*>(&e))
            return Refuse("no input file; usage: aseflatten IN.aseprite -o OUT.png (--help lists every option)");
        return Refuse(std::string(e.what()) + " (--help lists every option)");
    }
    if (o.output.empty() && o.sheet.empty() && !o.list && !outputOption->count() && !sheetOption->count())
        return Refuse("nothing to do: give -o OUT.png, --sheet SHEET.png or --list");
    for (const auto& [option, given, path, extension] :
         {std::tuple{"-o", outputOption->count() > 0, o.output, ".png"}, std::tuple{"--sheet", sheetOption->count() > 0, o.sheet, ".png"},
          std::tuple{"--data", dataOption->count() > 0, o.data, ".json"}}) {
        std::string problem = given ? flatten::OutputNameProblem(path, extension) : "";
        if (!problem.empty()) return Refuse(std::string(option) + " " + (path.empty() ? "''" : path) + ": " + problem);
    }
    if (o.list && (o.output == "-" || o.sheet == "-" || o.data == "-"))
        return Refuse("--list: standard output already carries the list; write the outputs to files");
    if (o.jobs == 0) o.jobs = std::max(1u, std::thread::hardware_concurrency());
    flatten::StartStopHandling(o.timeout, flatten::OneLine("aseflatten: " + o.input + ": "));
    try {
        return Run(o);
    } catch (const UsageError& e) {
        return Refuse(o.input + ": " + e.what());
    } catch (const asefile::SelectionError& e) {
        return Refuse(o.input + ": " + e.what());
    } catch (const flatten::OutputRefused& e) {
        return Refuse(o.input + ": " + e.what());
    } catch (const std::exception& e) {
        return Refuse(o.input + ": " + e.what(), kExitFailure);
    }
}
