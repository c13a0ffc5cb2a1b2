// Properties every blend mode shares through its frame: the clear short-cut, the blend
// colour taken whole under an opaque incoming pixel, source-over with the incoming alpha
// otherwise, and outColor allowed to alias an input.
#include <gtest/gtest.h>

#include "PixelBlendsReference.h"

namespace {

namespace ref = blends_reference;
using korro::Color32;

TEST(PixelBlendsModeFrame, ClearPreviousPixelCopiesIncomingWhole) {
    ref::Random random{5};
    const Color32 clear{0, 0, 0, 0};
    for (const ref::Mode& mode : ref::FramedModes()) {
        // The pixel with alpha 0 tells a copy from a blend: source-over would weight its colour by
        // 0 and lose 10, 20, 30.
        for (Color32 in : {Color32{10, 20, 30, 0}, Color32{255, 0, 7, 1}, Color32{0, 0, 0, 0}, Color32{9, 8, 7, 255}})
            EXPECT_EQ(ref::Blend(mode.entry, clear, in), in) << mode.name << ": " << in;
        for (int n = 0; n < 1000; ++n) {
            const Color32 in = random.Pixel();
            ASSERT_EQ(ref::Blend(mode.entry, clear, in), in) << mode.name << ": " << in;
        }
    }
}

// One non-zero byte anywhere, alpha included, makes the previous pixel take part.
TEST(PixelBlendsModeFrame, AnyNonZeroPreviousByteBlends) {
    // Alpha 0 gives the incoming colour no weight in source-over, so a real blend can't return
    // 200, 100, 50. Only a wrongly taken short-cut would.
    const Color32 in{200, 100, 50, 0};
    for (const ref::Mode& mode : ref::FramedModes()) {
        // Each pixel sets a different single byte, so a clear test that skips one of the four
        // bytes fails here.
        for (Color32 prev : {Color32{0, 0, 0, 1}, Color32{5, 0, 0, 0}, Color32{0, 1, 0, 0}, Color32{0, 0, 1, 0}}) {
            const Color32 out = ref::Blend(mode.entry, prev, in);
            EXPECT_NE(out, in) << mode.name << ": over " << prev;
            EXPECT_EQ(out, ref::Framed(mode, prev, in)) << mode.name << ": over " << prev;
        }
    }
}

TEST(PixelBlendsModeFrame, OpaqueIncomingGivesTheBlendColourWithAlpha255) {
    ref::Random random{6};
    for (const ref::Mode& mode : ref::FramedModes()) {
        for (int n = 0; n < 20000; ++n) {
            Color32 prev = random.Pixel(), in = random.Pixel();
            // Setting the low bit turns alpha 0 into 1. A clear previous pixel would be answered
            // with a copy of the incoming one, not with the blend colour expected below.
            prev.a |= 1;  // never clear
            in.a = 255;
            // Only the colour of this result counts; its alpha is replaced by 255.
            Color32 expected = mode.blendColor(prev, in);
            expected.a = 255;
            ASSERT_EQ(ref::Blend(mode.entry, prev, in), expected) << mode.name << ": " << in << " over " << prev;
        }
    }
}

TEST(PixelBlendsModeFrame, EveryModeMatchesReferenceFrame) {
    ref::Random random{7};
    for (const ref::Mode& mode : ref::FramedModes()) {
        // Both alphas stay random here, so partly transparent pairs are covered, which the opaque
        // test above leaves out.
        for (int n = 0; n < 100000; ++n) {
            const Color32 prev = random.Pixel(), in = random.Pixel();
            ASSERT_EQ(ref::Blend(mode.entry, prev, in), ref::Framed(mode, prev, in))
                << mode.name << ": " << in << " over " << prev;
        }
    }
}

// outColor may be the same record as either input; the result equals the call on three
// distinct pixels.
TEST(PixelBlendsModeFrame, OutputMayAliasEitherInputInEveryMode) {
    std::vector<ref::Mode> modes = ref::FramedModes();
    // The last member is null because this test reads only the name and the entry. Normal must not
    // be passed to code that calls blendColor.
    modes.push_back({"Normal", host::SharedLibrary().PixelBlends.Normal, nullptr});
    ref::Random random{8};
    // The first pair takes the clear short-cut. The second has total alpha 0, where 255 ÷ alpha
    // can't be used. In the third, Normal's alpha 1.996 truncates to 1, so the colour scales to
    // about 509 and must clamp to 255.
    std::vector<std::pair<Color32, Color32>> pairs = {{{0, 0, 0, 0}, {10, 20, 30, 40}},
                                                      {{1, 2, 3, 0}, {10, 20, 30, 0}},
                                                      {{255, 255, 255, 1}, {255, 255, 255, 1}}};
    for (int n = 0; n < 2000; ++n) pairs.push_back({random.Pixel(), random.Pixel()});
    for (const ref::Mode& mode : modes) {
        for (auto [prev, in] : pairs) {
            const Color32 distinct = ref::Blend(mode.entry, prev, in);
            Color32 p = prev, i = in;
            // A mode that stored one output channel before it had finished reading the inputs
            // would read its own result here and differ from the distinct call.
            mode.entry(&p, &i, &p);
            ASSERT_EQ(p, distinct) << mode.name << " into prevOutColor: " << in << " over " << prev;
            ASSERT_EQ(i, in);
            // p was overwritten by the first call and is restored; i was just shown to be
            // unchanged.
            p = prev;
            mode.entry(&p, &i, &i);
            ASSERT_EQ(i, distinct) << mode.name << " into inColor: " << in << " over " << prev;
            ASSERT_EQ(p, prev);
            // With one record in all three roles, the expected value is the pixel blended over
            // itself, computed with separate storage.
            Color32 same = prev;
            mode.entry(&same, &same, &same);
            ASSERT_EQ(same, ref::Blend(mode.entry, prev, prev)) << mode.name << " all three: " << prev;
        }
    }
}

}  // namespace
