// One worked example or a few per blend mode, through the library's entries: the rules'
// rounding, clipping and tie cases at a glance.
#include <gtest/gtest.h>

#include "PixelBlendsReference.h"

namespace {

namespace ref = blends_reference;
using korro::Color32;

// Expected colours are literals worked out from the rules, so this test does not depend on the
// reference blend formulas being right. With partial alpha the source-over step truncates:
// Multiply by black at alpha 128 over 200 leaves 200 × 127 / 255 = 99.6, stored as 99.
TEST(PixelBlendsModes, Examples) {
    struct ModeCase {
        const char* mode;
        Color32 prev, in, expected;
    };
    // Its luminosity on the byte scale is 30 + 88.5 + 22 = 140.5. Hue with a white or black input
    // has no saturation to spread, so those rows end as the gray 140.
    const Color32 backdrop{100, 150, 200, 255};
    // Fields run previous, incoming, expected. Several rows put a different branch in each
    // channel. ColorDodge gives 100 × 255 / 155 = 164 in red, reaches 255 exactly in green, and
    // keeps 0 in blue even though the incoming byte is 255. ColorBurn likewise keeps a previous
    // 255 under an incoming 0.
    const ModeCase cases[] = {
        // Separable: a rule per channel.
        {"Multiply", {100, 100, 100, 255}, {255, 128, 0, 255}, {100, 50, 0, 255}},
        {"Multiply", {200, 200, 200, 255}, {0, 0, 0, 128}, {99, 99, 99, 255}},
        {"Overlay", {100, 100, 100, 255}, {200, 200, 200, 255}, {157, 157, 157, 255}},
        {"HardLight", {100, 100, 100, 255}, {200, 200, 200, 255}, {188, 188, 188, 255}},
        {"SoftLight", {64, 128, 200, 255}, {255, 0, 100, 255}, {128, 64, 191, 255}},
        {"Addition", {200, 100, 0, 255}, {100, 200, 0, 255}, {255, 255, 0, 255}},
        {"Subtract", {100, 200, 7, 255}, {200, 100, 7, 255}, {0, 100, 0, 255}},
        {"Darken", {10, 200, 7, 255}, {20, 100, 7, 255}, {10, 100, 7, 255}},
        {"Lighten", {10, 200, 7, 255}, {20, 100, 7, 255}, {20, 200, 7, 255}},
        {"Screen", {128, 100, 0, 255}, {128, 50, 77, 255}, {192, 130, 77, 255}},
        {"ColorDodge", {100, 100, 0, 255}, {100, 155, 255, 255}, {164, 255, 0, 255}},
        {"ColorBurn", {100, 254, 255, 255}, {200, 0, 0, 255}, {58, 0, 255, 255}},
        {"Difference", {10, 250, 0, 255}, {250, 10, 0, 255}, {240, 240, 0, 255}},
        {"Exclusion", {128, 255, 100, 255}, {128, 0, 50, 255}, {128, 255, 110, 255}},
        {"Divide", {100, 200, 5, 255}, {200, 200, 0, 255}, {127, 255, 255, 255}},
        // Whole colour: hue, saturation and luminosity exchanged.
        {"Luminosity", {100, 150, 200, 0}, {50, 60, 70, 255}, {18, 68, 118, 255}},  // alpha 0 is not clear
        {"ColorBlend", backdrop, {50, 60, 70, 255}, {132, 142, 152, 255}},
        {"Luminosity", backdrop, {50, 60, 70, 255}, {18, 68, 118, 255}},
        {"Hue", backdrop, {50, 60, 70, 255}, {100, 150, 200, 255}},
        {"Saturation", backdrop, {255, 0, 0, 255}, {63, 159, 255, 255}},
        {"Hue", {200, 40, 40, 255}, {40, 200, 40, 255}, {0, 149, 0, 255}},
        {"Hue", backdrop, {255, 255, 255, 255}, {140, 140, 140, 255}},
        {"Hue", backdrop, {0, 0, 0, 255}, {140, 140, 140, 255}},
        {"Saturation", {128, 128, 128, 255}, {255, 0, 0, 255}, {128, 128, 128, 255}},
        {"ColorBlend", {128, 128, 128, 255}, {255, 0, 0, 255}, {255, 74, 74, 255}},  // upper clip
        {"ColorBlend", {0, 0, 0, 255}, {29, 29, 29, 255}, {0, 0, 0, 255}},
        {"Luminosity", {29, 29, 29, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}},
        {"Luminosity", {255, 255, 255, 255}, {200, 10, 10, 128}, {160, 160, 160, 255}},
    };
    // ModeNamed searches the framed modes and aborts on an unknown name, so a misspelt row stops
    // the test program. Normal is not among them and cannot be used in this table.
    for (const ModeCase& c : cases)
        EXPECT_EQ(ref::Blend(ref::ModeNamed(c.mode), c.prev, c.in), c.expected) << c.mode << ": " << c.in << " over " << c.prev;
}

}  // namespace
