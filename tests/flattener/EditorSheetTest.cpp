// The editor's own sheet of layers_and_tags (its four frames in one row) against ours:
// the same layout, and the same pixels where they are not clear in both.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "FlattenerTestSupport.h"
#include "flatten/png/Png.h"
#include "sheetlayout/DrawSheet.h"
#include "sheetlayout/SheetLayout.h"

namespace flattener_test {
namespace {

TEST(EditorSheet, LayersAndTagsInOneRowMatchesTheEditorsSheet) {
    SKIP_WITHOUT_EXPORTS();
    asefile::Document d = ReadExport("layers_and_tags.aseprite");
    std::vector<asefile::RgbaImage> frames;
    std::vector<sheetlayout::FrameView> views;
    for (size_t f = 0; f < d.frames.size(); ++f) frames.push_back(Render(d, f));
    for (const asefile::RgbaImage& f : frames) views.push_back({f.pixels.data(), f.width, f.height, 0, {}});
    const sheetlayout::SheetLayout plan = sheetlayout::LayOutFrames(views, {});
    const asefile::RgbaImage editor = flatten::ReadPng((ExportsDir() / "layers_and_tags.png").string());
    ASSERT_EQ(plan.width, editor.width);
    ASSERT_EQ(plan.height, editor.height);
    for (size_t f = 0; f < frames.size(); ++f)
        EXPECT_EQ(plan.frames[f].frame, (sheetlayout::Rect{uint32_t(f) * d.header.width, 0, d.header.width, d.header.height}));
    const std::vector<asefile::Rgba> ours = sheetlayout::DrawSheet(plan, views);
    size_t differing = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        if (!(ours[i] == editor.pixels[i]) && (ours[i].a != 0 || editor.pixels[i].a != 0)) ++differing;
    EXPECT_EQ(differing, 0u);

    // Its frames have clear margins, so the editor's sheet was not trimmed: trimming would
    // have made it smaller. (Shows the comparison above is of the untrimmed layout.)
    sheetlayout::LayoutOptions trim;
    trim.trim = sheetlayout::TrimMode::EachFrame;
    EXPECT_LT(sheetlayout::LayOutFrames(views, trim).width, editor.width);
}

// The same through the command line with the editor's spelling of the sheet options.
TEST(EditorSheet, CommandLineSheetAndRecordsMatchTheEditorsSheet) {
    SKIP_WITHOUT_EXPORTS();
    ScratchDir dir;
    RunResult r = ExportInProcess({"-b", (ExportsDir() / "layers_and_tags.aseprite").string(), "--sheet-type", "horizontal",
                                   "--sheet", (dir / "s.png").string(), "--data", (dir / "s.json").string(), "--format",
                                   "json-array"});
    ASSERT_EQ(r.status, 0) << r.err;
    const asefile::RgbaImage ours = flatten::ReadPng((dir / "s.png").string());
    const asefile::RgbaImage editor = flatten::ReadPng((ExportsDir() / "layers_and_tags.png").string());
    ASSERT_EQ(ours.width, editor.width);
    ASSERT_EQ(ours.height, editor.height);
    for (size_t i = 0; i < ours.pixels.size(); ++i)
        if (ours.pixels[i].a != 0 || editor.pixels[i].a != 0) {
            ASSERT_EQ(ours.pixels[i], editor.pixels[i]) << "pixel " << i;
        }
    std::vector<uint8_t> bytes = ReadBytes(dir / "s.json");
    const nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end());
    ASSERT_EQ(json["frames"].size(), 4u);
    for (size_t f = 0; f < 4; ++f) {
        const nlohmann::json& record = json["frames"][f];
        EXPECT_EQ(record["frame"], (nlohmann::json{{"x", 16 * f}, {"y", 0}, {"w", 16}, {"h", 16}}));
        EXPECT_EQ(record["trimmed"], false);
        EXPECT_EQ(record["spriteSourceSize"], (nlohmann::json{{"x", 0}, {"y", 0}, {"w", 16}, {"h", 16}}));
        EXPECT_EQ(record["sourceSize"], (nlohmann::json{{"w", 16}, {"h", 16}}));
    }
    EXPECT_EQ(json["meta"]["size"], (nlohmann::json{{"w", 64}, {"h", 16}}));
}

}  // namespace
}  // namespace flattener_test
