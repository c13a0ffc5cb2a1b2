// aseflatten with the editor's batch vocabulary: a table with a row per option (refusals
// included), the JSON layout sprite loaders read, split outputs, several inputs in one
// atlas, palette and gray PNGs, and the lists scripts parse.
#include <gtest/gtest.h>

#include "EditorFixtures.h"
#include <zlib.h>

#include "flatten/png/Png.h"

namespace flattener_test {
namespace {

using nlohmann::json;

// Runs aseflatten on small sprites built in memory and checks its exit status, its messages, the
// files it leaves, the decoded pixels and the JSON. The sprites come from the shared fixtures, and
// some tests first change them to add a grid, odd names, user data or a damaged stream. Each test
// writes its inputs into a ScratchDir, runs the tool there and reads the results back. The table
// of options goes further and gives every row its own output folder, with Replace putting real
// paths in place of the markers in arguments and messages.
std::string Replace(std::string text, const std::string& key, const std::string& value) {
    // The search resumes after the inserted value, so a value that contains the key is not
    // expanded again. The key must not be empty, because an empty key matches at every position
    // and the loop would not end.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

// One run of the program and what it must leave behind. The message is matched as a substring, so
// an empty one accepts any text. The file list is compared whole and in order, so it has to name
// every entry in the order that Entries returns them.
struct OptionCase {
    std::vector<std::string> args;  // $IN: the animation, $IN2: a copy named apart, $OUT/: the output folder
    int status;
    std::string message;             // in standard error, or standard output on success
    std::vector<std::string> files;  // the output folder afterwards
};

TEST(EditorOptions, EveryOptionDoesWhatItSaysOrIsRefused) {
    ScratchDir dir;
    asefile::writer::DocumentSpec spec = Animation();
    spec.gridWidth = 4;  // a 2 x 2 grid over the 8 x 6 canvas
    spec.gridHeight = 3;
    // The stems matter: {title} expands to them, and rows below expect "hero" and
    // "villain.aseprite" in messages and frame names.
    const fs::path input = dir.Write("hero.aseprite", asefile::writer::Write(spec));
    const fs::path second = dir.Write("villain.aseprite", asefile::writer::Write(Animation()));
    const std::vector<std::string> none;
    const std::vector<std::string> sheet = {"s.json", "s.png"};
    // Status 2 marks refused arguments and status 1 a file that cannot serve, here a palette file
    // without colours; both must leave the folder empty. Several rows sit just past a limit. A
    // crop 4096 wide at scale 16 is 65536 pixels, one more than a GIF side holds. A 4000x3000 crop
    // in 4x3 cells gives 1000 x 1000 cells, which four frames turn into 4000000 images. With
    // --sheet-rows 2 the four frames of height 6 stand in two rows, hence "h": 12.
    const std::vector<OptionCase> cases = {
        {{"--version"}, 0, "aseflatten 0.2.0\n", none},
        {{"-b", "$IN", "--save-as", "$OUT/f{frame}.png"}, 0, "", {"f0.png", "f1.png", "f2.png", "f3.png"}},
        {{"--batch", "$IN", "-o", "$OUT/f{frame}.png", "--oneframe"}, 0, "", {"f0.png"}},
        {{"$IN", "--save-as", "$OUT/f{frame}.png", "--frame-range", "1,2"}, 0, "", {"f1.png", "f2.png"}},
        {{"$IN", "--save-as", "$OUT/f{frame}.png", "--frame-range", "2,1"}, 2, "--frame-range 2,1: the range is reversed", none},
        {{"$IN", "--save-as", "$OUT/f{frame}.png", "--frame-range", "1-2"}, 2, "expected FROM,TO", none},
        {{"$IN", "--save-as", "$OUT/f{frame}.png", "--frame-tag", "jump"}, 0, "", {"f2.png", "f3.png"}},
        {{"$IN", "--save-as", "$OUT/f{frame}.png", "--tag", "nope"}, 2, "--tag 'nope': no tag has this name", none},
        {{"$IN", "-o", "$OUT/f.png", "--frame", "1", "--tag", "walk"}, 2, "excludes", none},
        {{"$IN", "-o", "$OUT/f.png", "--frame", "0", "--layer", "body/arm"}, 0, "", {"f.png"}},
        {{"$IN", "-o", "$OUT/f.png", "--frame", "0", "--layer", "arm"}, 0, "", {"f.png"}},
        {{"$IN", "-o", "$OUT/f.png", "--frame", "0", "--ignore-layer", "legs", "--all-layers"}, 0, "", {"f.png"}},
        {{"$IN", "-o", "$OUT/{layer}.png", "--frame", "0"}, 2, "arm.png'; put {group} in the name", none},
        {{"$IN", "-o", "$OUT/{group}-{layer}.png", "--frame", "0"}, 0, "", {"_-back.png", "body-arm.png", "legs-arm.png"}},
        {{"$IN", "-o", "$OUT/x.png", "--frame", "0", "--split-layers", "--all-layers", "--ignore-layer", "legs"},
         0,
         "",
         {"x (arm).png", "x (back).png", "x (ghost).png"}},
        {{"$IN", "-o", "$OUT/{tag}-{tagframe1}.png", "--split-tags"},
         0,
         "",
         {"jump-1.png", "jump-2.png", "walk-1.png", "walk-2.png", "walk-3.png"}},
        {{"$IN", "--sheet", "$OUT/s.png", "--data", "$OUT/s.json"}, 0, "", sheet},
        {{"$IN", "--sheet", "$OUT/s.png", "--data", "$OUT/s.json", "--format", "json-array"}, 0, "", sheet},
        {{"$IN", "--sheet", "$OUT/s.png", "--data", "$OUT/s.json", "--format", "xml"},
         2,
         "--format xml: expected json-hash",
         none},
        {{"$IN", "--sheet", "$OUT/s.png", "--sheet-type", "vertical"}, 0, "", {"s.png"}},
        {{"$IN", "--sheet", "$OUT/s.png", "--sheet-type", "rows", "--sheet-columns", "3"}, 0, "", {"s.png"}},
        {{"$IN", "--sheet", "$OUT/s.png", "--sheet-type", "columns", "--sheet-rows", "3"}, 0, "", {"s.png"}},
        {{"$IN", "--sheet", "$OUT/s.png", "--sheet-type", "diagonal"}, 2, "--sheet-type", none},
        {{"$IN", "--sheet", "$OUT/s.png", "--data", "", "--list-tags"}, 0, "\"frameTags\"", {"s.png"}},
        {{"$IN", "--data", "$OUT/s.json"}, 2, "--data needs --sheet", none},
        {{"$IN", "--list-layers"}, 0, "back\narm\nbody\narm\nlegs\n", none},
        {{"$IN", "--list-layer-hierarchy"}, 0, "back\nbody/\n  arm\nlegs/\n  arm\n", none},
        {{"$IN", "--list-tags"}, 0, "walk\njump\n", none},
        {{"$IN", "--list-slices"}, 0, "hitbox\n", none},
        {{"$IN", "--list", "--format", "json"}, 0, "\"path\": \"legs/arm\"", none},
        {{"$IN", "-o", "$OUT/f{frame}.png", "--color-mode", "rgb"}, 0, "", {"f0.png", "f1.png", "f2.png", "f3.png"}},
        {{"$IN", "-o", "$OUT/f{frame}.png", "--color-mode", "indexed"}, 0, "", {"f0.png", "f1.png", "f2.png", "f3.png"}},
        {{"$IN", "-o", "$OUT/f.png", "--frame", "0", "--color-mode", "indexed", "--dithering-algorithm", "ordered"},
         0,
         "",
         {"f.png"}},
        {{"$IN", "--sheet", "$OUT/s.png", "--color-mode", "grayscale"}, 0, "", {"s.png"}},
        {{"$IN", "-o", "$OUT/f.png", "--color-mode", "sepia"}, 2, "--color-mode sepia: expected rgb, indexed or grayscale", none},
        {{"$IN", "-o", "$OUT/f.png", "--frame", "0", "--palette", "$IN2"},
         2,
         "--palette sets the colours of indexed outputs: add --color-mode indexed",
         none},
        {{"$IN", "-o", "$OUT/f.png", "--frame", "0", "--color-mode", "indexed", "--palette", "$IN2"},
         1,
         "villain.aseprite: no colours in it",
         none},
        {{"$IN", "-o", "$OUT/a.gif", "--color-mode", "grayscale"}, 0, "", {"a.gif"}},
        {{"$IN", "--split-layers", "-o", "$OUT/{layer}.gif"},
         2,
         "two animations would be written to '$OUT/arm.gif'; put {group} in the name",
         none},
        {{"$IN", "-o", "$OUT/a.gif", "--crop", "0,0,4096,1", "--scale", "16"},
         2,
         "the frames would be 65536x16 pixels; a GIF holds at most 65535 a side",
         none},
        {{"$IN", "-o", "$OUT/f{fame}.png"}, 2, "unknown placeholder '{fame}'", none},
        {{"$IN", "--sheet", "$OUT/s.png", "--filename-format", "{title}_{frame001}"}, 0, "", {"s.png"}},
        {{"$IN", "--sheet", "$OUT/s.png", "--filename-format", "{nope}"},
         2,
         "--filename-format '{nope}': unknown placeholder",
         none},
        {{"$IN", "--sheet", "$OUT/s.png", "--data", "$OUT/s.json", "--filename-format", "{title}"},
         2,
         "two frames are named 'hero'; frame names must differ (add {frame}, {layer} or {tag})",
         none},
        {{"$IN", "--sheet", "$OUT/s.png", "--data", "$OUT/s.json", "--filename-format", "{title}", "--format", "json-array"},
         2,
         "two frames are named 'hero'",
         none},
        {{"$IN", "$IN2", "--sheet", "$OUT/s.png", "--data", "$OUT/s.json", "--filename-format", "{frame}", "--format",
          "json-array"},
         2,
         "two frames are named '0'; frame names must differ (add {title} for several files)",
         none},
        {{"$IN", "$IN2", "--sheet", "$OUT/s.png", "--data", "$OUT/s.json", "--filename-format", "{title} {frame}"}, 0, "", sheet},
        {{"$IN", "--sheet", "$OUT/s.png", "--tagname-format", "{tag}-{bad}"}, 2, "unknown placeholder", none},
        {{"$IN", "--sheet", "$OUT/s.png", "--data", "", "--list-tags", "--tagname-format", "{title}-{tag}"},
         0,
         "\"hero-jump\"",
         {"s.png"}},
        {{"$IN", "--sheet", "$OUT/s.png", "--data", "-", "--sheet-rows", "2"}, 0, "\"h\": 12", {"s.png"}},
        {{"$IN", "-o", "$OUT/f.png"}, 2, "4 frames would get this name", none},
        {{"$IN", "$IN", "-o", "$OUT/f{frame}.png"}, 2, "two frames would be written to", none},
        {{"$IN", "--sheet", "$OUT/s.png", "--scale", "1"}, 0, "", {"s.png"}},
        {{"$IN", "-o", "$OUT/c{frame}.png", "--crop", "1,1,4,3"}, 0, "", {"c0.png", "c1.png", "c2.png", "c3.png"}},
        {{"$IN", "-o", "$OUT/c.png", "--crop", "1,1,4"}, 2, "--crop '1,1,4': expected X,Y,WIDTH,HEIGHT", none},
        {{"$IN", "-o", "$OUT/c.png", "--crop", "1,1,0,3"}, 2, "expected X,Y,WIDTH,HEIGHT", none},
        {{"$IN", "-o", "$OUT/s{frame}.png", "--slice", "hitbox", "--tag", "jump"}, 0, "", {"s2.png", "s3.png"}},
        {{"$IN", "-o", "$OUT/s.png", "--slice", "nope"},
         2,
         "--slice 'nope': no slice has this name (the file's slices: 'hitbox')",
         none},
        {{"$IN", "-o", "$OUT/x.png", "--frame", "0", "--split-slices"}, 0, "", {"x (hitbox).png"}},
        {{"$IN", "-o", "$OUT/{slice}-{frame}.png", "--frames", "1-2"}, 0, "", {"hitbox-1.png", "hitbox-2.png"}},
        {{"$IN", "--sheet", "$OUT/s.png", "--data", "-", "--split-slices", "--frame", "0"},
         0,
         "\"hero (hitbox) 0.aseprite\"",
         {"s.png"}},
        {{"$IN", "-o", "$OUT/{slice}.png", "--frame", "0", "--split-grid"}, 0, "", {"0_0.png", "0_1.png", "1_0.png", "1_1.png"}},
        {{"$IN", "-o", "$OUT/g.png", "--slice", "hitbox", "--split-grid"}, 2, "choose one way of cutting", none},
        {{"$IN", "-o", "$OUT/{slice}.png", "--split-grid", "--crop", "0,0,4000,3000"},
         2,
         "--split-grid: 1000000 cells of 4 frames are more than 1048576 images",
         none},
        {{"$IN", "-o", "$OUT/new/f{frame}.png", "--preview"}, 0, "would write $OUT/new/f3.png\n", none},
        {{"$IN", "-p", "--sheet", "$OUT/s.png", "--data", "$OUT/s.json"},
         0,
         "would write $OUT/s.png\nwould write $OUT/s.json\n",
         none},
        {{"$IN", "-o", "$OUT/f.png", "--frame", "0", "--verbose"}, 0, "", {"f.png"}},
        {{"$IN", "-o", "$OUT/f.png", "--frame", "0", "-v", "--debug"}, 0, "", {"f.png"}},
    };
    // The layout options: each makes a sheet (the layout tests check what it holds).
    for (const char* flag :
         {"--trim", "--trim-sprite", "--trim-by-grid", "--ignore-empty", "--extrude", "--merge-duplicates", "--sheet-pack"})
        const_cast<std::vector<OptionCase>&>(cases).push_back({{"$IN", "--sheet", "$OUT/s.png", flag}, 0, "", {"s.png"}});
    // These options take a number, so they get their own loop with the value 2, which all four
    // accept.
    for (const char* option : {"--shape-padding", "--border-padding", "--inner-padding", "--scale"})
        const_cast<std::vector<OptionCase>&>(cases).push_back({{"$IN", "--sheet", "$OUT/s.png", option, "2"}, 0, "", {"s.png"}});
    // The limit of 4096 leaves ample room: four frames 8 pixels wide need only 32 in one row.
    for (const char* option : {"--sheet-width", "--sheet-height"})
        const_cast<std::vector<OptionCase>&>(cases).push_back(
            {{"$IN", "--sheet", "$OUT/s.png", option, "4096"}, 0, "", {"s.png"}});
    // A fraction is refused with status 2 instead of being rounded, and no sheet is written.
    const_cast<std::vector<OptionCase>&>(cases).push_back(
        {{"$IN", "--sheet", "$OUT/s.png", "--scale", "2.5"}, 2, "--scale 2.5: expected a whole number from 1 to 16", none});
    for (const OptionCase& c : cases) {
        // A new folder for each row keeps files of an earlier row from satisfying or spoiling the
        // comparison of entries.
        ScratchDir out;
        std::vector<std::string> args;
        // $IN2 has to be replaced before $IN, which is its prefix. In the other order "$IN2" would
        // turn into the path of the first input followed by a 2.
        for (const std::string& a : c.args)
            args.push_back(
                Replace(Replace(Replace(a, "$IN2", second.string()), "$IN", input.string()), "$OUT", out.path().string()));
        RunResult r = RunAseflatten(args);
        // The label for failures leaves out the first argument, which is the input in nearly every
        // row. A row with a single argument, such as --version, is labelled with that argument.
        std::string where = c.args.size() > 1 ? c.args[1] + " " + (c.args.size() > 2 ? c.args[2] : "") : c.args[0];
        for (size_t i = 3; i < c.args.size(); ++i) where += " " + c.args[i];
        EXPECT_EQ(r.status, c.status) << where << "\n" << r.err;
        // Only a successful row with a message is looked up in standard output. Every other row
        // looks in standard error.
        const std::string& text = c.status == 0 && !c.message.empty() ? r.out : r.err;
        // Messages may name output paths, so $OUT is expanded here with the same folder that the
        // arguments received.
        EXPECT_NE(text.find(Replace(c.message, "$OUT", out.path().string())), std::string::npos)
            << where << "\nstdout: " << r.out << "\nstderr: " << r.err;
        // For refused, listing and preview rows this also proves that nothing was written.
        EXPECT_EQ(out.Entries(), c.files) << where;
    }
}

// Each cut shows the part of the whole frame it names, clear outside the canvas.
TEST(EditorOptions, CutsShowThePartOfTheCanvasTheyName) {
    ScratchDir dir;
    asefile::writer::DocumentSpec spec = Animation();
    spec.gridWidth = 4;
    spec.gridHeight = 3;
    const std::string input = dir.Write("hero.aseprite", asefile::writer::Write(spec)).string();
    // The uncut frames serve as the reference. They are rendered with --all-layers, as the cuts
    // below are, so the hidden layer appears on both sides.
    ASSERT_EQ(ExportInProcess({input, "-o", (dir / "full{frame}.png").string(), "--all-layers"}).status, 0);
    // One cut: the arguments that make it, the output file to open, the number of the full frame
    // to compare it with, and the expected rectangle in canvas coordinates. The rectangle may
    // reach past the canvas.
    struct Case {
        std::vector<std::string> args;
        std::string file;
        int frame, x, y, w, h;
    };
    // The crop at 6,4 keeps only 2x2 pixels of the 8x6 canvas, and the rest of its 4x4 image must
    // be clear. Frame 3 has no slice key of its own and uses the one set at frame 2. In the last
    // row the grid stays aligned to the canvas rather than to the crop: the crop covers columns 2
    // to 5, so the cell that begins at column 4 is cut to a width of 2.
    const std::vector<Case> cases = {
        {{"--crop", "1,1,4,3", "-o", "crop{frame}.png"}, "crop2.png", 2, 1, 1, 4, 3},
        {{"--crop", "6,4,4,4", "-o", "edge{frame}.png"}, "edge1.png", 1, 6, 4, 4, 4},
        {{"--slice", "hitbox", "-o", "slice{frame}.png"}, "slice1.png", 1, 1, 1, 2, 2},  // the key of frame 0 holds
        {{"--slice", "hitbox", "-o", "slice{frame}.png"}, "slice3.png", 3, 3, 1, 2, 3},
        {{"--split-grid", "-o", "{slice}-{frame}.png"}, "1_1-0.png", 0, 4, 3, 4, 3},
        {{"--split-grid", "--crop", "2,0,4,6", "-o", "{slice}-{frame}.png"}, "1_1-3.png", 3, 4, 3, 2, 3},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {input, "--all-layers"};
        // Arguments ending in .png are output names and are placed in the scratch folder; the
        // others pass through unchanged.
        for (const std::string& a : c.args) args.push_back(a.ends_with(".png") ? (dir / a).string() : a);
        RunResult r = RunAseflatten(args);
        ASSERT_EQ(r.status, 0) << c.file << r.err;
        const asefile::RgbaImage full = flatten::ReadPng((dir / ("full" + std::to_string(c.frame) + ".png")).string());
        const asefile::RgbaImage cut = flatten::ReadPng((dir / c.file).string());
        // The size is asserted, not just expected, because the loops below index the cut's pixels
        // by the expected width and height.
        ASSERT_EQ(cut.width, uint32_t(c.w)) << c.file;
        ASSERT_EQ(cut.height, uint32_t(c.h)) << c.file;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                // A position in the cut is moved by the cut's origin to find its place on the
                // canvas. In the crop at 6,4 the pixel x = 3 falls on column 9, beyond the width
                // of 8, so a clear pixel is wanted.
                const int fx = c.x + x, fy = c.y + y;
                const bool inside = fx < int(full.width) && fy < int(full.height);
                const asefile::Rgba want = inside ? full.pixels[size_t(fy) * full.width + size_t(fx)] : asefile::Rgba{};
                const asefile::Rgba got = cut.pixels[size_t(y) * cut.width + size_t(x)];
                // Where the canvas is clear only alpha is compared, because the colour stored
                // under zero alpha does not show.
                EXPECT_TRUE(want.a == 0 ? got.a == 0 : got == want) << c.file << " " << x << "," << y;
            }
    }
    // --verbose says what was read and written; --debug every image rendered.
    RunResult verbose = RunAseflatten({input, "-o", (dir / "v.png").string(), "--frame", "1", "--verbose"});
    // The count of six layers includes the two groups and the hidden layer.
    EXPECT_NE(verbose.err.find("verbose: read " + input + ": 8x6, 4 frames, 6 layers, 2 tags, 1 slice"), std::string::npos)
        << verbose.err;
    EXPECT_NE(verbose.err.find("verbose: wrote " + (dir / "v.png").string()), std::string::npos) << verbose.err;
    // The verbose level must not bring in the lines of the debug level.
    EXPECT_EQ(verbose.err.find("debug:"), std::string::npos);
    RunResult debug = RunAseflatten({input, "-o", (dir / "d.png").string(), "--frame", "1", "--debug", "--crop", "0,0,2,2"});
    EXPECT_NE(debug.err.find("debug: rendered frame 1 of " + input + "\n"), std::string::npos) << debug.err;
    EXPECT_NE(debug.err.find("debug: cut frame 1 to 0,0,2,2"), std::string::npos) << debug.err;
    // The cells of a grid share one flattening of their frame.
    RunResult grid = RunAseflatten({input, "-o", (dir / "{slice}.png").string(), "--frame", "0", "--split-grid", "--debug"});
    ASSERT_EQ(grid.status, 0) << grid.err;
    // Counts how often a text occurs in the log of the grid run.
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = grid.err.find(what); at != std::string::npos; at = grid.err.find(what, at + 1)) ++n;
        return n;
    };
    // The 4x3 grid divides the 8x6 canvas into four cells, so one rendering has to be followed by
    // four cuts.
    EXPECT_EQ(count("debug: rendered frame 0 "), 1u) << grid.err;
    EXPECT_EQ(count("debug: cut frame 0 "), 4u) << grid.err;
}

TEST(EditorJson, FramesAndMetaFollowTheEditorsLayout) {
    ScratchDir dir;
    const fs::path input = dir.Write("hero.aseprite", asefile::writer::Write(Animation()));
    fs::create_directories(dir / "data");  // the sheet's folder is made by the run
    RunResult r = ExportInProcess({"-b", input.string(), "--sheet", (dir / "img" / "hero.png").string(), "--data",
                                   (dir / "data" / "hero.json").string(), "--list-tags", "--list-layers", "--list-slices",
                                   "--sheet-columns", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    json j = ReadJson(dir / "data" / "hero.json");
    ASSERT_TRUE(j["frames"].is_object());
    // With the default format the frames form an object keyed by frame name. The names are built
    // from the file's title, the frame number and its extension.
    std::vector<std::string> keys;
    for (auto& [key, value] : j["frames"].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"hero 0.aseprite", "hero 1.aseprite", "hero 2.aseprite", "hero 3.aseprite"}));
    // With two columns, frame 3 falls in column 3 % 2 = 1 and row 3 / 2 = 1, which puts it at x =
    // 8, y = 6. The full sheet is therefore 16x12.
    const json& third = j["frames"]["hero 3.aseprite"];
    std::vector<std::string> fields;
    for (auto& [key, value] : third.items()) fields.push_back(key);
    // nlohmann::json sorts keys; the file keeps the editor's order, checked on the text below.
    EXPECT_EQ(third["frame"], json({{"x", 8}, {"y", 6}, {"w", 8}, {"h", 6}}));
    EXPECT_EQ(third["spriteSourceSize"], json({{"x", 0}, {"y", 0}, {"w", 8}, {"h", 6}}));
    EXPECT_EQ(third["sourceSize"], json({{"w", 8}, {"h", 6}}));
    EXPECT_EQ(third["duration"], 130);
    EXPECT_EQ(third["rotated"], false);
    EXPECT_EQ(third["trimmed"], false);
    // Together with the checks above, the count shows that a record holds these six fields and
    // nothing more.
    EXPECT_EQ(fields.size(), 6u);
    std::vector<uint8_t> bytes = ReadBytes(dir / "data" / "hero.json");
    std::string text(bytes.begin(), bytes.end());
    // The order can be checked only on the raw text. Each field is searched from the start of the
    // first record, and its position must lie beyond that of the field before it. The quotes
    // belong to the search, so "frame" does not match "frames".
    const size_t record = text.find("\"hero 0.aseprite\"");
    size_t last = record;
    for (const char* field :
         {"\"frame\"", "\"rotated\"", "\"trimmed\"", "\"spriteSourceSize\"", "\"sourceSize\"", "\"duration\""}) {
        size_t at = text.find(field, record);
        EXPECT_GT(at, last) << field << " out of the editor's order";
        last = at;
    }
    const json& meta = j["meta"];
    // Loaders pick the editor's layout by finding this word in meta.app.
    EXPECT_NE(meta["app"].get<std::string>().find("aseprite"), std::string::npos);
    // rfind with start position 0 can match only at the beginning, so this tests that the name
    // starts with aseflatten.
    EXPECT_EQ(meta["app"].get<std::string>().rfind("aseflatten", 0), 0u);
    EXPECT_EQ(meta["version"], "0.2.0");
    // The image path is relative to the folder of the JSON file: up out of data, then into img.
    // Further down, where both files share a folder, the bare file name is expected.
    EXPECT_EQ(meta["image"], "../img/hero.png");
    EXPECT_EQ(meta["format"], "RGBA8888");
    EXPECT_EQ(meta["size"], json({{"w", 16}, {"h", 12}}));
    EXPECT_EQ(meta["scale"], "1");
    // Both ends of a tag are inclusive, and colours are written as red, green, blue and alpha in
    // hexadecimal. The second tag is stored with direction 2 in the fixture, which has to come out
    // as "pingpong".
    EXPECT_EQ(meta["frameTags"], json::parse(R"([
        {"name": "walk", "from": 0, "to": 2, "direction": "forward", "color": "#ff0000ff"},
        {"name": "jump", "from": 2, "to": 3, "direction": "pingpong", "color": "#0000ffff"}])"));
    // Entries run from the bottom layer up, with each group listed before its children: back,
    // body, arm, legs, arm. The group field is what tells the two layers named "arm" apart. A
    // group's own entry holds only its name.
    EXPECT_EQ(meta["layers"][2], json({{"name", "arm"}, {"group", "body"}, {"opacity", 255}, {"blendMode", "normal"}}));
    EXPECT_EQ(meta["layers"][4], json({{"name", "arm"}, {"group", "legs"}, {"opacity", 200}, {"blendMode", "screen"}}));
    EXPECT_EQ(meta["layers"][1], json({{"name", "body"}}));
    EXPECT_EQ(meta["slices"][0]["keys"][1],
              json({{"frame", 2}, {"bounds", {{"x", 3}, {"y", 1}, {"w", 2}, {"h", 3}}}, {"pivot", {{"x", 1}, {"y", 2}}}}));

    // Without the list flags the arrays are not written, as the editor does.
    ASSERT_EQ(ExportInProcess({input.string(), "--sheet", (dir / "b.png").string(), "--data", (dir / "b.json").string(),
                               "--format", "json-array"})
                  .status,
              0);
    // In the array format the frame's name moves from the object key into a "filename" field.
    json b = ReadJson(dir / "b.json");
    EXPECT_FALSE(b["meta"].contains("frameTags"));
    EXPECT_FALSE(b["meta"].contains("layers"));
    EXPECT_EQ(b["frames"][1]["filename"], "hero 1.aseprite");
    EXPECT_EQ(b["meta"]["image"], "b.png");
}

TEST(EditorJson, TagsAndSliceKeysAreRenumberedToTheSheetsFrames) {
    ScratchDir dir;
    const fs::path input = dir.Write("hero.aseprite", asefile::writer::Write(Animation()));
    // The frames selected for the sheet, and the tags and slice keys that must come out, reduced
    // to the numbers that selection changes.
    struct Case {
        std::vector<std::string> selection;
        json tags;       // [name, from, to] each
        json sliceKeys;  // [frame, x] each
    };
    // Numbers count positions in the sheet, not frames of the file. For frames 1-3, "walk" (0 to
    // 2) loses its first frame and becomes 0 to 1, and "jump" (2 to 3) becomes 1 to 2. The slice
    // key set at frame 0 still governs frame 1, so it moves to position 0 with its x of 1. A tag
    // with no frame in the sheet is left out, as "walk" is for frame 3. Splitting by tags gives
    // five frames, since file frame 2 appears under both tags, and "jump" takes positions 3 and 4.
    for (const Case& c : std::vector<Case>{
             {{}, json::parse(R"([["walk",0,2],["jump",2,3]])"), json::parse("[[0,1],[2,3]]")},
             {{"--frames", "1-3"}, json::parse(R"([["walk",0,1],["jump",1,2]])"), json::parse("[[0,1],[1,3]]")},
             {{"--tag", "jump"}, json::parse(R"([["walk",0,0],["jump",0,1]])"), json::parse("[[0,3]]")},
             {{"--frame", "3"}, json::parse(R"([["jump",0,0]])"), json::parse("[[0,3]]")},
             {{"--split-tags"}, json::parse(R"([["walk",0,2],["jump",3,4]])"), json::parse("[[0,1],[2,3]]")},
         }) {
        std::vector<std::string> args = {
            input.string(), "--sheet",      (dir / "s.png").string(), "--data", (dir / "s.json").string(),
            "--list-tags",  "--list-slices"};
        args.insert(args.end(), c.selection.begin(), c.selection.end());
        RunResult r = ExportInProcess(args);
        ASSERT_EQ(r.status, 0) << r.err;
        json j = ReadJson(dir / "s.json");
        json tags = json::array(), keys = json::array();
        // Only the name and range are kept, so colour and direction do not enter the comparison.
        // The slice keys are reduced in the same way to their frame and the x of their bounds,
        // which tells the two keys apart.
        for (const json& t : j["meta"]["frameTags"]) tags.push_back({t["name"], t["from"], t["to"]});
        for (const json& k : j["meta"]["slices"][0]["keys"]) keys.push_back({k["frame"], k["bounds"]["x"]});
        EXPECT_EQ(tags, c.tags) << json(c.selection);
        EXPECT_EQ(keys, c.sliceKeys) << json(c.selection);
    }
}

TEST(EditorJson, NamesThatAreNotUtf8AreWrittenAsReplacementCharacters) {
    asefile::writer::DocumentSpec d = Animation();
    // None of the three names is valid UTF-8: 0xE9 begins a longer sequence that the string cuts
    // short, and 0xFF and 0xC0 do not occur in UTF-8 at all. A hexadecimal escape in C++ takes in
    // every hex digit that follows, so the letter after such an escape must not be one of a to f.
    d.layers[0].name = "caf\xe9";
    d.tags[0].name = "w\xfflk";
    // The assignment replaces the fixture's chunks, so "hitbox" is gone and the oddly named slice
    // is the first one in the output.
    d.frames[0].extraChunks = {SliceChunk("hit\xc0", {{0, 0, 0, 1, 1}}, false)};
    ScratchDir dir;
    const fs::path input = dir.Write("odd.aseprite", asefile::writer::Write(d));
    RunResult r = RunAseflatten({input.string(), "--sheet", (dir / "s.png").string(), "--data", (dir / "s.json").string(),
                                 "--list-tags", "--list-layers", "--list-slices", "--format", "json-array"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Equal first and last positions mean the text does not occur twice, although three names need
    // replacing.
    EXPECT_EQ(r.err.find("U+FFFD"), r.err.rfind("U+FFFD")) << "warned once: " << r.err;
    EXPECT_NE(r.err.find("warning"), std::string::npos) << r.err;
    json j = ReadJson(dir / "s.json");
    // The three bytes EF BF BD are U+FFFD in UTF-8. One bad byte becomes one such character, and
    // the letters around it stay as they were.
    EXPECT_EQ(j["meta"]["layers"][0]["name"], "caf\xef\xbf\xbd");
    EXPECT_EQ(j["meta"]["frameTags"][0]["name"], "w\xef\xbf\xbdlk");
    EXPECT_EQ(j["meta"]["slices"][0]["name"], "hit\xef\xbf\xbd");
    // Listing to standard output has to replace the bytes as well, or the result could not be
    // parsed as JSON.
    RunResult list = RunAseflatten({input.string(), "--list", "--format", "json"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(json::parse(list.out)["layers"][0]["name"], "caf\xef\xbf\xbd");
}

TEST(EditorJson, SeveralInputsMakeOneAtlasAndTitleKeepsFramesApart) {
    ScratchDir dir;
    const fs::path hero = dir.Write("hero.aseprite", asefile::writer::Write(Animation()));
    const fs::path coin = dir.Write("coin.aseprite", asefile::writer::Write(Gray()));
    RunResult r = ExportInProcess({hero.string(), coin.string(), "--sheet", (dir / "atlas.png").string(), "--data",
                                   (dir / "atlas.json").string(), "--list-tags", "-j", "4"});
    ASSERT_EQ(r.status, 0) << r.err;
    json j = ReadJson(dir / "atlas.json");
    ASSERT_EQ(j["frames"].size(), 5u);
    // Frames of both files stand in one row: four of width 8 take up 32 pixels, so the coin begins
    // at x = 32. The sheet is 32 + 4 = 36 wide and as high as its tallest frame, 6.
    EXPECT_EQ(j["frames"]["coin 0.aseprite"]["frame"], json({{"x", 32}, {"y", 0}, {"w", 4}, {"h", 4}}));
    EXPECT_EQ(j["meta"]["size"], json({{"w", 36}, {"h", 6}}));
    EXPECT_EQ(j["meta"]["format"], "RGBA8888");  // RGBA and gray together: RGBA
    // A stream found broken while rendering is reported with its file.
    asefile::writer::DocumentSpec broken = Gray();
    std::vector<uint8_t> body = {4, 0, 4, 0};  // 4x4 gray pixels are 32 bytes; the stream holds 8
    std::vector<uint8_t> eight(8, 7), packed(compressBound(8));
    // compress uses this variable in both directions: it holds the room available on entry and the
    // packed length on return. Only that many bytes are copied into the body below.
    uLongf packedSize = packed.size();
    ASSERT_EQ(compress(packed.data(), &packedSize, eight.data(), eight.size()), Z_OK);
    body.insert(body.end(), packed.begin(), packed.begin() + long(packedSize));
    // The stream itself unpacks without error but holds 8 of the 32 bytes that the stated size
    // needs, so the fault lies in the amount of data and not in the compression.
    broken.frames[0].cels[0].bodyOverride = body;
    const fs::path bad = dir.Write("bad.aseprite", asefile::writer::Write(broken));
    RunResult failed = RunAseflatten({hero.string(), bad.string(), "--sheet", (dir / "no.png").string()});
    // Status 1 stands for an input that cannot be used, unlike the 2 given for refused arguments.
    // The first input is sound, yet no sheet may remain.
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("aseflatten: " + bad.string() + ": "), std::string::npos) << failed.err;
    EXPECT_FALSE(fs::exists(dir / "no.png")) << failed.err;
    asefile::RgbaImage atlas = flatten::ReadPng((dir / "atlas.png").string());
    ASSERT_EQ(ExportInProcess({hero.string(), coin.string(), "-o", (dir / "{title}-{frame}.png").string()}).status, 0);
    // Each name is paired with the x of its frame in the atlas: frame 2 of the hero starts at 2 *
    // 8 = 16 and the coin at 32. Frames touch the top edge, so a row of the frame is the same row
    // of the atlas.
    for (const auto& [name, x] : std::vector<std::pair<std::string, uint32_t>>{{"hero-2.png", 16}, {"coin-0.png", 32}}) {
        asefile::RgbaImage frame = flatten::ReadPng((dir / name).string());
        for (uint32_t y = 0; y < frame.height; ++y)
            for (uint32_t fx = 0; fx < frame.width; ++fx)
                ASSERT_EQ(atlas.pixels[y * atlas.width + x + fx], frame.pixels[y * frame.width + fx])
                    << name << " " << fx << "," << y;
    }
}

TEST(EditorLists, ListAsJsonDescribesTheDocumentForScripts) {
    ScratchDir dir;
    asefile::writer::DocumentSpec spec = Animation();
    spec.palette = {{1, 2, 3, 255}, {4, 5, 6, 255}, {7, 8, 9, 255}};  // an RGBA file with a palette
    // Layer 3 is the group "legs". The flags are added to those it already has, so it stays
    // editable; layer 2 keeps its own flags and serves as the comparison below.
    spec.layers[3].flags |= asefile::kLayerLocked | asefile::kLayerCollapsed | asefile::kLayerPrefersLinkedCels;
    // User data after the last cel of frame 1 belongs to that cel (layer 5): text, colour and
    // two property maps (the user's and extension 7's).
    std::vector<uint8_t> maps;
    // These helpers append to maps in the file's byte order: the low byte first, the low half of a
    // 32-bit number first, and text as a 16-bit length followed by its bytes without a terminator.
    auto u16 = [&](uint16_t v) { maps.insert(maps.end(), {uint8_t(v), uint8_t(v >> 8)}); };
    auto u32 = [&](uint32_t v) { u16(uint16_t(v)), u16(uint16_t(v >> 16)); };
    auto text = [&](const std::string& t) { u16(uint16_t(t.size())), maps.insert(maps.end(), t.begin(), t.end()); };
    u32(2);
    // Each map starts with its key and its number of properties, and key 0 is the user's own map,
    // listed under an empty name. A property is a name, a type and a value.
    u32(0), u32(3);
    text("hp"), u16(0x06), u32(uint32_t(-5));
    text("pos"), u16(0x0E), u32(2), u32(3);
    // A list gives its length and one element type for all elements, so the two texts follow
    // without a type of their own.
    text("tags"), u16(0x11), u32(2), u16(0x0D), text("a"), text("b");
    u32(7), u32(1);
    text("on"), u16(0x01), maps.push_back(1);
    // The leading 7, stored in four bytes, sets the bits for text, colour and properties, so all
    // three parts must follow in this order. The colour bytes 10, 20, 30, 255 come back as
    // "#0a141eff".
    std::vector<uint8_t> celData = {7, 0, 0, 0, 3, 0, 'h', 'i', 't', 10, 20, 30, 255};
    // The stated size of the property block includes its own four bytes, hence the + 4.
    const uint32_t size = uint32_t(maps.size() + 4);
    celData.insert(celData.end(), {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)});
    celData.insert(celData.end(), maps.begin(), maps.end());
    spec.frames[1].extraChunks.push_back({0x2020, celData, std::nullopt});
    // A block that breaks off is listed as an error, the rest of the document as usual.
    std::vector<uint8_t> broken(celData.begin(), celData.end() - 3);
    // The last three bytes are missing while the stated size is unchanged, so the block promises
    // more than the chunk contains.
    spec.frames[2].extraChunks.push_back({0x2020, broken, std::nullopt});
    const fs::path input = dir.Write("hero.aseprite", asefile::writer::Write(spec));
    RunResult r = RunAseflatten({input.string(), "--list", "--format", "json"});
    ASSERT_EQ(r.status, 0) << r.err;
    json j = json::parse(r.out);
    EXPECT_EQ(j["width"], 8);
    EXPECT_EQ(j["colorMode"], "rgba");
    ASSERT_EQ(j["layers"].size(), 6u);
    EXPECT_EQ(j["layers"][4]["path"], "legs/arm");
    // The parent is given as the index of a layer, here the group "legs", so a script can rebuild
    // the tree without splitting paths.
    EXPECT_EQ(j["layers"][4]["parent"], 3);
    EXPECT_EQ(j["layers"][4]["blendMode"], "screen");
    EXPECT_EQ(j["layers"][4]["opacity"], 200);
    EXPECT_EQ(j["layers"][3]["type"], "group");
    EXPECT_EQ(j["layers"][5]["visible"], false);
    EXPECT_EQ(j["paletteSize"], 3);
    // Layer 3 must show all four flags and layer 2 only "editable", which proves that each flag is
    // read for its own layer.
    for (const char* flag : {"movementLocked", "collapsed", "prefersLinkedCels", "editable"}) {
        EXPECT_EQ(j["layers"][3][flag], true) << flag;
        EXPECT_EQ(j["layers"][2][flag], std::string(flag) == "editable") << flag;
    }
    // Frame 3 lasts 100 + 10 * 3 = 130 ms, and its four cels include the one on the hidden layer.
    EXPECT_EQ(j["frames"][3], json({{"index", 3}, {"duration", 130}, {"cels", 4}}));
    EXPECT_EQ(j["frames"][1]["celUserData"], json::parse(R"([{"layer": 5, "data": "hit", "userColor": "#0a141eff", "properties":
        {"": {"hp": -5, "pos": {"x": 2, "y": 3}, "tags": ["a", "b"]}, "7": {"on": true}}}])"));
    // The error takes the place of the maps, so nothing read from the damaged block is passed on
    // as a property.
    EXPECT_EQ(j["frames"][2]["celUserData"][0]["properties"].size(), 1u);
    // Three bytes were cut from the end, so the chunk holds size - 3 of the size bytes that the
    // block announces.
    EXPECT_EQ(j["frames"][2]["celUserData"][0]["properties"]["error"],
              "properties: the block says " + std::to_string(size) + " bytes, the chunk holds " + std::to_string(size - 3));
    EXPECT_EQ(j["tags"][1]["direction"], "pingpong");
    EXPECT_EQ(j["slices"][0]["keys"][1]["frame"], 2);  // file frames, not renumbered
    // Several files: an array, one document each.
    RunResult two = RunAseflatten({input.string(), input.string(), "--list", "--format", "json"});
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(json::parse(two.out).size(), 2u);
}

TEST(EditorPng, IndexedAndGraySpritesKeepTheirModeWithTheSamePixels) {
    ScratchDir dir;
    const fs::path indexed = dir.Write("indexed.aseprite", asefile::writer::Write(Indexed()));
    const fs::path gray = dir.Write("gray.aseprite", asefile::writer::Write(Gray()));
    struct Case {
        fs::path input;
        int colorType;
    };
    // The palette sprite has to give PNG colour type 3 and the grayscale sprite type 4 when no
    // colour mode is asked for.
    for (const Case& c : std::vector<Case>{{indexed, 3}, {gray, 4}}) {
        const std::string kept = (dir / "kept.png").string(), rgb = (dir / "rgb.png").string();
        ASSERT_EQ(ExportInProcess({c.input.string(), "--frame", "0", "-o", kept}).status, 0);
        // The same frame forced to RGB is written as RGBA, type 6, and serves as the reference for
        // the pixels.
        ASSERT_EQ(ExportInProcess({c.input.string(), "--frame", "0", "-o", rgb, "--color-mode", "rgb"}).status, 0);
        EXPECT_EQ(PngColorType(kept), c.colorType) << c.input;
        EXPECT_EQ(PngColorType(rgb), 6) << c.input;
        // Every pixel decodes the same; a clear one may carry the palette's colour, as the editor writes it.
        std::vector<asefile::Rgba> a = flatten::ReadPng(kept).pixels, b = flatten::ReadPng(rgb).pixels;
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].a != 0 || b[i].a != 0) {
                // Pixels that are clear in both images are passed over, so only a visible
                // difference fails.
                ASSERT_EQ(a[i], b[i]) << c.input << " pixel " << i;
            }
    }
    // An indexed sheet is a palette PNG and says so in the JSON.
    RunResult r = ExportInProcess({indexed.string(), "--sheet", (dir / "s.png").string(), "--data", (dir / "s.json").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(PngColorType(dir / "s.png"), 3);
    // The format follows the sheet that was written: "I8" for a palette image, where the other
    // sheets read "RGBA8888".
    EXPECT_EQ(ReadJson(dir / "s.json")["meta"]["format"], "I8");
    // A colour outside the palette (the importer's pixels of a half-transparent layer) keeps
    // the image RGBA; the editor draws indices whatever the opacity, so its image stays a palette.
    asefile::writer::DocumentSpec blended = Indexed();
    // At opacity 128 the importer's result is partly transparent, while every palette entry is
    // opaque, so a palette image could not hold it.
    blended.layers[0].opacity = 128;
    const fs::path mixed = dir.Write("mixed.aseprite", asefile::writer::Write(blended));
    ASSERT_EQ(ExportInProcess({mixed.string(), "--frame", "0", "-o", (dir / "m.png").string(), "--pixels", "importer"}).status,
              0);
    EXPECT_EQ(PngColorType(dir / "m.png"), 6);
    ASSERT_EQ(ExportInProcess({mixed.string(), "--frame", "0", "-o", (dir / "e.png").string()}).status, 0);
    EXPECT_EQ(PngColorType(dir / "e.png"), 3);
}

}  // namespace
}  // namespace flattener_test
