// The layout options through aseflatten: a packed, trimmed, padded, extruded, scaled sheet
// read back the way a loader reads it (every frame rebuilt from its JSON record equals the
// frame written with -o at the same scale), empty frames left out, duplicates sharing a
// place, and the refusals.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "FlattenerTestSupport.h"
#include "flatten/png/Png.h"

namespace flattener_test {
namespace {

using namespace asefile::writer;

// A block of distinct colours at (x, y) on a 16 x 16 canvas; the same block anywhere is the
// same content.
CelSpec Block(int16_t x, int16_t y, uint16_t w, uint16_t h, uint8_t seed) {
    // Colours depend on the seed and the pixel's index, never on x and y, which is what lets a
    // moved block count as a duplicate. Alpha is 255 throughout, so trimming can never eat into a
    // block.
    std::vector<uint8_t> pixels;
    // Each byte wraps at 256. With seed 10, pixel 0 is (10, 90, 30), pixel 1 is (47, 91, 30) and
    // pixel 7 has red 269 - 256 = 13. Green alone keeps up to 256 pixels apart, just enough for
    // the 16 x 16 block, so a shifted or flipped copy cannot compare equal.
    for (uint32_t i = 0; i < uint32_t(w) * h; ++i)
        pixels.insert(pixels.end(), {uint8_t(seed + 37 * i), uint8_t(90 + i), uint8_t(seed * 3), 255});
    // The cel goes on layer 0; a caller that wants another layer sets it afterwards.
    return ImageCel(0, x, y, w, h, pixels);
}

// Frames: 0 a block, 1 another, 2 empty, 3 the first block moved, 4 the first block again,
// 5 the whole canvas. Tags over 0-2 and 2-5.
DocumentSpec Sprite() {
    DocumentSpec d;
    d.width = d.height = 16;
    d.layers = {Layer("body")};
    // The index in this list is the frame number, and the tests rely on the exact boxes: frame 5
    // is opaque over the whole canvas, so no trim can shrink it, and frame 2 has no cel at all.
    const std::vector<std::vector<CelSpec>> cels = {{Block(2, 3, 5, 4, 10)}, {Block(6, 1, 8, 10, 50)}, {},
                                                    {Block(9, 8, 5, 4, 10)}, {Block(2, 3, 5, 4, 10)},  {Block(0, 0, 16, 16, 99)}};
    for (size_t f = 0; f < cels.size(); ++f) {
        FrameSpec frame;
        // Durations run from 100 to 105, so a record paired with the wrong frame shows up even
        // when two frames have the same pixels.
        frame.duration = uint16_t(100 + f);
        frame.cels = cels[f];
        d.frames.push_back(frame);
    }
    // Both tags include the empty frame 2, as the end of one and the start of the other, so
    // leaving it out has to move both ranges.
    d.tags = {{0, 2, 0, "walk", {1, 2, 3, 255}}, {2, 5, 0, "idle", {4, 5, 6, 255}}};
    return d;
}

// Malformed JSON makes parse throw, which fails the calling test rather than handing back an empty
// value.
nlohmann::json ReadJson(const fs::path& path) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    return nlohmann::json::parse(bytes.begin(), bytes.end());
}

// What a loader shows for a record: the sheet's `frame` pixels placed at spriteSourceSize
// in a clear sourceSize box.
std::vector<asefile::Rgba> Rebuild(const asefile::RgbaImage& sheet, const nlohmann::json& record) {
    const auto& f = record["frame"];
    const auto& s = record["spriteSourceSize"];
    const uint32_t w = record["sourceSize"]["w"], h = record["sourceSize"]["h"];
    std::vector<asefile::Rgba> image(size_t(w) * h);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns one.
    EXPECT_EQ(f["w"], s["w"]);
    EXPECT_EQ(f["h"], s["h"]);
    // A frame trimmed to 0 x 0 skips the loops and leaves the whole box clear. Otherwise sheet
    // pixel (f.x, f.y) lands at (s.x, s.y): with s at (2, 3) in a box 16 wide that is index 3 * 16
    // + 2 = 50.
    for (uint32_t y = 0; y < uint32_t(f["h"]); ++y)
        for (uint32_t x = 0; x < uint32_t(f["w"]); ++x)
            image[(size_t(s["y"]) + y) * w + uint32_t(s["x"]) + x] =
                sheet.pixels[(size_t(f["y"]) + y) * sheet.width + uint32_t(f["x"]) + x];
    return image;
}

// Clear pixels compare equal whatever colour they keep.
bool SameVisible(const std::vector<asefile::Rgba>& a, const std::vector<asefile::Rgba>& b) {
    if (a.size() != b.size()) return false;
    // A differing pair fails as soon as one side has any alpha: (9, 9, 9, 0) matches (0, 0, 0, 0),
    // but (9, 9, 9, 1) does not.
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]) && (a[i].a != 0 || b[i].a != 0)) return false;
    return true;
}

// Checks the sheet against a second route through the exporter: each frame is exported alone with
// -o and compared with what its record rebuilds. The expected pixels therefore need no knowledge
// of where the layout placed anything.
TEST(SheetCli, PackedTrimmedPaddedScaledSheetRebuildsEveryFrame) {
    ScratchDir dir;
    const fs::path input = dir.Write("sprite.aseprite", Write(Sprite()));
    // The checks below look up --scale, --inner-padding and --trim in these lists to work out what
    // to expect, so an option that changes a frame's size or pixels needs matching code there.
    const std::vector<std::vector<std::string>> layouts = {
        {"--sheet-pack", "--trim", "--shape-padding", "2", "--border-padding", "3", "--extrude", "--scale", "2"},
        {"--sheet-type", "rows", "--sheet-columns", "4", "--trim", "--inner-padding", "1", "--merge-duplicates"},
        {"--sheet-type", "columns", "--trim-sprite", "--shape-padding", "1", "--scale", "3"},
        {"--sheet-type", "vertical", "--border-padding", "1", "--extrude"},
    };
    for (const std::vector<std::string>& options : layouts) {
        SCOPED_TRACE(::testing::PrintToString(options));
        std::vector<std::string> args = {input.string(), "-q",
                                         "--sheet",      (dir / "s.png").string(),
                                         "--data",       (dir / "s.json").string(),
                                         "--format",     "json-array",
                                         "--list-tags"};
        args.insert(args.end(), options.begin(), options.end());
        RunResult r = ExportInProcess(args);
        // Every layout writes to the same s.png and s.json, so a failed export has to stop the
        // test; going on would check the previous layout's files.
        ASSERT_EQ(r.status, 0) << r.err;
        const nlohmann::json json = ReadJson(dir / "s.json");
        const asefile::RgbaImage sheet = flatten::ReadPng((dir / "s.png").string());
        EXPECT_EQ(json["meta"]["size"]["w"], sheet.width);
        EXPECT_EQ(json["meta"]["size"]["h"], sheet.height);
        // Takes the argument after --scale, which therefore must not be the last option in a
        // layout. It stays a string because the JSON holds the scale as one and -o takes it as an
        // argument.
        const std::string scale = std::find(options.begin(), options.end(), "--scale") == options.end()
                                      ? "1"
                                      : *(std::find(options.begin(), options.end(), "--scale") + 1);
        EXPECT_EQ(json["meta"]["scale"], scale);
        // Only the presence of the option is looked at, not its value: a layout with an inner
        // padding other than 1 would need this line changed. No layout joins it with --scale, so
        // the margin is counted in unscaled pixels.
        const uint32_t inner = std::find(options.begin(), options.end(), "--inner-padding") == options.end() ? 0 : 1;
        // Six records even with --merge-duplicates, since merged frames share a place but keep
        // their own records. ASSERT, because the loop below indexes the array without checking its
        // bounds.
        ASSERT_EQ(json["frames"].size(), 6u);
        for (size_t f = 0; f < 6; ++f) {
            // The frame as -o writes it at this scale, inside the inner padding's margin.
            ASSERT_EQ(ExportInProcess(
                          {input.string(), "-q", "--frame", std::to_string(f), "--scale", scale, "-o", (dir / "f.png").string()})
                          .status,
                      0);
            const asefile::RgbaImage one = flatten::ReadPng((dir / "f.png").string());
            // The canvas is 16 x 16, so w is 32 at scale 2, 48 at scale 3 and 18 with an inner
            // padding of 1.
            const uint32_t w = one.width + 2 * inner, h = one.height + 2 * inner;
            std::vector<asefile::Rgba> expected(size_t(w) * h);
            // Shifts the frame in by the margin: with inner 1 and w 18, pixel (0, 0) goes to index
            // 1 * 18 + 1 = 19, and the border around it stays as it was created.
            for (uint32_t y = 0; y < one.height; ++y)
                for (uint32_t x = 0; x < one.width; ++x) expected[(y + inner) * w + x + inner] = one.pixels[y * one.width + x];
            const nlohmann::json& record = json["frames"][f];
            // sourceSize is the full frame with its margin, whatever was trimmed off; a loader
            // needs it to put the trimmed part back in place.
            EXPECT_EQ(record["sourceSize"], (nlohmann::json{{"w", w}, {"h", h}}));
            EXPECT_TRUE(SameVisible(Rebuild(sheet, record), expected)) << "frame " << f;
            EXPECT_EQ(record["duration"], 100 + f);
        }
        // The empty frame trims to nothing; the whole-canvas frame is not trimmed.
        if (std::find(options.begin(), options.end(), "--trim") != options.end()) {
            // The search matches whole strings, so the --trim-sprite layout does not come here. It
            // uses one box for all frames, and frame 5 makes that box the entire canvas.
            EXPECT_EQ(json["frames"][2]["frame"]["w"], 0);
            EXPECT_EQ(json["frames"][2]["trimmed"], true);
        }
        EXPECT_EQ(json["frames"][5]["trimmed"], false);
    }
}

// Runs without -q because the summary on stderr is checked too, and without --format, which gives
// records keyed by file name instead of an array.
TEST(SheetCli, IgnoreEmptyLeavesOutFramesAndMergeDuplicatesSharesPlaces) {
    ScratchDir dir;
    const fs::path input = dir.Write("sprite.aseprite", Write(Sprite()));
    RunResult r = RunAseflatten({input.string(), "--sheet", (dir / "s.png").string(), "--data", (dir / "s.json").string(),
                                 "--list-tags", "--ignore-empty", "--trim", "--merge-duplicates", "-o",
                                 (dir / "f{frame}.png").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Six frames less the empty one. The duplicates still count, although they take no place of
    // their own.
    EXPECT_NE(r.err.find("sheet of 5 frames -> " + (dir / "s.png").string() + " ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("% filled)"), std::string::npos) << r.err;
    const nlohmann::json json = ReadJson(dir / "s.json");
    // Frame 2 is gone from the records (names keep the file's frame numbers), from the -o
    // files, and the tags count the frames that are left.
    ASSERT_EQ(json["frames"].size(), 5u);
    EXPECT_FALSE(json["frames"].contains("sprite 2.aseprite"));
    // {frame} also keeps the file's numbering: f2.png is missing and f3.png is not renamed to fill
    // the gap.
    EXPECT_FALSE(fs::exists(dir / "f2.png"));
    EXPECT_TRUE(fs::exists(dir / "f3.png"));
    const nlohmann::json& tags = json["meta"]["frameTags"];
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0]["name"], "walk");
    // Tag ranges index the remaining records, not the file's frames. Walk, 0-2, loses its last
    // frame and becomes 0-1; idle, 2-5, keeps frames 3, 4 and 5, which are now 2, 3 and 4.
    EXPECT_EQ(tags[0]["from"], 0);
    EXPECT_EQ(tags[0]["to"], 1);
    EXPECT_EQ(tags[1]["from"], 2);
    EXPECT_EQ(tags[1]["to"], 4);
    // Frames 0, 3 and 4 hold the same block: one place, three records.
    const auto& frames = json["frames"];
    EXPECT_EQ(frames["sprite 0.aseprite"]["frame"], frames["sprite 3.aseprite"]["frame"]);
    EXPECT_EQ(frames["sprite 0.aseprite"]["frame"], frames["sprite 4.aseprite"]["frame"]);
    // Sharing a place must not share the offset: frame 0 belongs at (2, 3) and frame 3 at (9, 8),
    // and only spriteSourceSize tells them apart.
    EXPECT_NE(frames["sprite 0.aseprite"]["spriteSourceSize"], frames["sprite 3.aseprite"]["spriteSourceSize"]);
    // Guards against merging too much: frame 1 has other content and needs its own place.
    EXPECT_NE(frames["sprite 0.aseprite"]["frame"], frames["sprite 1.aseprite"]["frame"]);
}

// Split layers share one packed sheet: each layer's frames are trimmed, empty ones left out,
// and every record rebuilds the layer's frame as -o writes it.
TEST(SheetCli, SplitLayersInAPackedTrimmedSheet) {
    ScratchDir dir;
    DocumentSpec d;
    d.width = d.height = 16;
    d.layers = {Layer("body"), Layer("hat")};
    for (int f = 0; f < 3; ++f) {
        FrameSpec frame;
        // The seed changes with f, so the three body frames are all different, while the hats
        // below share one seed and can be merged.
        frame.cels = {Block(int16_t(1 + f), 6, 6, 8, uint8_t(20 * f))};
        // Without a hat cel in frame 1, that layer has an empty frame although the frame as a
        // whole is not empty, so --ignore-empty has to judge each layer separately.
        if (f != 1) {
            CelSpec hat = Block(int16_t(2 + f), 1, 4, 3, 200);
            hat.layer = 1;
            frame.cels.push_back(hat);
        }
        d.frames.push_back(frame);
    }
    const fs::path input = dir.Write("sprite.aseprite", Write(d));
    RunResult r = ExportInProcess({input.string(), "-q", "--split-layers", "--sheet", (dir / "s.png").string(), "--data",
                                   (dir / "s.json").string(), "--format", "json-array", "--sheet-pack", "--trim",
                                   "--ignore-empty", "--merge-duplicates", "--shape-padding", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json frames = ReadJson(dir / "s.json")["frames"];
    const asefile::RgbaImage sheet = flatten::ReadPng((dir / "s.png").string());
    std::vector<std::string> names;
    for (const nlohmann::json& record : frames) {
        const std::string name = record["filename"];
        names.push_back(name);
        const std::string layer = name.find("(hat)") != std::string::npos ? "hat" : "body";
        // Reads the frame number from the name: in "sprite (hat) 2.aseprite" the character after
        // the last space is 2. One character is taken, so this works for frames 0 to 9 only.
        const std::string frame = name.substr(name.rfind(' ') + 1, 1);
        ASSERT_EQ(
            ExportInProcess({input.string(), "-q", "--layer", layer, "--frame", frame, "-o", (dir / "f.png").string()}).status,
            0);
        EXPECT_TRUE(SameVisible(Rebuild(sheet, record), flatten::ReadPng((dir / "f.png").string()).pixels)) << name;
    }
    // The array format keeps its order, so this also checks that all of one layer's frames come
    // before the next layer's, and that numbers follow the file: hat goes from 0 to 2.
    EXPECT_EQ(names, (std::vector<std::string>{"sprite (body) 0.aseprite", "sprite (body) 1.aseprite", "sprite (body) 2.aseprite",
                                               "sprite (hat) 0.aseprite", "sprite (hat) 2.aseprite"}));
}

// Nothing left: still a drawable sheet, a JSON without frames or tags, and no -o files.
TEST(SheetCli, IgnoreEmptyWithOnlyEmptyFramesWritesAnEmptySheet) {
    ScratchDir dir;
    DocumentSpec empty;
    empty.width = empty.height = 8;
    empty.layers = {Layer("nothing")};
    empty.frames.resize(2);
    empty.tags = {{0, 1, 0, "all", {1, 2, 3, 255}}};
    const fs::path input = dir.Write("empty.aseprite", Write(empty));
    RunResult r = ExportInProcess({input.string(), "-q", "--sheet", (dir / "s.png").string(), "--data", (dir / "s.json").string(),
                                   "--list-tags", "--ignore-empty", "--sheet-pack", "--trim", "-o",
                                   (dir / "f{frame}.png").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json json = ReadJson(dir / "s.json");
    EXPECT_TRUE(json["frames"].empty());
    EXPECT_TRUE(json["meta"]["frameTags"].empty());
    const asefile::RgbaImage sheet = flatten::ReadPng((dir / "s.png").string());
    // A product of 1 means the sheet is exactly 1 x 1, the smallest image that can still be loaded
    // and drawn.
    EXPECT_EQ(sheet.width * sheet.height, 1u);
    // Comparing the whole listing catches any stray f0.png or f1.png.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"empty.aseprite", "s.json", "s.png"}));
}

// In an atlas of several sprites --trim-sprite gives each sprite its own box.
TEST(SheetCli, TrimSpriteInAnAtlasBoxesEachSpriteOnItsOwn) {
    ScratchDir dir;
    DocumentSpec small;
    small.width = small.height = 16;
    small.layers = {Layer("dot")};
    // The 2 x 2 block covers columns 12-13 and then 13-14, in rows 14-15, so the box around both
    // frames is 3 x 2 at (12, 14).
    for (int16_t x : {12, 13}) {
        FrameSpec frame;
        frame.cels = {Block(x, 14, 2, 2, 7)};
        small.frames.push_back(frame);
    }
    const fs::path a = dir.Write("a.aseprite", Write(Sprite())), b = dir.Write("b.aseprite", Write(small));
    RunResult r = ExportInProcess({a.string(), b.string(), "-q", "--sheet", (dir / "s.png").string(), "--data",
                                   (dir / "s.json").string(), "--trim-sprite", "--sheet-pack"});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json frames = ReadJson(dir / "s.json")["frames"];
    for (int f = 0; f < 6; ++f)  // Sprite()'s last frame covers its canvas: its box is all of it
        EXPECT_EQ(frames["a " + std::to_string(f) + ".aseprite"]["spriteSourceSize"],
                  (nlohmann::json{{"x", 0}, {"y", 0}, {"w", 16}, {"h", 16}}));
    // One box shared by the atlas would be 16 x 16 here, because the other sprite fills its
    // canvas.
    for (int f = 0; f < 2; ++f)
        EXPECT_EQ(frames["b " + std::to_string(f) + ".aseprite"]["spriteSourceSize"],
                  (nlohmann::json{{"x", 12}, {"y", 14}, {"w", 3}, {"h", 2}}));
}

// Each refusal must give its exit status, a message on a single line, and leave no output behind.
TEST(SheetCli, RefusesLayoutsItCannotMake) {
    ScratchDir dir;
    const fs::path input = dir.Write("sprite.aseprite", Write(Sprite()));
    const std::string sheet = (dir / "s.png").string();
    struct Case {
        std::vector<std::string> args;
        std::string message;
        // The cases expect 2 for options that are invalid, contradictory or leave too little room,
        // and 1 for going over the pixel limit.
        int status = 2;
        // False for the case that tests the limit on -o frames, which must be reached without a
        // sheet being asked for.
        bool toSheet = true;
    };
    // The sizes follow from Sprite(). Untrimmed, six frames in a row need 6 * 16 = 96 by 16.
    // Trimmed, the widths are 5 + 8 + 0 + 5 + 5 + 16 = 39, and 39 * 16 = 624 pixels. In a 20 x 20
    // sheet the whole-canvas frame leaves strips 4 wide, too narrow for the 8 x 10 block. At scale
    // 16 a frame is 256 x 256 = 65536 pixels, one above the limit given.
    for (const Case& c : std::vector<Case>{
             {{"--scale", "1.5"}, "--scale 1.5: expected a whole number from 1 to 16"},
             {{"--scale", "0"}, "--scale 0: expected a whole number from 1 to 16"},
             {{"--scale", "17"}, "--scale 17: expected a whole number from 1 to 16"},
             {{"--scale", "2x"}, "--scale 2x: expected a whole number from 1 to 16"},
             {{"--sheet-pack", "--sheet-type", "rows"}, "--sheet-pack contradicts --sheet-type rows"},
             {{"--sheet-width", "40"},
              "--sheet " + sheet + ": the frames need a sheet of at least 96x16 pixels, more than the fixed width of 40"},
             {{"--sheet-pack", "--sheet-width", "20", "--sheet-height", "20", "--trim"},
              "--sheet " + sheet + ": the frames need a sheet of at least"},
             // The limit holds for sheets laid out after rendering too, and for scaled frames.
             {{"--trim", "--max-canvas-pixels", "300"}, "a sheet of 6 frames has 624 pixels, above the limit of 300", 1},
             {{"--scale", "16", "--max-canvas-pixels", "65535", "-o", (dir / "f{frame}.png").string()},
              "a frame scaled by 16 has 65536 pixels, above the limit of 65535",
              1,
              false},
         }) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = {input.string()};
        if (c.toSheet) args.insert(args.end(), {"--sheet", sheet});
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = RunAseflatten(args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // Only the input may be there, so a refusal must come before any file is written. The
        // cases share the directory, so a file left by one makes the later ones fail as well.
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"sprite.aseprite"});
    }
}

}  // namespace
}  // namespace flattener_test
