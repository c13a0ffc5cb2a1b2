// The editor's own compositing against the PNGs the editor exported: every frame equal,
// byte for byte, with no tolerance; through the frame function and through the command
// line's default pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "FlattenerTestSupport.h"
#include "flatten/EditorPixels.h"
#include "flatten/Png.h"

namespace flattener_test {
namespace {

using asefile::Rgba;

struct ExportFrames {
    std::string file;
    std::vector<std::string> pngs;  // one per frame, from frame 0
};
void PrintTo(const ExportFrames& c, std::ostream* os) { *os << c.file; }

std::vector<ExportFrames> AllExports() {
    std::vector<ExportFrames> cases = {
        {"basic-16x16", {"basic-16x16.png"}},
        {"big", {"big.png"}},
        {"grayscale", {"grayscale.png"}},
        {"indexed", {"indexed_01.png"}},
        {"linked_cels", {"linked_cels_01.png", "linked_cels_02.png", "linked_cels_03.png"}},
        {"layers_and_tags",
         {"layers_and_tags_01.png", "layers_and_tags_02.png", "layers_and_tags_03.png", "layers_and_tags_04.png"}},
        {"blend_saturation_bug", {"blend_saturation_bug.png"}},
    };
    for (const char* mode : {"normal", "multiply", "screen", "overlay", "darken", "lighten", "colordodge", "colorburn",
                             "hardlight", "softlight", "difference", "exclusion", "hue", "saturation", "color",
                             "luminosity", "addition", "subtract", "divide"})
        cases.push_back({std::string("blend_") + mode, {std::string("blend_") + mode + ".png"}});
    return cases;
}

// Empty when equal; otherwise how many pixels differ and the first of them.
std::string Differences(const std::vector<Rgba>& ours, uint32_t width, uint32_t height, const flatten::DecodedPng& theirs) {
    if (width != theirs.width || height != theirs.height)
        return "size " + std::to_string(width) + "x" + std::to_string(height) + " against " +
               std::to_string(theirs.width) + "x" + std::to_string(theirs.height);
    size_t count = 0, first = 0;
    for (size_t i = ours.size(); i-- > 0;)
        if (!(ours[i] == theirs.pixels[i])) ++count, first = i;
    if (count == 0) return "";
    const Rgba a = ours[first], b = theirs.pixels[first];
    char text[200];
    std::snprintf(text, sizeof text, "%zu pixels differ; first at (%zu, %zu): ours (%d,%d,%d,%d), the editor's (%d,%d,%d,%d)",
                  count, first % width, first / width, a.r, a.g, a.b, a.a, b.r, b.g, b.b, b.a);
    return text;
}

class EditorPixelsExports : public ::testing::TestWithParam<ExportFrames> {};

TEST_P(EditorPixelsExports, EveryFrameEqualsTheEditorsPng) {
    SKIP_WITHOUT_EXPORTS();
    const ExportFrames& c = GetParam();
    const asefile::Document d = ReadExport(c.file + ".aseprite");
    for (size_t f = 0; f < c.pngs.size(); ++f) {
        const flatten::FrameImage ours = flatten::EditorFrame(d, f, DefaultLayers(d));
        const flatten::DecodedPng theirs = flatten::ReadPng((ExportsDir() / c.pngs[f]).string());
        EXPECT_EQ(Differences(ours.pixels, ours.width, ours.height, theirs), "") << c.pngs[f];
    }
}

TEST_P(EditorPixelsExports, TheCommandLinesDefaultWritesTheEditorsPixels) {
    SKIP_WITHOUT_EXPORTS();
    const ExportFrames& c = GetParam();
    ScratchDir dir;
    const RunResult run = RunAseflatten({"-b", (ExportsDir() / (c.file + ".aseprite")).string(), "--save-as",
                                         (dir / "out{frame}.png").string(), "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    const size_t written = dir.Entries().size();
    ASSERT_GE(written, c.pngs.size());
    for (size_t f = 0; f < c.pngs.size(); ++f) {
        const std::string name = written == 1 ? "out0.png" : "out" + std::to_string(f) + ".png";
        const flatten::DecodedPng ours = flatten::ReadPng((dir / name).string());
        const flatten::DecodedPng theirs = flatten::ReadPng((ExportsDir() / c.pngs[f]).string());
        EXPECT_EQ(Differences(ours.pixels, ours.width, ours.height, theirs), "") << c.pngs[f];
    }
}

INSTANTIATE_TEST_SUITE_P(AllFiles, EditorPixelsExports, ::testing::ValuesIn(AllExports()), [](const auto& info) {
    std::string name = info.param.file;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

}  // namespace
}  // namespace flattener_test
