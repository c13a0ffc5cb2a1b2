// aseflatten: flattens the frames of .aseprite files into PNG images and sprite sheets
// through the pixel-kernel library.
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <ctime>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>

#include "aseflatten/CommandLine.h"
#include "aseflatten/ExitStatus.h"
#include "flatten/Export.h"
#include "flatten/Messages.h"
#include "flatten/plan/NamePattern.h"
#include "aseflatten/ProgressLine.h"
#include "flatten/output/StopHandling.h"
#include "flatten/Version.h"
#include "aseflatten/Watch.h"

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
    std::optional<flatten::ProgressLine> progress_;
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
        flatten::StartStopHandling(line.timeout, flatten::OneLine("aseflatten: " + (r.inputs.size() == 1 ? r.inputs[0] + ": " : "")));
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
        const flatten::NamePattern& pattern = r.output;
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
