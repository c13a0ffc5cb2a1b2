#include <gtest/gtest.h>

#include "PixelBlendsReference.h"

namespace {

namespace ref = blends_reference;
using korro::Color32;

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
        if (!mode.wholeColor) continue;
        for (const Color32& prev : edge)
            for (const Color32& in : edge)
                ASSERT_EQ(ref::Blend(mode.entry, prev, in), ref::Framed(mode, prev, in))
                    << mode.name << ": " << in << " over " << prev;
        for (int n = 0; n < 200000; ++n) {
            const Color32 prev = random.Pixel(), in = random.Pixel();
            ASSERT_EQ(ref::Blend(mode.entry, prev, in), ref::Framed(mode, prev, in))
                << mode.name << ": " << in << " over " << prev;
        }
    }
}

}  // namespace
