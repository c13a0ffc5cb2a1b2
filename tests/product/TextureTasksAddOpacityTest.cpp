// AddOpacity through the shared object: saturated alpha scaling in single precision, in
// place, through the element checks.
#include <cmath>

#include "TextureTasksTestSupport.h"

namespace {

using namespace texture_tasks_test;

// Runs AddOpacity on host arrays. Apply makes the call and returns the pixels, and Alphas builds
// on it for tests that care only about alpha, checking on the way that the colour channels
// survive. Tests about refusals or host calls build their own array, because they must set its
// access state before the call.
class AddOpacityTest : public host::HostTest {
protected:
    std::vector<Color32> Apply(const std::vector<Color32>& pixels, float opacity) {
        HostArray<Color32> texture(pixels);
        // Copied before the call so that the comparison afterwards covers the whole record: the
        // pixels may change, but the record describing them must stay the same byte for byte.
        const NativeArray before = texture.record();
        lib->TextureTasks.AddOpacity(texture.get(), opacity);
        EXPECT_EQ(std::memcmp(&texture.record(), &before, sizeof before), 0) << "record changed";
        return texture.values();
    }
    std::vector<uint8_t> Alphas(const std::vector<uint8_t>& alphas, float opacity) {
        std::vector<Color32> pixels;
        // Flipping different low bits of the alpha gives four distinct bytes per pixel, for
        // example 201, 202, 203, 200, so a write to the wrong channel shows up.
        for (uint8_t a : alphas) pixels.push_back(Color32{uint8_t(a ^ 1), uint8_t(a ^ 2), uint8_t(a ^ 3), a});
        const std::vector<Color32> after = Apply(pixels, opacity);
        std::vector<uint8_t> out;
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_TRUE(after[i].r == pixels[i].r && after[i].g == pixels[i].g && after[i].b == pixels[i].b)
                << "colour changed at " << i;
            out.push_back(after[i].a);
        }
        return out;
    }
};

// The product is saturated to 0..255 (NaN gives 0) instead of keeping its low 8 bits.
TEST_F(AddOpacityTest, ScalesAlphaWithSaturation) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float opacity;
        std::vector<uint8_t> in, out;
    };
    // Fractions are dropped, not rounded: 255 at 0.5 is 127.5 and gives 127, and 1 at 0.5 gives 0.
    const Case cases[] = {
        {1.0f, {0, 1, 127, 128, 254, 255}, {0, 1, 127, 128, 254, 255}},
        {0.0f, {0, 1, 200, 255}, {0, 0, 0, 0}},
        {-0.0f, {0, 1, 200, 255}, {0, 0, 0, 0}},
        {0.5f, {255, 1, 3, 0}, {127, 0, 1, 0}},
        {2.0f, {200, 127, 128, 1}, {255, 254, 255, 2}},
        {-0.5f, {100, 255, 1}, {0, 0, 0}},
        {nan, {0, 100, 255}, {0, 0, 0}},
        {inf, {0, 1, 255}, {0, 255, 255}},  // 0 * inf is NaN
        {-inf, {0, 1, 255}, {0, 0, 0}},
        {1.0000001f, {255, 254}, {255, 254}},  // 255.00003 saturates; 254.00003 truncates
        {85.0f, {3, 4}, {255, 255}},           // exactly 255, then 340
        {1e30f, {1, 255}, {255, 255}},         // far beyond the 32-bit range
    };
    for (const Case& c : cases) EXPECT_EQ(Alphas(c.in, c.opacity), c.out) << "opacity " << c.opacity;
}

// Every alpha against one single-precision multiplication: a float times an 8-bit integer is
// exact in double, so rounding it once to float is the library's product.
TEST_F(AddOpacityTest, EveryAlphaTruncatesTheSinglePrecisionProduct) {
    std::vector<Color32> pixels;
    for (int a = 0; a < 256; ++a) pixels.push_back(Color32{7, 8, 9, uint8_t(a)});
    Random random{21};
    std::vector<float> opacities = {0.1f, 0.3f, 0.7f, 0.999f, 1.5f, 0.0039215689f};
    // Random opacities run from 0 to just under 2, so both scaling down and saturation are
    // covered.
    for (int n = 0; n < 20; ++n) opacities.push_back(float(random.Next() % 2000000) / 1000000.0f);
    for (float opacity : opacities) {
        const std::vector<Color32> out = Apply(pixels, opacity);
        for (int a = 0; a < 256; ++a) {
            const float product = float(double(a) * double(opacity));
            // No lower clamp is needed because these opacities are all finite and not negative. At
            // 1.5, alpha 101 gives 151.5 and so 151, while 171 gives 256.5 and so 255.
            const int expected = product > 255.0f ? 255 : int(product);
            ASSERT_EQ(int(out[size_t(a)].a), expected) << a << " x " << opacity;
            ASSERT_EQ(out[size_t(a)].r, 7);
        }
    }
}

TEST_F(AddOpacityTest, EmptyArrayCallsNoHostService) {
    HostArray<Color32> empty;
    // With both accesses denied, a check on any element would have to ask the host, so an empty
    // recording shows that no element was checked.
    empty.DenyRead().DenyWrite();
    host::StartRecording();
    lib->TextureTasks.AddOpacity(empty.get(), 0.5f);
    EXPECT_TRUE(host::RecordedCalls().empty());
}

TEST_F(AddOpacityTest, RestrictedRangeFailsAfterChangingThePixelsBeforeIt) {
    HostArray<Color32> texture({{1, 2, 3, 200}, {4, 5, 6, 100}, {7, 8, 9, 50}, {1, 1, 1, 10}});
    texture.Restrict(0, 1);
    try {
        lib->TextureTasks.AddOpacity(texture.get(), 0.5f);
        FAIL() << "no error";
    } catch (const host::AbortException& e) {
        EXPECT_EQ(e.typeName, "System.IndexOutOfRangeException");
        EXPECT_EQ(e.message,
                  "Index 2 is out of restricted IJobParallelFor range [0...1] in ReadWriteBuffer.\n" + kRestrictedSentence);
    }
    const std::vector<Color32> after = texture.values();
    // Indices 0 and 1 were already halved when index 2 threw, and nothing is rolled back: 200
    // became 100 and 100 became 50, while the last two keep 50 and 10.
    EXPECT_EQ(after[0].a, 100);
    EXPECT_EQ(after[1].a, 50);
    EXPECT_EQ(after[2].a, 50);
    EXPECT_EQ(after[3].a, 10);
}

TEST_F(AddOpacityTest, EachPixelIsOneCheckedReadThenOneCheckedWrite) {
    HostArray<Color32> texture({{1, 2, 3, 200}, {4, 5, 6, 100}, {7, 8, 9, 50}});
    texture.DenyRead().DenyWrite();
    // The denied handle sends each check to the host, and the Allow answers let the call carry on,
    // so the recording holds the full sequence for three pixels.
    host::SetReadCheckAnswer(host::CheckAnswer::Allow);
    host::SetWriteCheckAnswer(host::CheckAnswer::Allow);
    host::StartRecording();
    lib->TextureTasks.AddOpacity(texture.get(), 0.5f);
    EXPECT_EQ(host::RecordedServices(), Services({Service::CheckRead, Service::CheckWrite, Service::CheckRead,
                                                  Service::CheckWrite, Service::CheckRead, Service::CheckWrite}));
    // The host is handed a handle at some other address than the safety field in the caller's
    // record.
    for (const host::ServiceCall& call : host::RecordedCalls()) EXPECT_NE(call.address, &texture.record().safety);
    EXPECT_EQ(texture.values()[2].a, 25);

    // The host refusing the first write: nothing changes.
    host::SetWriteCheckAnswer(host::CheckAnswer::Judge);
    // Reads are still allowed here, so the first pixel passes its read check and the call stops at
    // the write check.
    EXPECT_THROW(lib->TextureTasks.AddOpacity(texture.get(), 0.5f), host::HostSafetyException);
    // 100 is what the earlier successful call left from 200; a second write would have made it 50.
    EXPECT_EQ(texture.values()[0].a, 100);
}

TEST_F(AddOpacityTest, RunsInsideAJobSinceItCreatesNothing) {
    host::ScopedJob job;
    EXPECT_EQ(Apply({{9, 9, 9, 255}}, 0.5f), (std::vector<Color32>{{9, 9, 9, 127}}));
}

}  // namespace
