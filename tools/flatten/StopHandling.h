#pragma once
// Stopping a run from outside: SIGINT, SIGTERM, SIGHUP and the --timeout deadline.
//
// The signals are blocked in every thread and taken by one waiting thread, so the clean-up
// runs as ordinary code (no async-signal limits): it aborts every OutputFiles, which removes
// the staged files and the folders made for them, and ends the process. An OutputFiles holds its
// lock while it registers a staged file and while it renames, so a stop never sees a file
// half-registered nor interrupts the renames.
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

}  // namespace flatten
