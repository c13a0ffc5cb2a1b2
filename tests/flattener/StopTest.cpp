// A run stopped from outside leaves the folder as it found it. The runs here write their
// JSON into a pipe nobody reads, so they cannot finish: they hold every staged file while
// they wait, and the signal always comes before the renames.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "FlattenerTestSupport.h"

namespace flattener_test {
namespace {

using namespace asefile;
using namespace asefile::writer;

std::vector<uint8_t> ManyFrames(int frames, uint16_t size) {
    DocumentSpec d;
    d.width = d.height = size;
    d.layers = {Layer("a"), Layer("b", 1, 200)};
    for (int f = 0; f < frames; ++f) {
        FrameSpec frame;
        for (uint16_t l = 0; l < 2; ++l) {
            std::vector<uint8_t> pixels(size_t(size) * size * 4);
            for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + size_t(f) * 13 + l * 101);
            frame.cels.push_back(ImageCel(l, 0, 0, size, size, pixels));
        }
        d.frames.push_back(frame);
    }
    return Write(d);
}

std::set<std::string> Tree(const fs::path& root) {
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
        names.insert(e.path().lexically_relative(root).string());
    return names;
}

size_t StagedCount(const fs::path& root) {
    size_t n = 0;
    for (const std::string& name : Tree(root)) n += name.find(".aseflatten-") != std::string::npos;
    return n;
}

struct Stopped {
    std::set<std::string> before, after;
    RunResult result;
};

// Starts a run that cannot finish, waits until `ready` holds for its folder, sends the
// signal, and collects the folder before and after.
Stopped StopRun(int signal, int frames, uint16_t size, const std::function<bool(const fs::path&)>& ready,
                const std::function<void(const fs::path&)>& then = {}) {
    ScratchDir dir;
    dir.Write("in.aseprite", ManyFrames(frames, size));
    EXPECT_EQ(mkfifo((dir / "p.json").c_str(), 0644), 0);
    Stopped s;
    s.before = Tree(dir.path());
    StartedAseflatten run({(dir / "in.aseprite").string(), "-q", "-j", "4", "-o", (dir / "out/f{frame}.png").string(), "--sheet",
                           (dir / "s.png").string(), "--data", (dir / "p.json").string()});
    EXPECT_NE(run.pid(), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ready(dir.path()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(ready(dir.path()));
    kill(run.pid(), signal);
    s.result = run.Wait();
    if (then) then(dir.path());
    s.after = Tree(dir.path());
    return s;
}

TEST(Stop, SignalsWhileWritingRemoveEveryStagedFileAndFolder) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        // Every frame and the sheet staged.
        Stopped s = StopRun(signal, 40, 16, [](const fs::path& dir) { return StagedCount(dir) == 41; });
        EXPECT_EQ(s.result.status, 128 + signal) << s.result.err;
        EXPECT_NE(s.result.err.find("stopped by SIG"), std::string::npos) << s.result.err;
        EXPECT_EQ(s.after, s.before);
    }
}

TEST(Stop, SignalWhileRenderingLeavesTheFolderAsBefore) {
    // Frames are staged as they are flattened: the first one shows rendering is under way.
    Stopped s = StopRun(SIGTERM, 300, 96, [](const fs::path& dir) { return StagedCount(dir) >= 1; });
    EXPECT_EQ(s.result.status, 128 + SIGTERM) << s.result.err;
    EXPECT_EQ(s.after, s.before);
}

// Whether `pid` has taken `signal` over: a handler installed, or the signal blocked for a
// thread that waits for it (the SigCgt and SigBlk masks in /proc).
bool Catches(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0 || line.rfind("SigBlk:", 0) == 0)
            if ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1) return true;
    return false;
}

TEST(Stop, ASignalBeforeAnyOutputIsPlannedEndsTheRunWithItsLine) {
    // The input is a pipe nobody writes: the run waits in its first read, with no plan yet.
    for (int signal : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        ScratchDir dir;
        ASSERT_EQ(mkfifo((dir / "in.aseprite").c_str(), 0644), 0);
        StartedAseflatten run({(dir / "in.aseprite").string(), "-o", (dir / "out/f.png").string()});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!Catches(run.pid(), signal) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kill(run.pid(), signal);
        const RunResult r = run.Wait();
        EXPECT_EQ(r.status, 128 + signal) << r.err;
        EXPECT_NE(r.err.find("in.aseprite: stopped by SIG"), std::string::npos) << r.err;
        EXPECT_EQ(Tree(dir.path()), std::set<std::string>{"in.aseprite"});
    }
}

TEST(Stop, ATimeoutSaysWhatHadGoneIntoAPipe) {
    // The JSON of 600 frames passes what a pipe holds; its reader takes nothing.
    ScratchDir dir;
    dir.Write("in.aseprite", ManyFrames(600, 1));
    ASSERT_EQ(mkfifo((dir / "p.json").c_str(), 0644), 0);
    const int reader = open((dir / "p.json").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    RunResult r = RunAseflatten({(dir / "in.aseprite").string(), "-q", "--sheet", (dir / "s.png").string(), "--data",
                                 (dir / "p.json").string(), "--timeout", "1"});
    close(reader);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(
                  "stopped after --timeout 1 second; 65536 bytes had gone into pipes or standard output, no file was written"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Tree(dir.path()), (std::set<std::string>{"in.aseprite", "p.json"}));
}

TEST(Stop, WhatAKilledRunStagedIsRemovedByTheNextRunThere) {
    size_t left = 0;
    RunResult next;
    Stopped s = StopRun(
        SIGKILL, 40, 16, [](const fs::path& dir) { return StagedCount(dir) == 41; },
        [&](const fs::path& dir) {
            left = StagedCount(dir);
            for (const std::string& name : Tree(dir))
                if (name.find(".aseflatten-") != std::string::npos) {
                    EXPECT_EQ(fs::path(name).filename().string()[0], '.') << name;  // hidden
                }
            next = RunAseflatten({(dir / "in.aseprite").string(), "-q", "--frame", "0", "-o", (dir / "out/f0.png").string(),
                                  "--sheet", (dir / "s.png").string()});
        });
    EXPECT_EQ(s.result.status, 128 + SIGKILL);
    EXPECT_EQ(left, 41u);
    EXPECT_EQ(next.status, 0) << next.err;
    std::set<std::string> expected = s.before;
    expected.insert({"out", "out/f0.png", "s.png"});
    EXPECT_EQ(s.after, expected);
}

}  // namespace
}  // namespace flattener_test
