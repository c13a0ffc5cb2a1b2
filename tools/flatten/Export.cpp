/*
 * Runs one export from request to finished outputs. Run reads and parses all inputs first, so a
 * bad one fails before any list is printed, then prints the lists and hands the sources to either
 * the tileset or the frame export. ExportRun carries the request, the report and the current
 * subject through these steps.
 */
#include "flatten/Export.h"

#include <filesystem>
#include <memory>

#include "asefile/ReadAseFile.h"
#include "flatten/ExportRun.h"
#include "flatten/Messages.h"

namespace flatten {

void ExportRun::About(const std::string& path) {
    subject = path;
    report.Subject(path);
}

// A level 2 message is dropped at verbosity 1.
void ExportRun::Detail(int level, const std::string& what) {
    if (request.verbosity >= level) Say(std::string(level > 1 ? "debug: " : "verbose: ") + what);
}

// Called for each sheet's JSON, but speaks once per run.
void ExportRun::WarnAboutNames(bool replaced) {
    if (!replaced || warnedAboutNames) return;
    warnedAboutNames = true;
    Say("warning: names that are not valid UTF-8 are written with U+FFFD in the JSON");
}

std::string Shown(const std::string& path) { return path == "-" ? "standard output" : path; }

namespace {

void Run(ExportRun& run) {
    const ExportRequest& r = run.request;
    const bool writes = r.WritesFrames() || r.WritesSheet();  // or lists only
    std::vector<Source> sources;
    for (const std::string& input : r.inputs) {
        run.About(input);
        std::error_code ignored;
        // With an error code the check doesn't throw: a path that can't be examined counts as no
        // directory and goes on to ReadFileBytes.
        if (std::filesystem::is_directory(input, ignored)) throw std::runtime_error("is a directory, not an .aseprite file");
        sources.push_back(
            {input, asefile::ReadAseFile(std::make_shared<const std::vector<uint8_t>>(asefile::ReadFileBytes(input, r.limits)),
                                         r.limits, writes ? asefile::OverLimit::Refuse : asefile::OverLimit::Note)});
        // Valid only until the next push_back, which may move the sources.
        const asefile::Document& d = sources.back().document;
        run.Detail(1, "read " + input + ": " + std::to_string(d.header.width) + "x" + std::to_string(d.header.height) + ", " +
                          Counted(d.frames.size(), "frame") + ", " + Counted(d.layers.size(), "layer") + ", " +
                          Counted(d.tags.size(), "tag") + ", " + Counted(d.slices.size(), "slice"));
    }
    run.About(sources.size() == 1 ? sources[0].path : "");
    PrintLists(run, sources);
    if (!writes) return;
    if (r.exportTileset) return ExportTilesets(run, sources);
    ExportFrames(run, sources);
}

}  // namespace

void Export(const ExportRequest& request, ExportReport& report) {
    ExportRun run{request, report, {}, false};
    Run(run);
}

}  // namespace flatten
