// The editor's own compositing against the PNGs the editor exported: every frame equal,
// byte for byte, with no tolerance; through the frame function and through the command
// line's default pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "FlattenerTestSupport.h"
#include "flatten/render/EditorPixels.h"
#include "flatten/png/Png.h"
#include "flatten/png/PngColorMode.h"

namespace flattener_test {
namespace {

using asefile::Rgba;

// Compares frames flattened from .aseprite files with the PNGs the editor exported from them and
// demands equal pixels. AllExports supplies one case per file, and the parameterized tests check
// each case by calling EditorFrame directly, by running the command line with its default pixels,
// and by running it with the importer's pixels, which are held against Render's output instead of
// the editor's PNG. Differences turns a mismatch into text, so an empty string is the passing
// result. Two single tests add a sheet and the choice of saturation rule. The tests read their
// inputs from ExportsDir and are skipped where those files are absent.
struct ExportFrames {
    std::string file;
    std::vector<std::string> pngs;  // one per frame, from frame 0
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ExportFrames. A failing case is then shown by its file name.
void PrintTo(const ExportFrames& c, std::ostream* os) { *os << c.file; }

std::vector<ExportFrames> AllExports() {
    // The first string is the stem to which the tests add ".aseprite". The PNG names are spelled
    // out because they do not follow one pattern: "indexed" has a single PNG and it still ends in
    // "_01".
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
    // Each mode makes one case with a single PNG, for example "blend_screen" with
    // "blend_screen.png", so frame 0 is the one compared.
    for (const char* mode :
         {"normal", "multiply", "screen", "overlay", "darken", "lighten", "colordodge", "colorburn", "hardlight", "softlight",
          "difference", "exclusion", "hue", "saturation", "color", "luminosity", "addition", "subtract", "divide"})
        cases.push_back({std::string("blend_") + mode, {std::string("blend_") + mode + ".png"}});
    return cases;
}

// Empty when equal; otherwise how many pixels differ and the first of them.
std::string Differences(const std::vector<Rgba>& ours, uint32_t width, uint32_t height, const asefile::RgbaImage& theirs) {
    // The sizes have to agree before the loop below, which uses positions in ours to index theirs.
    if (width != theirs.width || height != theirs.height)
        return "size " + std::to_string(width) + "x" + std::to_string(height) + " against " + std::to_string(theirs.width) + "x" +
               std::to_string(theirs.height);
    size_t count = 0, first = 0;
    // Walking from the last pixel to the first leaves the lowest differing index in first, since
    // each mismatch overwrites it. The test comes before the decrement, so index 0 is visited and
    // an empty image skips the loop.
    for (size_t i = ours.size(); i-- > 0;)
        if (!(ours[i] == theirs.pixels[i])) ++count, first = i;
    if (count == 0) return "";
    const Rgba a = ours[first], b = theirs.pixels[first];
    char text[200];
    // The index becomes a position by remainder and quotient: in an image 16 wide, index 35 is
    // reported as (3, 2).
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
        const asefile::RgbaImage ours = flatten::EditorFrame(d, f, DefaultLayers(d));
        const asefile::RgbaImage theirs = flatten::ReadPng((ExportsDir() / c.pngs[f]).string());
        // Comparing the text with "" prints the description on failure, and EXPECT lets the
        // remaining frames be checked as well.
        EXPECT_EQ(Differences(ours.pixels, ours.width, ours.height, theirs), "") << c.pngs[f];
    }
}

TEST_P(EditorPixelsExports, TheCommandLinesDefaultWritesTheEditorsPixels) {
    SKIP_WITHOUT_EXPORTS();
    const ExportFrames& c = GetParam();
    ScratchDir dir;
    const RunResult run = ExportInProcess(
        {"-b", (ExportsDir() / (c.file + ".aseprite")).string(), "--save-as", (dir / "out{frame}.png").string(), "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    const size_t written = dir.Entries().size();
    // The run may write more frames than the case lists PNGs, but it must not write fewer.
    ASSERT_GE(written, c.pngs.size());
    for (size_t f = 0; f < c.pngs.size(); ++f) {
        // Outputs are numbered from 0 while the editor's files count from 01, so out2.png is
        // compared with the PNG ending in "_03".
        const std::string name = written == 1 ? "out0.png" : "out" + std::to_string(f) + ".png";
        const asefile::RgbaImage ours = flatten::ReadPng((dir / name).string());
        const asefile::RgbaImage theirs = flatten::ReadPng((ExportsDir() / c.pngs[f]).string());
        EXPECT_EQ(Differences(ours.pixels, ours.width, ours.height, theirs), "") << c.pngs[f];
    }
}

// The importer's pixels one option away: the library's frame, the same PNG bytes as before
// the editor's became the default.
TEST_P(EditorPixelsExports, PixelsImporterWritesTheLibrarysFrames) {
    SKIP_WITHOUT_EXPORTS();
    const ExportFrames& c = GetParam();
    const asefile::Document d = ReadExport(c.file + ".aseprite");
    ScratchDir dir;
    const RunResult run = ExportInProcess({(ExportsDir() / (c.file + ".aseprite")).string(), "--pixels", "importer", "-o",
                                           (dir / "out{frame}.png").string(), "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    const size_t written = dir.Entries().size();
    for (size_t f = 0; f < c.pngs.size(); ++f) {
        const std::string name = written == 1 ? "out0.png" : "out" + std::to_string(f) + ".png";
        std::vector<uint8_t> expected;
        // The expected file is encoded in memory, and the callback appends so that the bytes may
        // arrive in several pieces. Comparing whole files covers the colour type and the
        // compression along with the pixels.
        flatten::WriteImage(Render(d, f), flatten::ColorsOf(d, flatten::ColorMode::Keep), flatten::PngCompression::Default,
                            [&](const uint8_t* bytes, size_t size) { expected.insert(expected.end(), bytes, bytes + size); });
        EXPECT_EQ(ReadBytes(dir / name), expected) << c.file << " frame " << f;
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, so "basic-16x16" becomes
// "basic_16x16". The results must also stay distinct from one another.
INSTANTIATE_TEST_SUITE_P(AllFiles, EditorPixelsExports, ::testing::ValuesIn(AllExports()), [](const auto& info) {
    std::string name = info.param.file;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

TEST(EditorPixelsSheet, TheEditorsStripOfFourFramesComesOutTheSame) {
    SKIP_WITHOUT_EXPORTS();
    ScratchDir dir;
    const RunResult run = ExportInProcess(
        {"-b", (ExportsDir() / "layers_and_tags.aseprite").string(), "--sheet", (dir / "sheet.png").string(), "-q"});
    // No sheet type is passed, so the default layout itself has to reproduce the editor's strip.
    ASSERT_EQ(run.status, 0) << run.err;
    const asefile::RgbaImage ours = flatten::ReadPng((dir / "sheet.png").string());
    EXPECT_EQ(Differences(ours.pixels, ours.width, ours.height,
                          flatten::ReadPng((ExportsDir() / "layers_and_tags.png").string())),
              "");
}

TEST(PixelsOptions, SaturationRuleChoosesTheLaterBuildsTiesAndBadValuesAreRefused) {
    SKIP_WITHOUT_EXPORTS();
    const std::string input = (ExportsDir() / "blend_saturation_bug.aseprite").string();
    const asefile::Document d = ReadExport("blend_saturation_bug.aseprite");
    ScratchDir dir;
    ASSERT_EQ(ExportInProcess({input, "--saturation-rule", "rescale", "-o", (dir / "r.png").string()}).status, 0);
    editorpixels::FrameOptions rescale;
    // The command line's word "rescale" corresponds to Ranged here.
    rescale.saturation = editorpixels::SaturationRule::Ranged;
    const std::vector<Rgba> later = flatten::EditorFrame(d, 0, DefaultLayers(d), rescale).pixels;
    EXPECT_EQ(flatten::ReadPng((dir / "r.png").string()).pixels, later);
    // The two rules have to give different pixels for this file. Otherwise the check above would
    // also pass if the option were ignored.
    EXPECT_NE(later, flatten::EditorFrame(d, 0, DefaultLayers(d)).pixels);
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } refused[] = {
        {{"--pixels", "library"}, "--pixels: library not in {editor,importer}"},
        {{"--saturation-rule", "fixed"}, "--saturation-rule: fixed not in {strict,rescale}"},
        {{"--pixels", "importer", "--saturation-rule", "strict"}, "--saturation-rule: chooses how the editor's pixels"},
    };
    for (const auto& r : refused) {
        std::vector<std::string> arguments{input, "-o", (dir / "x.png").string()};
        arguments.insert(arguments.end(), r.arguments.begin(), r.arguments.end());
        const RunResult run = RunAseflatten(arguments);
        EXPECT_EQ(run.status, 2) << r.message;
        // The message is sought anywhere in standard error, so text printed around it does not
        // matter.
        EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace flattener_test
