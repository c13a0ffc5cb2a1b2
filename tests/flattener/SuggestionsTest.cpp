// Mistyped options, tags, layers and slices are answered with the nearest known names.
#include <gtest/gtest.h>

#include "EditorFixtures.h"
#include "asefile/NearestNames.h"

namespace flattener_test {
namespace {

// Calls the matcher directly, without running the tool. The result is compared as a whole list, so
// its order and a name given twice both count.
TEST(Suggestions, NearestNamesIgnoreCaseAndCountASwapAsOneEdit) {
    struct Case {
        std::string wanted;
        std::vector<std::string> known, nearest;
    };
    // Just the names at the smallest distance come back, in the order known. 't1' equals 'T1' once
    // case is ignored, so 'T2' and 'T3', one edit off, are dropped. 'ar' is one edit from both
    // 'arm' and 'art', and the second 'arm' is not repeated. When nothing is near enough, as for
    // 'x', the list is empty.
    const std::vector<Case> cases = {
        {"t1", {"T1", "T2", "T3"}, {"T1"}},
        {"--sheet-colums", {"--sheet-columns", "--sheet-rows", "--sheet"}, {"--sheet-columns"}},
        {"--sheet-pakc", {"--sheet-pack", "--sheet-type", "--sheet"}, {"--sheet-pack"}},
        {"wlak", {"walk", "jump"}, {"walk"}},
        {"ar", {"arm", "art", "back", "arm"}, {"arm", "art"}},
        {"x", {"walk", "jump"}, {}},
        {"completely-different", {"walk"}, {}},
        {"Hitbox", {"hitbox", "hitbo", "HITBOX"}, {"hitbox", "HITBOX"}},
    };
    for (const Case& c : cases) EXPECT_EQ(asefile::NearestNames(c.wanted, c.known), c.nearest) << c.wanted;
    EXPECT_EQ(asefile::NameDistance("abc", "ABC"), 0u);
    // A swap of neighbours costs 1, where two replacements would cost 2; this is what keeps 'wlak'
    // close to 'walk'.
    EXPECT_EQ(asefile::NameDistance("ab", "ba"), 1u);
    EXPECT_EQ(asefile::NameDistance("", "abc"), 3u);
    EXPECT_EQ(asefile::DidYouMean("ar", {"arm", "art", "ark"}), "; did you mean 'arm', 'art' or 'ark'?");
}

TEST(Suggestions, RefusalsNameTheNearestOptionTagLayerOrSlice) {
    ScratchDir dir;
    const std::string input = dir.Write("hero.aseprite", asefile::writer::Write(Animation())).string();
    const std::string out = (dir / "f{frame}.png").string();
    // Each message is a fragment looked for in the error text. 'run' is near no tag, so its line
    // goes straight to the file's tags, without a suggestion.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{input, "--sheet", out, "--sheet-colums", "4"}, "--sheet-colums; did you mean --sheet-columns?"},
        {{input, "--sheet-pakc", "--sheet", out}, "--sheet-pakc; did you mean --sheet-pack?"},
        {{input, "-o", out, "--tag", "WALK"},
         "--tag 'WALK': no tag has this name; did you mean 'walk'? (the file's tags: 'walk', 'jump')"},
        {{input, "-o", out, "--tag", "run"}, "--tag 'run': no tag has this name (the file's tags: 'walk', 'jump')"},
        {{input, "-o", out, "--layer", "ghots"}, "--layer 'ghots': no layer has this name; did you mean 'ghost'?"},
        {{input, "-o", out, "--layer", "body/amr"}, "no layer has this path; did you mean 'body/arm'?"},
        {{input, "-o", out, "--ignore-layer", "Back"}, "--ignore-layer 'Back': no layer has this name; did you mean 'back'?"},
        {{input, "-o", out, "--slice", "hitbx"},
         "--slice 'hitbx': no slice has this name; did you mean 'hitbox'? (the file's slices: 'hitbox')"},
    };
    for (const auto& [args, message] : cases) {
        RunResult r = RunAseflatten(args);
        EXPECT_EQ(r.status, 2) << message;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
    // Checked once after the loop: a file left by any refused run would show here.
    EXPECT_TRUE(dir.Entries() == std::vector<std::string>{"hero.aseprite"});
}

}  // namespace
}  // namespace flattener_test
