// Output names: every placeholder, counters with their width and start, the inserted split
// names and frame counters, unknown placeholders; text made valid UTF-8 for JSON.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "flatten/plan/NamePattern.h"
#include "flatten/Utf8.h"

namespace {

using flatten::NameContext;
using flatten::NamePattern;

// The frame, tag frame and sequence numbers differ, so a counter that takes the wrong one shows up
// in the result. The tests below rely on these exact values.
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

// Digits at the end of a counter placeholder give both its start and its width: {frame001} starts
// at 1 with three digits, so frame 7 becomes 008, while {frame000} gives 007. A brace that is
// never closed stays as plain text.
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

// Expand makes a file name and ExpandText keeps the values as they are. For the layer
// ../../etc/passwd, the slashes become underscores and then the leading dot does too, giving
// _._.._etc_passwd. A component left empty becomes an underscore, or untagged for an empty tag.
// Only {path}, the input's own folder, may bring in slashes, and dots typed in the pattern itself
// are kept.
TEST(NamePattern, NamesFromTheFileCannotChooseAFolder) {
    struct Case {
        const char* pattern;
        std::string layer;
        const char* tag;
        const char* input;
        const char* file;  // as a file name
        const char* text;  // as JSON text
    };
    for (const Case& c : std::vector<Case>{
             {"out/{layer}.png", "../../etc/passwd", "", "a.aseprite", "out/_._.._etc_passwd.png", "out/../../etc/passwd.png"},
             {"out/{tag}/{layer}.png", "a\nb", "..", "a.aseprite", "out/__/a_b.png", "out/../a\nb.png"},
             {"{tag}/f.png", "x", "", "a.aseprite", "untagged/f.png", "/f.png"},
             {"{group}/{layer}.png", "", "", "a.aseprite", "_/_.png", "/.png"},
             {"o3/{layer}.png", "", "", "a.aseprite", "o3/_.png", "o3/.png"},
             {"o3/{layer}.png", ".hidden", "", "a.aseprite", "o3/_hidden.png", "o3/.hidden.png"},
             {"o3/.{layer}.png", "x", "", "a.aseprite", "o3/.x.png", "o3/.x.png"},  // hidden by the pattern's own text
             {"{layer}{tag}/x", ".", ".", "a.aseprite", "__/x", "../x"},
             {"..{extension}/x", "", "", "a", "__/x", "../x"},
             {"{extension}.png", "", "", "a", "_png", ".png"},
             {"out/{title}/x.png", "", "", "in/...aseprite", "out/__/x.png", "out/../x.png"},
             {"out/{name}", "", "", "in/..", "out/__", "out/.."},
             {"{path}/{title}.png", "", "", "hero.aseprite", "./hero.png", "./hero.png"},
             {"../up/{title}.png", "", "", "../art/hero.aseprite", "../up/hero.png", "../up/hero.png"},
             {"x/{layer}", std::string("a\0b", 3), "", "a.aseprite", "x/a_b", nullptr},
         }) {
        // The group is emptied for every case, so the row with {group} tests a layer outside any
        // group.
        NameContext n = Sample();
        n.layer = c.layer;
        n.tag = c.tag;
        n.group = "";
        n.inputPath = c.input;
        EXPECT_EQ(NamePattern(c.pattern).Expand(n), c.file) << c.pattern;
        // The row with a NUL byte has no expected text, since a C string would end at that byte.
        if (c.text) {
            EXPECT_EQ(NamePattern(c.pattern).ExpandText(n), c.text) << c.pattern;
        }
    }
}

// Random patterns over random names never make a path that leaves the folder the pattern's
// text names: expansions cannot add components, empty, "." or ".." ones, nor hide one.
TEST(NamePattern, RandomPatternsAndNamesStayInTheirFolder) {
    // The fixed seed gives the same patterns and names in every run, so a failure can be repeated.
    // {path} is left out of the placeholders because it may hold slashes, which would break the
    // comparison by components.
    std::mt19937_64 random(22);
    const std::vector<std::string> placeholders = {"{layer}", "{group}",     "{tag}",   "{innertag}",  "{outertag}", "{title}",
                                                   "{name}",  "{extension}", "{frame}", "{tagframe1}", "{duration}"};
    const std::vector<std::string> literals = {"/", "/", "a", ".", "..", "-", " ", ".png", "x.", "_"};
    // Five of the eight cases are fixed troublemakers: empty, a dot, two dots, a slash and a name
    // of 300 letters. The rest are up to five bytes drawn from separators, control bytes, invalid
    // UTF-8 and braces.
    const auto name = [&] {
        switch (random() % 8) {
            case 0: return std::string();
            case 1: return std::string(".");
            case 2: return std::string("..");
            case 3: return std::string("/");
            case 4: return std::string(300, char('a' + random() % 26));
            default: {
                std::string s(random() % 6, ' ');
                const char bytes[] = {'/', '.', '\0', '\n', '\x7f', '\xff', '\xc0', 'a', '{', '}'};
                for (char& b : s) b = bytes[random() % sizeof bytes];
                return s;
            }
        }
    };
    for (int i = 0; i < 100000; ++i) {
        std::string pattern = random() % 2 ? "root/" : "";
        for (size_t parts = 1 + random() % 6; parts > 0; --parts)
            pattern += random() % 2 ? placeholders[random() % placeholders.size()] : literals[random() % literals.size()];
        NameContext c;
        c.inputPath = "in/" + name() + (random() % 2 ? ".aseprite" : "");
        c.layer = name();
        c.group = name();
        c.tag = name();
        c.innerTag = name();
        c.outerTag = name();
        const std::string path = NamePattern(pattern).Expand(c);
        // Placeholders hold no '/', so the output's components stand for the pattern's.
        std::vector<std::string> want, got;
        // Both strings are split at each slash and empty pieces are kept, so root//a gives three
        // components. An expansion that added or removed a slash would change the count.
        for (const auto& [text, into] :
             {std::pair<const std::string*, std::vector<std::string>*>{&pattern, &want}, {&path, &got}}) {
            size_t at = 0;
            for (size_t slash; (slash = text->find('/', at)) != std::string::npos; at = slash + 1)
                into->push_back(text->substr(at, slash - at));
            into->push_back(text->substr(at));
        }
        ASSERT_EQ(got.size(), want.size()) << pattern << " -> " << path;
        bool leavesByItsText = false;
        for (size_t k = 0; k < got.size(); ++k) {
            // No literal contains a brace, so a component without one is purely typed text. It may
            // be empty or two dots by the user's choice, and is only noted, not checked.
            if (want[k].find('{') == std::string::npos) {  // the user's own text
                leavesByItsText = leavesByItsText || want[k] == "..";
                continue;
            }
            ASSERT_FALSE(got[k].empty()) << pattern << " -> " << path;
            ASSERT_NE(got[k], ".") << pattern << " -> " << path;
            ASSERT_NE(got[k], "..") << pattern << " -> " << path;
            // A leading dot is accepted only where the pattern's component itself starts with one.
            ASSERT_TRUE(got[k][0] != '.' || want[k][0] == '.') << pattern << " -> " << path;
            ASSERT_EQ(got[k].find('\0'), std::string::npos) << pattern;
        }
        // A typed .. may rightly climb out of root, so those patterns are skipped. For the others
        // the normalised path, worked out from the text without touching the disk, must still
        // begin with root.
        if (pattern.rfind("root/", 0) == 0 && !leavesByItsText) {
            const std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
            ASSERT_TRUE(!normal.is_absolute() && *normal.begin() == "root") << pattern << " -> " << path;
        }
    }
}

// The constructor throws, so a bad pattern is refused before any name is made from it. Placeholder
// names are case-sensitive, and a valid placeholder in front of a misspelt one does not save the
// pattern.
TEST(NamePattern, RefusesUnknownPlaceholders) {
    for (const char* pattern : {"{frames}.png", "{Frame}.png", "{}.png", "{frame-1}.png", "{layer}{tilte}.png"}) {
        try {
            NamePattern p(pattern);
            ADD_FAILURE() << pattern << " was accepted";
        } catch (const flatten::PatternError& e) {
            EXPECT_NE(std::string(e.what()).find("unknown placeholder"), std::string::npos) << e.what();
        }
    }
}

// The extension is looked for in the last component only, so the dot in dir.v2 does not count. A
// trailing number serves as the start and its digits as the width: 001 plus sequence 3 gives 004,
// and 9 gives 12.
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
             {"{title}.png", "", "hero 7.png"},  // no number: the file frame appended
             {"{layer}.png", "", "arm 7.png"},
         }) {
        NamePattern p(c.pattern);
        // Both calls return a new pattern, and placeholders in the inserted text are expanded
        // later with the rest.
        NamePattern changed = *c.inserted ? p.WithBeforeExtension(c.inserted) : p.WithFrameCounter();
        EXPECT_EQ(changed.Expand(Sample()), c.name) << c.pattern;
    }
}

// Each byte that cannot be part of a valid sequence gets its own U+FFFD: the three bytes of a
// surrogate become three characters, and a sequence cut after two bytes becomes two.
TEST(Utf8, InvalidSequencesBecomeReplacementCharacters) {
    struct Case {
        std::string in;
        std::string out;
        bool replaced;
    };
    for (const Case& c : std::vector<Case>{
             {"plain", "plain", false},
             {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", false},
             {"caf\xe9", "caf\xef\xbf\xbd", true},                                            // Latin-1 byte
             {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd", true},                                  // overlong '/'
             {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", true},                  // surrogate
             {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", true},  // past U+10FFFF
             {"cut \xe2\x82", "cut \xef\xbf\xbd\xef\xbf\xbd", true},
         }) {
        bool replaced = false;
        EXPECT_EQ(flatten::ValidUtf8(c.in, replaced), c.out) << c.in;
        EXPECT_EQ(replaced, c.replaced) << c.in;
    }
}

}  // namespace
