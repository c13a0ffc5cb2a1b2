#pragma once
// What the steps of one export share: the request, its report, the input that lines are
// about, and whether names with bad UTF-8 were already warned of.
#include <cstdint>
#include <string>
#include <vector>

#include "flatten/Export.h"
#include "flatten/plan/ExportPlan.h"
#include "flatten/render/RenderFrames.h"
#include "flatten/plan/Resources.h"

namespace flatten {

struct ExportRun {
    const ExportRequest& request;
    ExportReport& report;
    std::string subject;
    bool warnedAboutNames = false;

    void About(const std::string& path);
    std::string Who() const { return subject.empty() ? "" : subject + ": "; }
    void Say(const std::string& line) { report.Line(line); }
    // --verbose (level 1) and --debug (level 2) lines.
    void Detail(int level, const std::string& what);
    void WarnAboutNames(bool replaced);
};

// "-" is standard output.
std::string Shown(const std::string& path);

// The lists asked for, on the report's result.
void PrintLists(ExportRun& run, const std::vector<Source>& sources);
// --export-tileset: one sheet (and JSON) of tiles per input instead of the frames.
void ExportTilesets(ExportRun& run, const std::vector<Source>& sources);
// The frames, sheets and animations.
void ExportFrames(ExportRun& run, const std::vector<Source>& sources);

// The plan's renders as jobs, and how many run at once. The work estimate (with
// `encodedPixels` to encode) is checked against --max-work, the memory of the jobs and of
// `sheetBytes` kept for the outputs against --max-memory, and the cels held inflated at once
// against --max-decompressed-bytes; throws asefile::LimitError.
struct FrameJobs {
    std::vector<FrameJob> jobs;
    JobChoice choice;
};
FrameJobs ChooseFrameJobs(ExportRun& run, const std::vector<Source>& sources, const ExportPlan& plan, uint64_t encodedPixels,
                          uint64_t sheetBytes);

}  // namespace flatten
