#include "flatten/output/StopHandling.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "flatten/output/OutputFiles.h"

namespace flatten {

namespace {

sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        default: return "SIGHUP";
    }
}

timespec Until(const timespec& deadline) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long ns = (deadline.tv_sec - now.tv_sec) * 1000000000LL + (deadline.tv_nsec - now.tv_nsec);
    if (ns < 0) ns = 0;
    return {time_t(ns / 1000000000LL), long(ns % 1000000000LL)};
}

// Starts the stop's line on a line of its own should the progress line be showing.
const char* LineStart() { return isatty(STDERR_FILENO) ? "\r\033[K" : ""; }

void Tell(const std::string& line) {
    const std::string text = LineStart() + line;
    (void)!::write(STDERR_FILENO, text.data(), text.size());
}

std::atomic<bool> gStopping{false};
std::atomic<bool> gHandlerInstalled{false};

// The handler's lines, made before it is installed: it allocates nothing. Never destroyed:
// a stop may come while the process is being taken down.
std::string* gStoppedBy = nullptr;
std::string& StoppedBy(int signal) { return gStoppedBy[signal == SIGINT ? 0 : signal == SIGTERM ? 1 : 2]; }

void OnStop(int signal) {
    // Two threads took a signal each: the first one's stop ends the process.
    if (gStopping.exchange(true))
        for (;;) pause();
    OutputFiles::AbortAll();
    const std::string& line = StoppedBy(signal);
    (void)!::write(STDERR_FILENO, line.data(), line.size());
    _exit(128 + signal);
}

// An exit from another thread while a stop is under way waits for the stop to end the
// process, so its status and line are the stop's.
void HoldExitWhileStopping() {
    while (gStopping) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// With a deadline: takes the signals and the deadline, whichever comes first.
void Wait(sigset_t set, double timeoutSeconds, std::string prefix) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    double whole = std::floor(timeoutSeconds);
    deadline.tv_sec += time_t(whole);
    deadline.tv_nsec += long((timeoutSeconds - whole) * 1e9);
    if (deadline.tv_nsec >= 1000000000L) {
        ++deadline.tv_sec;
        deadline.tv_nsec -= 1000000000L;
    }
    for (;;) {
        timespec left = Until(deadline);
        const int signal = sigtimedwait(&set, nullptr, &left);
        if (signal < 0 && errno == EAGAIN) {
            gStopping = true;
            // The outputs went into place just before the deadline: the run is done.
            if (!OutputFiles::AbortAll()) {
                gStopping = false;
                return;
            }
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%g", timeoutSeconds);
            const uint64_t straight = OutputFiles::BytesWrittenStraight();
            std::string line = prefix + "stopped after --timeout " + seconds + (timeoutSeconds == 1 ? " second" : " seconds") +
                               (straight ? "; " + std::to_string(straight) +
                                               " bytes had gone into pipes or standard output, no file was written\n"
                                         : "; nothing was written\n");
            Tell(line);
            _exit(1);
        }
        if (signal < 0) continue;  // EINTR
        gStopping = true;
        OutputFiles::AbortAll();
        Tell(prefix + "stopped by " + SignalName(signal) + "\n");
        _exit(128 + signal);
    }
}

}  // namespace

void StartStopHandling(std::optional<double> timeoutSeconds, const std::string& messagePrefix) {
    signal(SIGPIPE, SIG_IGN);
    sigset_t set = StopSignals();
    std::atexit(HoldExitWhileStopping);
    if (!timeoutSeconds) {
        gStoppedBy = new std::string[3];
        struct sigaction action {};
        action.sa_handler = OnStop;
        action.sa_mask = set;  // one stop at a time in a thread
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            StoppedBy(signal) = LineStart() + messagePrefix + "stopped by " + SignalName(signal) + "\n";
            sigaction(signal, &action, nullptr);
        }
        gHandlerInstalled = true;
        return;
    }
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    try {
        std::thread(Wait, set, *timeoutSeconds, messagePrefix).detach();
    } catch (const std::system_error& e) {
        // Without the waiting thread the signals keep their ordinary effect, and the deadline
        // cannot be kept: the run says so before anything is made.
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        throw std::runtime_error(std::string("--timeout: cannot start the thread that keeps it: ") + e.what());
    }
}

StopSignalsHeld::StopSignalsHeld() {
    if (!gHandlerInstalled) return;
    const sigset_t set = StopSignals();
    held_ = pthread_sigmask(SIG_BLOCK, &set, &before_) == 0;
}

StopSignalsHeld::~StopSignalsHeld() {
    if (held_) pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace flatten
