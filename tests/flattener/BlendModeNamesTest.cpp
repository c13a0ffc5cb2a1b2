// Mode numbers to the editor's names and data-export identifiers, past the end included.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "korro/BlendModes.h"
#include "asefile/BlendModeNames.h"

namespace {

TEST(BlendModeNames, NamesAndIdentifiersFollowTheFileFormatNumbering) {
    struct Case {
        uint16_t mode;
        const char* name;
        const char* editorId;
    };
    // The rows sample the numbering rather than list it. 18 is the last known mode, 19 the first
    // number past it and 65535 the largest a uint16_t holds. Past the end the name must carry the
    // number itself, while the identifier falls back to one fixed word.
    const Case cases[] = {
        {0, "Normal", "normal"},
        {6, "Color Dodge", "color_dodge"},
        {9, "Soft Light", "soft_light"},
        {12, "Hue", "hsl_hue"},
        {14, "Color", "hsl_color"},
        {15, "Luminosity", "hsl_luminosity"},
        {18, "Divide", "divide"},
        {19, "Unknown(19, drawn as Normal)", "unknown"},
        {65535, "Unknown(65535, drawn as Normal)", "unknown"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(asefile::BlendModeName(c.mode), c.name) << c.mode;
        EXPECT_EQ(asefile::BlendModeEditorId(c.mode), c.editorId) << c.mode;
    }
}

// The editor's whole vocabulary of layer blend modes, each exactly once in the table.
TEST(BlendModeNames, EveryEditorIdentifierOnce) {
    const std::set<std::string> vocabulary = {"normal",     "darken",         "multiply",  "color_burn",    "lighten",
                                              "screen",     "color_dodge",    "addition",  "overlay",       "soft_light",
                                              "hard_light", "difference",     "exclusion", "subtract",      "divide",
                                              "hsl_hue",    "hsl_saturation", "hsl_color", "hsl_luminosity"};
    std::set<std::string> ids;
    for (uint16_t mode = 0; mode < korro::kBlendModeCount; ++mode) ids.insert(asefile::BlendModeEditorId(mode));
    // The set drops repeats, so a repeat shows only through the identifier it displaces: 19 modes
    // with one repeat give 18 entries against the 19 expected. A known mode without an identifier
    // of its own would add "unknown", which the vocabulary lacks.
    EXPECT_EQ(ids, vocabulary);
}

}  // namespace
