#pragma once
// One export: everything from reading the inputs to the last rename of an output, for the
// command line and for programs and tests that flatten in process.
#include <cstddef>
#include <cstdint>
#include <string>

#include "flatten/plan/ExportRequest.h"
#include "flatten/UsageError.h"

namespace flatten {

// Where a run's words go besides its files. The command line prints lines on standard error
// after its name, results on standard output, and draws the progress line.
class ExportReport {
public:
    virtual ~ExportReport() = default;
    // A summary, warning or --verbose line, without the tool's name.
    virtual void Line(const std::string& text) = 0;
    // What the run gives as its result: the lists and the --preview lines.
    virtual void Print(const std::string& text) = 0;
    // The input later lines and a failure are about (the one being read, or the only one);
    // "" when there are several.
    virtual void Subject(const std::string& path) { (void)path; }
    // `total` frames are flattened next, each FrameDone from its worker thread, then
    // FramesFinished (also when the rendering fails).
    virtual void FramesStarted(size_t total) { (void)total; }
    virtual void FrameDone() {}
    virtual void FramesFinished() {}
    // The work the frames, sheets and animations were estimated at once it passed the
    // --max-work check, in units of about a nanosecond of one core.
    virtual void WorkEstimated(uint64_t work) { (void)work; }
};

// Reads the request's inputs and writes what it asks (lists, frames, sheets, animations,
// tilesets); nothing is written when it fails. Throws UsageError for what the request asks
// wrongly, asefile::LimitError for a limit passed, and std::runtime_error (std::bad_alloc)
// for what the files, the file system or the machine refuse.
void Export(const ExportRequest& request, ExportReport& report);

}  // namespace flatten
