#include <gtest/gtest.h>

#include "PixelBlendsReference.h"

namespace {

namespace ref = blends_reference;
using korro::Color32;

struct ModeCase {
    const char* mode;
    Color32 prev, in, expected;
};

TEST(PixelBlendsNonSeparableModes, Examples) {
    const Color32 backdrop{100, 150, 200, 255};
    const ModeCase cases[] = {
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
    for (const ModeCase& c : cases)
        EXPECT_EQ(ref::Blend(ref::ModeNamed(c.mode), c.prev, c.in), c.expected) << c.mode << ": " << c.in << " over " << c.prev;
}

// Every gray relit to luminosity 0 ends black, including the levels whose channels become
// NaN inside ClipColor.
TEST(PixelBlendsNonSeparableModes, GraysRelitToBlackStayBlack) {
    const auto& pb = host::SharedLibrary().PixelBlends;
    const Color32 black{0, 0, 0, 255};
    for (int v = 0; v < 256; ++v) {
        const Color32 gray{uint8_t(v), uint8_t(v), uint8_t(v), 255};
        EXPECT_EQ(ref::Blend(pb.ColorBlend, black, gray), black) << v;
        EXPECT_EQ(ref::Blend(pb.Luminosity, gray, black), black) << v;
    }
}

// Random pairs and pairs of pixels whose channels tie or sit at 0 and 255 (tie rules of the
// saturation step, both clipping steps), against the single-precision reference.
TEST(PixelBlendsNonSeparableModes, MatchReference) {
    ref::Random random{3};
    const std::vector<Color32> edge = ref::EdgePixels(255);
    for (const ref::Mode& mode : ref::FramedModes()) {
        if (mode.name != "Hue" && mode.name != "Saturation" && mode.name != "ColorBlend" && mode.name != "Luminosity")
            continue;
        for (const Color32& prev : edge)
            for (const Color32& in : edge)
                ASSERT_EQ(ref::Blend(mode.entry, prev, in), ref::Framed(mode, prev, in)) << mode.name << ": " << in << " over " << prev;
        for (int n = 0; n < 200000; ++n) {
            const Color32 prev = random.Pixel(), in = random.Pixel();
            ASSERT_EQ(ref::Blend(mode.entry, prev, in), ref::Framed(mode, prev, in)) << mode.name << ": " << in << " over " << prev;
        }
    }
}

}  // namespace
