// The editor's documented batch command lines, run unchanged but for the program name, in a
// folder holding the sprites they name; each is checked for the files it must leave and for
// what its JSON or its listing must say.
#include <gtest/gtest.h>

#include <functional>

#include "EditorFixtures.h"

namespace flattener_test {
namespace {

using nlohmann::json;

// Words of a command line: spaces separate, double quotes group (as a shell would).
std::vector<std::string> Words(const std::string& line) {
    // Scans the line once, adding characters to the current word until an unquoted space closes
    // it. There are no escapes, so a backslash is an ordinary character, and an unclosed quote
    // runs to the end of the line.
    std::vector<std::string> words;
    std::string word;
    // "any" records that the current word had a quote in it, so a quoted empty argument is still
    // pushed as an empty word instead of vanishing.
    bool quoted = false, any = false;
    for (char c : line) {
        // The quote itself is dropped and does not end the word: "{layer} {frame}.png" in quotes
        // becomes one argument with a space inside.
        if (c == '"') quoted = !quoted, any = true;
        else if (c == ' ' && !quoted) {
            // Repeated spaces push nothing, since by then the word is empty and "any" is false
            // again.
            if (any || !word.empty()) words.push_back(word);
            word.clear();
            any = false;
        } else word += c;
    }
    // No space follows the last word, so it has to be pushed here, by the same test.
    if (any || !word.empty()) words.push_back(word);
    return words;
}

// One row of the table below. The file list is compared exactly, so a row must name every file the
// run adds; a stray output fails the test just as a missing one does.
struct CommandLine {
    std::string line;                   // as documented, starting with the editor's program name
    std::vector<std::string> newFiles;  // in the folder afterwards, besides the sprites
    // Left empty when the file names are all there is to check.
    std::function<void(const fs::path& folder, const RunResult&)> check;
};

// Takes ordered_json because plain json sorts object keys, which would lose the order of the
// frames in the file. An array of frames holds the names in "filename"; otherwise they are the
// keys.
std::vector<std::string> Names(const nlohmann::ordered_json& frames) {
    std::vector<std::string> names;
    if (frames.is_array())
        for (const auto& f : frames) names.push_back(f["filename"]);
    else
        for (auto& [key, value] : frames.items()) names.push_back(key);
    return names;
}

TEST(EditorCommandLines, RunUnchangedWithTheProgramNameSwapped) {
    // Must match the files written into the folder in the loop below, as these names are added to
    // each row's expected list.
    const std::vector<std::string> kSprites = {"coin.aseprite", "hero.aseprite"};
    const std::vector<CommandLine> lines = {
        {"editor -b hero.aseprite --save-as frame001.png", {"frame001.png", "frame002.png", "frame003.png", "frame004.png"}, {}},
        {"editor -b hero.aseprite --save-as {title}-{frame}.png", {"hero-0.png", "hero-1.png", "hero-2.png", "hero-3.png"}, {}},
        {"editor -b hero.aseprite --sheet hero-sheet.png --data hero-sheet.json",
         {"hero-sheet.json", "hero-sheet.png"},
         [](const fs::path& dir, const RunResult&) {
             json j = ReadJson(dir / "hero-sheet.json");
             // The file is read a second time, in order-keeping form, because the expected names
             // are compared in sequence.
             EXPECT_EQ(Names(ReadOrderedJson(dir / "hero-sheet.json")["frames"]),
                       (std::vector<std::string>{"hero 0.aseprite", "hero 1.aseprite", "hero 2.aseprite", "hero 3.aseprite"}));
             EXPECT_EQ(j["meta"]["image"], "hero-sheet.png");
             // Four frames of 8x6 side by side: 4 x 8 = 32 wide, 6 high.
             EXPECT_EQ(j["meta"]["size"], json({{"w", 32}, {"h", 6}}));
         }},
        {"editor -b hero.aseprite --sheet s.png --data s.json --format json-array --sheet-type rows --sheet-columns 2 "
         "--list-tags --list-layers --list-slices",
         {"s.json", "s.png"},
         [](const fs::path& dir, const RunResult&) {
             json j = ReadJson(dir / "s.json");
             // Inside a lambda ASSERT leaves only the lambda: it guards the indexing by number
             // below, and the loop goes on to the next command line.
             ASSERT_TRUE(j["frames"].is_array());
             // With two columns, frame 3 is at column 1, row 1, hence x = 8 and y = 6.
             EXPECT_EQ(j["frames"][3]["frame"], json({{"x", 8}, {"y", 6}, {"w", 8}, {"h", 6}}));
             EXPECT_EQ(j["meta"]["frameTags"].size(), 2u);
             EXPECT_EQ(j["meta"]["layers"].size(), 6u);
             EXPECT_EQ(j["meta"]["slices"][0]["name"], "hitbox");
         }},
        {"editor -b --split-layers --ignore-layer legs hero.aseprite --sheet layers.png --data layers.json",
         {"layers.json", "layers.png"},
         [](const fs::path& dir, const RunResult&) {
             std::vector<std::string> names = Names(ReadOrderedJson(dir / "layers.json")["frames"]);
             // Two layers of four frames each; the size is asserted first because names[7] is not
             // bounds-checked.
             ASSERT_EQ(names.size(), 8u);
             EXPECT_EQ(names[0], "hero (back) 0.aseprite");
             EXPECT_EQ(names[7], "hero (arm) 3.aseprite");
         }},
        {"editor -b --split-layers --ignore-layer legs hero.aseprite --save-as \"{layer} {frame}.png\"",
         {"arm 0.png", "arm 1.png", "arm 2.png", "arm 3.png", "back 0.png", "back 1.png", "back 2.png", "back 3.png"},
         {}},
        {"editor -b --split-tags hero.aseprite --save-as {tag}-{tagframe01}.png",
         {"jump-01.png", "jump-02.png", "walk-01.png", "walk-02.png", "walk-03.png"},
         {}},
        {"editor -b --split-tags hero.aseprite --sheet tags.png --data tags.json --list-tags",
         {"tags.json", "tags.png"},
         [](const fs::path& dir, const RunResult&) {
             json j = ReadJson(dir / "tags.json");
             EXPECT_EQ(j["frames"].size(), 5u);  // frame 2 is in both tags
             // Tag ranges count exported frames: walk fills entries 0 to 2, so jump's two frames
             // become 3 and 4.
             EXPECT_EQ(j["meta"]["frameTags"][1],
                       json({{"name", "jump"}, {"from", 3}, {"to", 4}, {"direction", "pingpong"}, {"color", "#0000ffff"}}));
         }},
        {"editor -b --frame-range 1,2 hero.aseprite --save-as part{frame}.png", {"part1.png", "part2.png"}, {}},
        {"editor -b --frame-tag walk hero.aseprite --sheet walk.png --data walk.json --list-tags",
         {"walk.json", "walk.png"},
         [](const fs::path& dir, const RunResult&) {
             json j = ReadJson(dir / "walk.json");
             EXPECT_EQ(j["frames"].size(), 3u);
             EXPECT_EQ(j["meta"]["frameTags"][0]["to"], 2);
             // Only walk's frames 0 to 2 are exported, so jump is cut down to the one frame it
             // shares with walk, frame 2.
             EXPECT_EQ(j["meta"]["frameTags"][1],
                       json({{"name", "jump"}, {"from", 2}, {"to", 2}, {"direction", "pingpong"}, {"color", "#0000ffff"}}));
         }},
        {"editor -b --layer body/arm hero.aseprite --save-as arm{frame1}.png",
         {"arm1.png", "arm2.png", "arm3.png", "arm4.png"},
         {}},
        {"editor -b --oneframe hero.aseprite --save-as {name}.png", {"hero.aseprite.png"}, {}},
        {"editor -b --list-layers hero.aseprite",
         {},
         [](const fs::path&, const RunResult& r) { EXPECT_EQ(r.out, "back\narm\nbody\narm\nlegs\n"); }},
        {"editor -b --list-tags hero.aseprite", {}, [](const fs::path&, const RunResult& r) { EXPECT_EQ(r.out, "walk\njump\n"); }},
        {"editor -b --list-slices hero.aseprite", {}, [](const fs::path&, const RunResult& r) { EXPECT_EQ(r.out, "hitbox\n"); }},
        {"editor -b hero.aseprite coin.aseprite --sheet atlas.png --data atlas.json",
         {"atlas.json", "atlas.png"},
         [](const fs::path& dir, const RunResult&) {
             std::vector<std::string> names = Names(ReadOrderedJson(dir / "atlas.json")["frames"]);
             // Sprites follow the order of the command line: hero's four frames, then coin's one,
             // five in all.
             EXPECT_EQ(names.back(), "coin 0.aseprite");
             EXPECT_EQ(names.size(), 5u);
         }},
        {"editor -b hero.aseprite --sheet out.png --data \"\"",
         {"out.png"},
         [](const fs::path&, const RunResult& r) {
             // The JSON is read from standard output here, and parse throws if other text
             // surrounds it.
             json j = json::parse(r.out);
             EXPECT_EQ(j["meta"]["image"], "out.png");
         }},
        {"editor -b hero.aseprite --filename-format {title}_{frame001}.{extension} --sheet f.png --data f.json",
         {"f.json", "f.png"},
         [](const fs::path& dir, const RunResult&) {
             // {frame001} counts from 1 and pads to three digits, while {frame} above starts at 0.
             EXPECT_EQ(Names(ReadOrderedJson(dir / "f.json")["frames"])[0], "hero_001.aseprite");
         }},
        {"editor -b --split-layers --ignore-layer legs hero.aseprite --sheet {layer}.png --data {layer}.json",
         {"arm.json", "arm.png", "back.json", "back.png"},
         [](const fs::path& dir, const RunResult&) { EXPECT_EQ(ReadJson(dir / "arm.json")["meta"]["image"], "arm.png"); }},
        {"editor --version", {}, [](const fs::path&, const RunResult& r) { EXPECT_EQ(r.out, "aseflatten 0.2.0\n"); }},
    };
    for (const CommandLine& c : lines) {
        // A new folder for each row, or files left by an earlier command would show up as
        // unexpected entries.
        ScratchDir dir;
        dir.Write("hero.aseprite", asefile::writer::Write(Animation()));
        dir.Write("coin.aseprite", asefile::writer::Write(Gray()));
        std::vector<std::string> words = Words(c.line);
        // The erase below drops the first word unseen, so a row that starts with anything else
        // must stop here.
        ASSERT_EQ(words.at(0), "editor");
        words.erase(words.begin());
        RunResult r = RunAseflattenIn(dir.path(), words);
        // A failed run ends the whole test, as its outputs would mean nothing; a wrong file list
        // is only recorded, and the row's check still runs.
        ASSERT_EQ(r.status, 0) << c.line << "\n" << r.err;
        std::vector<std::string> expected = c.newFiles;
        expected.insert(expected.end(), kSprites.begin(), kSprites.end());
        // Vector equality depends on order, and the sprites were appended at the end.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(dir.Entries(), expected) << c.line;
        // Calling an empty std::function throws, so rows without a check are skipped.
        if (c.check) {
            // The expectations inside the checks do not print the command line; the trace adds it
            // to their failures.
            SCOPED_TRACE(c.line);
            c.check(dir.path(), r);
        }
    }
}

}  // namespace
}  // namespace flattener_test
