// Animated outputs: GIF delays and the quantiser on their own, then files written by the
// tool read back by Debian's own tools (gifsicle, webpmux). The browser test decodes every
// frame of every format.
#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <set>

#include "FlattenerTestSupport.h"
#include "flatten/animation/Gif.h"
#include "flatten/png/Quantize.h"

namespace flattener_test {
namespace {

using namespace asefile;
using namespace asefile::writer;

uint32_t Key(const Rgba& c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

TEST(Animation, GifDelaysCarryTheRemainderSoTimeNeverDrifts) {
    struct Case {
        std::vector<uint32_t> ms;
        std::vector<uint16_t> delays;
    };
    for (const Case& c : std::vector<Case>{{{100, 100}, {10, 10}},
                                           {{15, 15, 15, 15}, {2, 1, 2, 1}},
                                           {{33, 33, 33}, {3, 4, 3}},
                                           {{4, 4, 4, 4, 4}, {0, 1, 0, 1, 0}},
                                           {{65535}, {6554}}})
        EXPECT_EQ(flatten::GifDelays(c.ms), c.delays);
    // A long animation of 16 ms frames ends within 5 ms of its true length.
    const std::vector<uint16_t> delays = flatten::GifDelays(std::vector<uint32_t>(10000, 16));
    const long total = std::accumulate(delays.begin(), delays.end(), 0L) * 10;
    EXPECT_LE(std::labs(total - 160000), 5);
}

TEST(Animation, MedianCutKeepsFewColoursAndReducesManyClosely) {
    // Few colours come back exactly; clear pixels are no colour.
    std::vector<Rgba> few = {{1, 2, 3, 255}, {1, 2, 3, 255}, {9, 9, 9, 255}, {0, 0, 0, 0}};
    const std::vector<Rgba> exact = flatten::MedianCutPalette(few, 255);
    EXPECT_EQ((std::set<uint32_t>{Key(exact[0]), Key(exact[1])}), (std::set<uint32_t>{0x010203, 0x090909}));
    EXPECT_EQ(exact.size(), 2u);

    // A 64x64 gradient (4096 colours) into 255 and 16 entries, with and without dithering.
    std::vector<Rgba> gradient;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) gradient.push_back({uint8_t(x * 4), uint8_t(y * 4), uint8_t((x + y) * 2), 255});
    gradient[0] = {0, 0, 0, 0};
    for (size_t colours : {255u, 16u}) {
        const std::vector<Rgba> palette = flatten::MedianCutPalette(gradient, colours);
        EXPECT_EQ(palette.size(), colours);
        EXPECT_EQ(palette, flatten::MedianCutPalette(gradient, colours));  // deterministic
        std::set<uint32_t> entries;
        for (const Rgba& c : palette) entries.insert(Key(c));
        for (flatten::Dithering dithering : {flatten::Dithering::None, flatten::Dithering::Ordered}) {
            std::vector<Rgba> mapped = gradient;
            flatten::MapToPalette(mapped, 64, palette, dithering);
            double error = 0;
            for (size_t i = 0; i < mapped.size(); ++i) {
                if (i == 0) {
                    EXPECT_EQ(mapped[0].a, 0);
                    continue;
                }
                ASSERT_TRUE(entries.count(Key(mapped[i])) && mapped[i].a == 255) << i;
                error += std::abs(mapped[i].r - gradient[i].r) + std::abs(mapped[i].g - gradient[i].g) +
                         std::abs(mapped[i].b - gradient[i].b);
            }
            // The pattern adds up to 16 levels of its own on purpose.
            const double limit = (colours == 255 ? 4.0 : 16.0) + (dithering == flatten::Dithering::Ordered ? 6.0 : 0.0);
            EXPECT_LT(error / double(mapped.size() * 3), limit) << colours << " colours, dithering " << int(dithering);
        }
    }
    // Ordered dithering shows a colour halfway between two entries as a mix of both.
    std::vector<Rgba> grey(64, {128, 128, 128, 255});
    flatten::MapToPalette(grey, 8, {{112, 112, 112, 255}, {144, 144, 144, 255}}, flatten::Dithering::Ordered);
    std::set<uint32_t> used;
    for (const Rgba& c : grey) used.insert(Key(c));
    EXPECT_EQ(used.size(), 2u);
}

std::string Output(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

bool Have(const std::string& program) { return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0; }

// 8x8: a block that moves, stays (a frame with no change), vanishes (the frame before must
// be cleared away) and comes back; a tag that plays three times.
DocumentSpec Mover() {
    DocumentSpec d;
    d.width = d.height = 8;
    LayerSpec layer;
    layer.name = "block";
    d.layers = {layer};
    const uint16_t durations[] = {100, 15, 15, 250, 40};
    const int places[] = {0, 1, 1, -1, 1};
    for (int f = 0; f < 5; ++f) {
        FrameSpec frame;
        frame.duration = durations[f];
        if (places[f] >= 0)
            frame.cels.push_back(ImageCel(0, int16_t(places[f]), 2, 3, 3, Fill(9, {200, 30, uint8_t(places[f] * 60), 255})));
        d.frames.push_back(frame);
    }
    d.tags = {{0, 4, 0, "go", {0, 0, 0, 255}, 3}};
    return d;
}

TEST(Animation, DebianToolsReadEveryFrameDelayAndLoop) {
    if (!Have("gifsicle") || !Have("webpmux")) GTEST_SKIP() << "gifsicle and webpmux (Debian gifsicle, webp) are needed";
    ScratchDir dir;
    const fs::path input = dir.Write("mover.aseprite", Write(Mover()));
    for (const char* name : {"all.gif", "all.webp", "go.gif", "go.webp"}) {
        const bool tagged = name[0] == 'g';
        std::vector<std::string> args = {input.string(), "-o", (dir / name).string(), "-q"};
        if (tagged) args.insert(args.end(), {"--tag", "go"});
        const RunResult run = ExportInProcess(args);
        ASSERT_EQ(run.status, 0) << run.err;
    }
    const std::string gif = Output("gifsicle --info " + (dir / "all.gif").string());
    EXPECT_NE(gif.find("5 images"), std::string::npos) << gif;
    EXPECT_NE(gif.find("loop forever"), std::string::npos) << gif;
    // 100, 15, 15, 250, 40 ms end at 10, 11.5, 13, 38, 42 hundredths: delays 10, 2, 1, 25, 4.
    for (const char* delay : {"delay 0.10s", "delay 0.02s", "delay 0.01s", "delay 0.25s", "delay 0.04s"})
        EXPECT_NE(gif.find(delay), std::string::npos) << delay << "\n" << gif;
    EXPECT_NE(gif.find("disposal background"), std::string::npos) << gif;  // the block vanishes
    EXPECT_NE(gif.find("image #2 3x3 at 1,2 transparent 2\n    disposal background"), std::string::npos) << gif;  // kept, cleared
    EXPECT_NE(gif.find("image #3 1x1"), std::string::npos) << gif;  // no change: one kept pixel
    // --ignore-empty leaves the clear frame out.
    ASSERT_EQ(ExportInProcess({input.string(), "--ignore-empty", "-o", (dir / "kept.gif").string(), "-q"}).status, 0);
    EXPECT_NE(Output("gifsicle --info " + (dir / "kept.gif").string()).find("4 images"), std::string::npos);
    const std::string tagged = Output("gifsicle --info " + (dir / "go.gif").string());
    EXPECT_NE(tagged.find("loop count 2"), std::string::npos) << tagged;  // plays three times

    const std::string webp = Output("webpmux -info " + (dir / "all.webp").string());
    EXPECT_NE(webp.find("Loop Count : 0"), std::string::npos) << webp;
    for (const char* duration : {" 100 ", " 250 ", " 40 "}) EXPECT_NE(webp.find(duration), std::string::npos) << webp;
    EXPECT_NE(Output("webpmux -info " + (dir / "go.webp").string()).find("Loop Count : 3"), std::string::npos);
}

TEST(Animation, NamesAndRefusals) {
    ScratchDir dir;
    const fs::path input = dir.Write("mover.aseprite", Write(Mover()));
    // One animation per layer: the pattern names them; two runs to one name are refused.
    DocumentSpec two = Mover();
    two.layers.push_back(two.layers[0]);
    two.layers[1].name = "other";
    const fs::path both = dir.Write("two.aseprite", Write(two));
    RunResult run = ExportInProcess({both.string(), "--split-layers", "-o", (dir / "l.apng").string(), "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(dir / "l (block).apng") && fs::exists(dir / "l (other).apng"));
    run = RunAseflatten({both.string(), input.string(), "-o", (dir / "same.gif").string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("two animations would be written to"), std::string::npos) << run.err;
    run = RunAseflatten({input.string(), "-o", (dir / "x.jpg").string()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(".gif, .apng or .webp"), std::string::npos) << run.err;
    // --animated makes a .png name one APNG.
    run = ExportInProcess({input.string(), "--animated", "-o", (dir / "a.png").string(), "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> entries = dir.Entries();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "a.png"), 1);
}

}  // namespace
}  // namespace flattener_test
