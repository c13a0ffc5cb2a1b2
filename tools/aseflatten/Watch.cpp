/*
 * Exports again whenever an input changes. ExportOnEverySave sets up an InputWatch, exports once
 * and then loops: WaitForChange gathers the changed inputs through Changed, which drains the
 * inotify queue, and the request is run again, narrowed to those inputs when
 * OutputsOwnedByEachInput allows it. An input is known by its index throughout, so watched_, the
 * change flags and the request's inputs must keep the same order.
 */
#include "aseflatten/Watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>

#include "aseflatten/ExitStatus.h"
#include "flatten/Messages.h"

namespace aseflatten {

InputWatch::InputWatch(const std::vector<std::string>& inputs) {
    // Non-blocking, so the read loop in Changed stops at an empty queue instead of hanging; the
    // waiting is left to poll.
    fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd_ < 0) throw std::runtime_error(std::string("--watch: cannot watch files: ") + std::strerror(errno));
    for (const std::string& input : inputs) {
        const std::filesystem::path path(input);
        const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
        // Inputs in one folder get the same descriptor back from inotify, which is why events are
        // matched on descriptor and file name together.
        const int wd = inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_CREATE | IN_DELETE);
        if (wd < 0) {
            // close may overwrite errno, so it is kept first. The descriptor is closed here
            // because a constructor that throws never reaches the destructor.
            const int error = errno;
            close(fd_);
            throw std::runtime_error("--watch: cannot watch " + folder + ": " + std::strerror(error));
        }
        watched_.push_back({wd, path.filename().string()});
    }
}

InputWatch::~InputWatch() {
    if (fd_ >= 0) close(fd_);
}

// A negative timeout waits without limit. Otherwise the deadline is fixed on entry, so unrelated
// events cannot stretch it. Flags are only ever set here, which lets the caller collect changes
// over several calls.
bool InputWatch::Changed(int timeoutMs, std::vector<bool>& inputs) {
    // Events about other files (outputs written beside the inputs) do not end the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            wait = int(left.count());
        }
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, wait);
        if (ready < 0 && errno != EINTR) throw std::runtime_error(std::string("--watch: ") + std::strerror(errno));
        // A timeout and an interrupting signal both go round again; the deadline check at the top
        // tells them apart.
        if (ready <= 0) continue;
        bool changed = false;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                // The search runs on after a match, so a file listed twice is flagged at both
                // indices.
                for (size_t i = 0; i < watched_.size(); ++i)
                    // Lost events count as a change of every input.
                    if ((e->mask & IN_Q_OVERFLOW) || (e->wd == watched_[i].first && e->len && watched_[i].second == e->name))
                        changed = true, inputs[i] = true;
                // Events vary in size: len counts the padded name that follows the fixed part.
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        if (changed) return true;
    }
}

std::vector<size_t> InputWatch::WaitForChange(std::chrono::milliseconds quiet) {
    std::vector<bool> changed(watched_.size(), false);
    while (!Changed(-1, changed)) {
    }
    // Each further change starts the quiet period anew. With 300 ms, writes at 0, 200 and 450 ms
    // give one result at about 750 ms.
    while (Changed(int(quiet.count()), changed)) {
    }
    std::vector<size_t> out;
    for (size_t i = 0; i < changed.size(); ++i)
        if (changed[i]) out.push_back(i);
    return out;
}

namespace {

// When each input's outputs are its own (no sheet, names told apart by the file's title, so
// that no counter runs across inputs), only the changed inputs are exported again.
bool OutputsOwnedByEachInput(const flatten::ExportRequest& r) {
    // a/hero.aseprite and b/hero.aseprite share the title "hero", so the set holds one entry for
    // two inputs and everything is exported again.
    if (r.WritesSheet() || r.inputs.size() < 2) return false;
    std::set<std::string> titles;
    for (const std::string& input : r.inputs) titles.insert(std::filesystem::path(input).stem().string());
    return titles.size() == r.inputs.size() &&
           (r.output.Uses(flatten::NamePattern::Field::Title) || r.output.Uses(flatten::NamePattern::Field::Name));
}

std::string ClockNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    return clock;
}

std::string Inputs(const std::vector<std::string>& inputs) {
    return inputs.size() == 1 ? inputs[0] : flatten::Counted(inputs.size(), "input");
}

}  // namespace

int ExportOnEverySave(const flatten::ExportRequest& r, const std::function<int(const flatten::ExportRequest&)>& exportOnce,
                      const std::function<void(const std::string&)>& say) {
    InputWatch watch(r.inputs);  // from before the first export, so that a save during it is not missed
    const int first = exportOnce(r);
    // Other failures go on to the watch, since a later save may mend the input.
    if (first == kExitUsage) return first;
    say("watching " + Inputs(r.inputs) + " (Ctrl-C ends)");
    const bool ownOutputs = OutputsOwnedByEachInput(r);
    for (;;) {
        const std::vector<size_t> changed = watch.WaitForChange(std::chrono::milliseconds(300));
        flatten::ExportRequest again = r;
        if (ownOutputs) {
            again.inputs.clear();
            for (size_t i : changed) again.inputs.push_back(r.inputs[i]);
        }
        const auto start = std::chrono::steady_clock::now();
        if (exportOnce(again) != 0) continue;
        const long ms = long(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        say(ClockNow() + " re-exported " + Inputs(again.inputs) + " (" + std::to_string(ms) + " ms)");
    }
}

}  // namespace aseflatten
