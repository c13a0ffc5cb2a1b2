// Names printed for a terminal: valid UTF-8 stays readable, everything a terminal could act
// on (or that is not text at all) is written as \xNN.
#include <gtest/gtest.h>

#include "flatten/Messages.h"

namespace {

TEST(Messages, PrintableNameKeepsTextAndEscapesTheRest) {
    struct Case {
        const char* name;
        const char* printed;
    };
    for (const Case& c : std::vector<Case>{
             {"K\xc3\xb6rper \xe2\x82\xac \xf0\x9f\x98\x80", "K\xc3\xb6rper \xe2\x82\xac \xf0\x9f\x98\x80"},  // 2-4 bytes
             {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},           // first character past the C1 range
             {"\x1b[2J\x07\x7f", "\\x1b[2J\\x07\\x7f"},  // C0 and DEL
             {"csi\xc2\x9b"
              "31m",
              "csi\\xc2\\x9b31m"},                          // C1, as UTF-8
             {"raw\x9b", "raw\\x9b"},                       // C1 as a lone byte
             {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong '/'
             {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
             {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
             {"cut\xe2\x82", "cut\\xe2\\x82"},              // a sequence cut short
             {"\"q\" \\", "\\x22q\\x22 \\x5c"},             // the quotes around it and the escape
         })
        EXPECT_EQ(flatten::PrintableName(c.name), c.printed) << c.name;
}

TEST(Messages, OneLineEscapesControlsButNotQuotes) {
    EXPECT_EQ(flatten::OneLine("a\nb\r\t\x1b"
                               "c K\xc3\xb6rper \\ \"\x9b"),
              "a\\x0ab\\x0d\\x09\\x1bc K\xc3\xb6rper \\ \"\\x9b");
    EXPECT_EQ(flatten::Counted(1, "layer") + ", " + flatten::Counted(0, "cel") + ", " + flatten::Counted(2, "frame"),
              "1 layer, 0 cels, 2 frames");
}

}  // namespace
