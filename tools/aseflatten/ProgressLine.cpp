/*
 * Formats and draws the progress line. Step counts a finished frame under the mutex and, once the
 * time limits allow, passes the count and the elapsed seconds to ProgressText and rewrites the
 * line in place. Finish erases a line that was shown and switches the object off, so the
 * destructor's second call writes nothing.
 */
#include "aseflatten/ProgressLine.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace aseflatten {

namespace {

std::string Duration(double seconds) {
    // Rounding comes before the unit is chosen: 59.6 becomes 60 and reads "1 min 0 s", not "60 s".
    const long long s = std::llround(seconds);
    if (s < 60) return std::to_string(s) + " s";
    if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
    return std::to_string(s / 3600) + " h " + std::to_string(s / 60 % 60) + " min";
}

}  // namespace

std::string ProgressText(size_t done, size_t total, double seconds) {
    std::string text = std::to_string(done) + "/" + std::to_string(total) + " frames, " +
                       std::to_string(total ? done * 100 / total : 100) + "%";
    // With no frame done or no time passed there is no rate, and the time left would divide by
    // zero.
    if (done == 0 || seconds <= 0) return text;
    const double rate = double(done) / seconds;
    char shown[32];
    std::snprintf(shown, sizeof shown, rate < 10 ? "%.1f" : "%.0f", rate);
    return text + ", " + shown + " frames/s, " + Duration(double(total - done) / rate) + " left";
}

ProgressLine::ProgressLine(size_t total, bool enabled) : total_(total), enabled_(enabled && total > 1 && isatty(STDERR_FILENO)) {}

void ProgressLine::Step() {
    if (!enabled_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    const Clock::time_point now = Clock::now();
    if (now - start_ < std::chrono::milliseconds(500) || now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    shown_ = true;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    std::fprintf(stderr, "\raseflatten: %s\033[K", ProgressText(done_, total_, seconds).c_str());
    std::fflush(stderr);
}

void ProgressLine::Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (enabled_ && shown_) std::fprintf(stderr, "\r\033[K");
    enabled_ = false;
}

}  // namespace aseflatten
