#pragma once
// Stopping a run from outside: SIGINT, SIGTERM, SIGHUP and the --timeout deadline.
//
// Without a deadline the signals are taken by a handler in whatever thread they land on; it
// aborts every OutputFiles, which removes the staged files and the folders made for them, and
// ends the process. It allocates nothing (it may have interrupted the allocator) and takes
// the files' locks only from threads that hold none of them: a thread holds the signals back
// while it holds an OutputFiles' lock (StopSignalsHeld), so a stop never sees a file half-registered
// nor interrupts the renames. With a deadline the signals are blocked in every thread and
// taken, with the deadline, by one waiting thread. No thread is started for a run without
// one: on a one-frame file its start and end were a measurable part of the run.
#include <signal.h>

#include <optional>
#include <string>

namespace flatten {

// Call once from main before any other thread starts. `messagePrefix` starts the line
// written on a stop ("aseflatten: in.aseprite: "). On a signal the process exits with
// 128 + its number; at the deadline (seconds from this call) with status 1. SIGPIPE is
// ignored, so writing into a closed pipe is an ordinary write error. When the system will
// not start the waiting thread, the signals keep their ordinary effect, and a timeout
// throws std::runtime_error.
void StartStopHandling(std::optional<double> timeoutSeconds, const std::string& messagePrefix);

// Holds SIGINT, SIGTERM and SIGHUP back in this thread while alive (while it holds a lock
// the stop takes); a signal that comes meanwhile is taken once it ends. Does nothing
// unless StartStopHandling installed the handler.
class StopSignalsHeld {
public:
    StopSignalsHeld();
    ~StopSignalsHeld();
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    bool held_ = false;
    sigset_t before_{};
};

}  // namespace flatten
