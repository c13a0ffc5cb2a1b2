// Output names: every placeholder, counters with their width and start, the inserted split
// names and frame counters, unknown placeholders; text made valid UTF-8 for JSON.
#include <gtest/gtest.h>

#include "flatten/NamePattern.h"
#include "flatten/Utf8.h"

namespace {

using flatten::NameContext;
using flatten::NamePattern;

// The three counters differ (frame 7, tagFrame 2, sequence 3), so a placeholder that reads the
// wrong one changes the expected name.
NameContext Sample() {
    NameContext c;
    c.inputPath = "art/hero.aseprite";
    c.layer = "arm";
    c.group = "body";
    c.tag = "walk";
    c.innerTag = "step";
    c.outerTag = "walk";
    c.frame = 7;
    c.tagFrame = 2;
    c.duration = 120;
    c.sequence = 3;
    return c;
}

// The digits after a counter give both its width and its start: with frame 7, {frame000} is 007,
// {frame001} is 7 + 1 as 008, and {frame01} is 08. With tagFrame 2 the three forms give 2, 3 and
// 003, joined to 23003. A brace that is never closed stays as text.
TEST(NamePattern, ExpandsEveryPlaceholder) {
    struct Case {
        const char* pattern;
        const char* name;
    };
    for (const Case& c : std::vector<Case>{
             {"{fullname}|{path}|{name}|{title}|{extension}", "art/hero.aseprite|art|hero.aseprite|hero|aseprite"},
             {"{layer}-{group}-{tag}-{innertag}-{outertag}-{duration}", "arm-body-walk-step-walk-120"},
             {"f{frame}.png", "f7.png"},
             {"f{frame1}.png", "f8.png"},
             {"f{frame000}.png", "f007.png"},
             {"f{frame001}.png", "f008.png"},
             {"f{frame01}.png", "f08.png"},
             {"{tagframe}{tagframe1}{tagframe001}", "23003"},
             {"no placeholder.png", "no placeholder.png"},
             {"brace { alone.png", "brace { alone.png"},
         })
        EXPECT_EQ(NamePattern(c.pattern).Expand(Sample()), c.name) << c.pattern;
}

// Slashes in the pattern make folders, but those inside a layer, tag or group name become '_'.
// Dots survive within a longer name, while a name that is just ".." turns into "__"; a newline
// becomes '_' too.
TEST(NamePattern, NamesFromTheFileCannotChooseAFolder) {
    NameContext c = Sample();
    c.layer = "../../etc/passwd";
    c.tag = "..";
    c.group = "a\nb";
    EXPECT_EQ(NamePattern("out/{layer}.png").Expand(c), "out/.._.._etc_passwd.png");
    EXPECT_EQ(NamePattern("out/{tag}/{group}.png").Expand(c), "out/__/a_b.png");
    // An input without a folder gives "." for {path}, so the result stays relative instead of
    // starting at the root.
    c.inputPath = "hero.aseprite";
    EXPECT_EQ(NamePattern("{path}/{title}.png").Expand(c), "./hero.png");
}

// The constructor throws, before anything is expanded. Names are case-sensitive, and one unknown
// placeholder after a valid one is enough.
TEST(NamePattern, RefusesUnknownPlaceholders) {
    for (const char* pattern : {"{frames}.png", "{Frame}.png", "{}.png", "{frame-1}.png", "{layer}{tilte}.png"}) {
        try {
            NamePattern p(pattern);
            // ADD_FAILURE, unlike FAIL, lets the remaining patterns run.
            ADD_FAILURE() << pattern << " was accepted";
        } catch (const flatten::PatternError& e) {
            EXPECT_NE(std::string(e.what()).find("unknown placeholder"), std::string::npos) << e.what();
        }
    }
}

// Only a dot in the last path component starts an extension, so "dir.v2/file" gets its text at the
// end. A trailing number is the start for the sequence: 001 + 3 gives 004, and 9 + 3 gives 12,
// wider than the original digit.
TEST(NamePattern, SplitNamesGoBeforeTheExtensionAndCountersFollowTrailingNumbers) {
    struct Case {
        const char* pattern;
        const char* inserted;  // empty: frame counter
        const char* name;
    };
    for (const Case& c : std::vector<Case>{
             {"out/sheet.png", " ({layer})", "out/sheet (arm).png"},
             {"{title}.png", " ({layer})", "hero (arm).png"},
             {"noext", " ({tag})", "noext (walk)"},
             {"dir.v2/file", " ({tag})", "dir.v2/file (walk)"},
             {"frame001.png", "", "frame004.png"},  // sequence 3 counted from 1, three digits
             {"f9.png", "", "f12.png"},
             {"{title}.png", "", "hero 7.png"},     // no number: the file frame appended
             {"{layer}.png", "", "arm 7.png"},
         }) {
        NamePattern p(c.pattern);
        // The inserted text may hold placeholders itself; they are expanded with the rest, so "
        // ({layer})" ends up as " (arm)".
        NamePattern changed = *c.inserted ? p.WithBeforeExtension(c.inserted) : p.WithFrameCounter();
        EXPECT_EQ(changed.Expand(Sample()), c.name) << c.pattern;
    }
}

// Each byte of a bad sequence is replaced on its own by U+FFFD (ef bf bd): the three-byte
// surrogate gives three, the two bytes of the cut sequence give two.
TEST(Utf8, InvalidSequencesBecomeReplacementCharacters) {
    struct Case {
        std::string in;
        std::string out;
        bool replaced;
    };
    for (const Case& c : std::vector<Case>{
             {"plain", "plain", false},
             {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", false},
             {"caf\xe9", "caf\xef\xbf\xbd", true},                  // Latin-1 byte
             {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd", true},        // overlong '/'
             {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", true},  // surrogate
             {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", true},  // past U+10FFFF
             {"cut \xe2\x82", "cut \xef\xbf\xbd\xef\xbf\xbd", true},
         }) {
        // Reset for each case, so a replacement in one cannot show up as the flag of the next.
        bool replaced = false;
        EXPECT_EQ(flatten::ValidUtf8(c.in, replaced), c.out) << c.in;
        EXPECT_EQ(replaced, c.replaced) << c.in;
    }
}

}  // namespace
