#pragma once
// The progress line of long runs: frames done of total, percentage, rate and time left.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

namespace aseflatten {

// "120/300 frames, 40%, 55 frames/s, 3 s left" after `seconds` of work.
std::string ProgressText(size_t done, size_t total, double seconds);

// Rewrites one line on standard error as frames finish: only on a terminal, only once the
// run has taken half a second, and at most four times a second, so it costs the run nothing.
class ProgressLine {
public:
    ProgressLine(size_t total, bool enabled);
    ~ProgressLine() { Finish(); }
    void Step();    // one frame done; from any thread
    void Finish();  // clears the line

private:
    using Clock = std::chrono::steady_clock;
    size_t total_;
    size_t done_ = 0;
    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point last_{};
    std::mutex mutex_;
};

}  // namespace aseflatten
