#pragma once
// What the steps of one export share: the request, its report, the input that lines are
// about, and whether names with bad UTF-8 were already warned of.
#include <string>
#include <vector>

#include "flatten/Export.h"
#include "flatten/ExportPlan.h"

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

}  // namespace flatten
