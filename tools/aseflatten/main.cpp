// aseflatten: flattens the frames of .aseprite files into PNG images and sprite sheets
// through the pixel-kernel library.
#include <malloc.h>

#include <climits>
#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>

#include "aseflatten/CommandLine.h"
#include "aseflatten/ExitStatus.h"
#include "aseflatten/ProgressLine.h"
#include "aseflatten/Watch.h"
#include "flatten/Export.h"
#include "flatten/Messages.h"
#include "flatten/Version.h"
#include "flatten/output/StopHandling.h"

namespace {

using aseflatten::kExitFailure;
using aseflatten::kExitUsage;

// One line on standard error: "aseflatten: " and the text, control characters escaped.
void Say(const std::string& what) { std::fprintf(stderr, "%s\n", flatten::OneLine("aseflatten: " + what).c_str()); }

// A run's lines on standard error, its lists on standard output, its progress on the terminal.
class TerminalReport : public flatten::ExportReport {
public:
    explicit TerminalReport(bool quiet) : quiet_(quiet) {}
    void Line(const std::string& text) override { Say(text); }
    void Print(const std::string& text) override { std::fputs(text.c_str(), stdout); }
    void Subject(const std::string& path) override { subject_ = path; }
    void FramesStarted(size_t total) override { progress_.emplace(total, !quiet_); }
    void FrameDone() override { progress_->Step(); }
    void FramesFinished() override { progress_.reset(); }
    // The input an error is about: the one being read, or the only input.
    const std::string& subject() const { return subject_; }

private:
    bool quiet_;
    std::string subject_;
    std::optional<aseflatten::ProgressLine> progress_;
};

TerminalReport* g_report = nullptr;

// Writes the one line of an error and gives the exit status.
int Fail(int status, const std::string& message) {
    const std::string& about = g_report ? g_report->subject() : std::string();
    Say(about.empty() ? message : about + ": " + message);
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
    aseflatten::CommandLine line;
    try {
        if (const std::optional<int> status = aseflatten::ParseCommandLine(argc, argv, line)) return *status;
    } catch (const flatten::UsageError& e) {
        return Fail(kExitUsage, e.what());
    }
    const flatten::ExportRequest& r = line.request;
    try {
        flatten::StartStopHandling(line.timeout,
                                   flatten::OneLine("aseflatten: " + (r.inputs.size() == 1 ? r.inputs[0] + ": " : "")));
    } catch (const std::exception& e) {
        return Fail(kExitFailure, e.what());
    }
    TerminalReport report(r.quiet);
    g_report = &report;
    const auto runOnce = [&report](const flatten::ExportRequest& r) -> int {
        const aseflatten::ExportOutcome outcome = aseflatten::ExportForCommandLine(r, report);
        return outcome.status == aseflatten::kExitSuccess ? outcome.status : Fail(outcome.status, outcome.message);
    };
    if (!r.watch) return runOnce(r);
    try {
        return aseflatten::ExportOnEverySave(r, runOnce, Say);
    } catch (const std::exception& e) {
        return Fail(kExitFailure, e.what());
    }
}
