// --watch: a save in several writes gives one re-export; a broken save gives its one error
// line and leaves the outputs as they were; the watch goes on and picks up the next save.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "FlattenerTestSupport.h"
#include "flatten/png/Png.h"

namespace flattener_test {
namespace {

using namespace asefile;
using namespace asefile::writer;

std::vector<uint8_t> Sprite(Rgba colour) {
    DocumentSpec d;
    d.width = d.height = 4;
    d.layers = {Layer("paint")};
    d.frames = {FrameSpec{100, {ImageCel(0, 0, 0, 4, 4, Fill(16, colour))}, {}}};
    return Write(d);
}

// The output's first pixel once it is there and decodes, polled for up to 20 s.
bool WaitForColour(const fs::path& png, Rgba colour) {
    for (int i = 0; i < 400; ++i) {
        try {
            if (fs::exists(png) && flatten::ReadPng(png.string()).pixels.at(0) == colour) return true;
        } catch (const std::exception&) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(Watch, OneReExportPerSaveAndBrokenSavesKeepTheOutputs) {
    ScratchDir dir;
    const Rgba red{200, 0, 0, 255}, green{0, 200, 0, 255}, blue{0, 0, 200, 255};
    const fs::path input = dir.Write("in.aseprite", Sprite(red)), output = dir / "out.png";
    StartedAseflatten run({input.string(), "-o", output.string(), "--watch"});
    ASSERT_TRUE(WaitForColour(output, red));

    // An editor's save: the file truncated, then written in three pieces.
    const std::vector<uint8_t> bytes = Sprite(green);
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        for (size_t piece = 0; piece < 3; ++piece) {
            const size_t from = bytes.size() * piece / 3, to = bytes.size() * (piece + 1) / 3;
            out.write(reinterpret_cast<const char*>(bytes.data() + from), std::streamsize(to - from));
            out.flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ASSERT_TRUE(WaitForColour(output, green));

    // A save that stops part-way: the error, and the old output stays.
    dir.Write("in.aseprite", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(flatten::ReadPng(output.string()).pixels.at(0), green);

    dir.Write("in.aseprite", Sprite(blue));
    ASSERT_TRUE(WaitForColour(output, blue));
    kill(run.pid(), SIGTERM);
    const RunResult result = run.Wait();
    EXPECT_EQ(result.status, 128 + SIGTERM);
    EXPECT_EQ(Count(result.err, "re-exported"), 2u) << result.err;
    EXPECT_EQ(Count(result.err, "file is too short"), 1u) << result.err;
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"in.aseprite", "out.png"}));
}

// A pipe or device is read once, so a watch of it would wait for ever: refused at once.
TEST(Watch, InputsThatCanNeverBeSavedAgainAreRefused) {
    ScratchDir dir;
    const fs::path fifo = dir / "in.aseprite";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& input : {std::string("-"), std::string("/dev/null"), fifo.string()}) {
        const RunResult run = RunAseflatten({input, "-o", (dir / "out.png").string(), "--watch"});
        EXPECT_EQ(run.status, 2) << input << ": " << run.err;
        EXPECT_NE(run.err.find("is read once and never saved again"), std::string::npos) << input << ": " << run.err;
    }
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.aseprite"});
}

}  // namespace
}  // namespace flattener_test
