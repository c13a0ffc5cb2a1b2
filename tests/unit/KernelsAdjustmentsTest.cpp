// FlipTextureY and AddOpacity on each vector path against the same call
// forced onto the exact scalar path (hosted build): the resulting pixels and records, the
// host calls in order, and the error, over ragged sizes, restricted ranges, short arrays and
// denied access words; AddOpacity's kernel over every alpha and many opacities.
#include <cmath>
#include <limits>

#include "Editor/Tasks/TextureTasks.h"
#include "tests/unit/KernelsHostedTest.h"

namespace kernels_test {
namespace {

using namespace texture_tasks_test;

class KernelsAdjustmentsTest : public KernelsHostedTest {
protected:
    // Runs the task on a fresh array made by shape() on the scalar path and on this case's
    // target, and compares.
    template <class Shape, class Task>
    void ExpectEveryPathLikeScalar(Shape shape, Task task, const std::string& what) {
        const Outcome scalar = Run(Target::Scalar, shape, task);
        ExpectLikeScalar(scalar, Run(GetParam(), shape, task), what);
    }

    template <class Shape, class Task>
    Outcome Run(Target target, Shape shape, Task task) {
        HostArray<Color32> image = shape();
        return Seen(Record(target, [&] { task(image.record()); }), image);
    }

    // The caller's record and pixels after the call.
    static Outcome Seen(Outcome outcome, const HostArray<Color32>& image) {
        outcome.pixels = image.values();
        outcome.length = image.record().length;
        outcome.minIndex = image.record().minIndex;
        outcome.maxIndex = image.record().maxIndex;
        return outcome;
    }
};

std::vector<Color32> Pixels(std::mt19937& rng, int32_t count) { return RandomLayerPixels(rng, size_t(count)); }

TEST_P(KernelsAdjustmentsTest, FlipRaggedSizesAndLongerArrays) {
    std::mt19937 rng(71);
    for (int32_t width = 1; width <= 67; width += 3) {
        for (int32_t height : {1, 2, 5}) {
            for (int32_t extra : {0, 3}) {
                const std::vector<Color32> pixels = Pixels(rng, width * height + extra);
                const korro::int2 size{width, height};
                ExpectEveryPathLikeScalar([&] { return HostArray<Color32>(pixels); },
                                          [&](NativeArray& t) { korro::TextureTasks::FlipTextureY(t, size); },
                                          "flip " + std::to_string(width) + "x" + std::to_string(height));
            }
        }
    }
}

// Too short an array, a restricted range, denied words on the old and on the new array.
TEST_P(KernelsAdjustmentsTest, FlipFailuresAndDeniedWords) {
    std::mt19937 rng(72);
    const std::vector<Color32> pixels = Pixels(rng, 40 * 6);
    const auto flip = [](korro::int2 size) { return [size](NativeArray& t) { korro::TextureTasks::FlipTextureY(t, size); }; };
    ExpectEveryPathLikeScalar([&] { return HostArray<Color32>(std::vector<Color32>(pixels.begin(), pixels.end() - 7)); },
                              flip({40, 6}), "short array");
    for (const std::pair<int32_t, int32_t>& range : {std::pair{0, 200}, std::pair{30, 239}}) {
        ExpectEveryPathLikeScalar([&] { return std::move(HostArray<Color32>(pixels).Restrict(range.first, range.second)); },
                                  flip({40, 6}),
                                  "restricted " + std::to_string(range.first) + ".." + std::to_string(range.second));
    }
    for (host::CheckAnswer answer : {host::CheckAnswer::Allow, host::CheckAnswer::Refuse}) {
        host::SetReadCheckAnswer(answer);
        host::SetWriteCheckAnswer(answer);
        ExpectEveryPathLikeScalar([&] { return std::move(HostArray<Color32>(pixels).DenyRead()); }, flip({40, 6}), "denied read");
        GuardCreatedHandlesHosted(host::kDenyWriteBit);
        ExpectEveryPathLikeScalar([&] { return HostArray<Color32>(pixels); }, flip({40, 6}), "denied write");
        GuardCreatedHandlesHosted(0);
    }
}

TEST_P(KernelsAdjustmentsTest, OpacityLengthsAcrossBatchesAndOpacities) {
    std::mt19937 rng(73);
    const float opacities[] = {1.0f,
                               0.0f,
                               0.5f,
                               0.75f,
                               2.0f,
                               -0.5f,
                               std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(),
                               1e-30f,
                               0.99999994f};
    for (int32_t length : {0, 1, 7, 67, 4095, 4096, 4097, 9000}) {
        const std::vector<Color32> pixels = Pixels(rng, length);
        for (float opacity : opacities) {
            ExpectEveryPathLikeScalar([&] { return HostArray<Color32>(pixels); },
                                      [&](NativeArray& t) { korro::TextureTasks::AddOpacity(t, opacity); },
                                      "length " + std::to_string(length) + " opacity " + std::to_string(opacity));
        }
    }
}

// A restricted range stops part-way, after the pixels before it changed; denied words send
// every access to the host.
TEST_P(KernelsAdjustmentsTest, OpacityRestrictedRangesAndDeniedWords) {
    std::mt19937 rng(74);
    const std::vector<Color32> pixels = Pixels(rng, 9000);
    const auto scale = [](NativeArray& t) { korro::TextureTasks::AddOpacity(t, 0.5f); };
    for (const std::pair<int32_t, int32_t>& range : {std::pair{0, 5000}, std::pair{0, 4095}, std::pair{1, 8999}}) {
        ExpectEveryPathLikeScalar([&] { return std::move(HostArray<Color32>(pixels).Restrict(range.first, range.second)); },
                                  scale, "restricted " + std::to_string(range.first) + ".." + std::to_string(range.second));
    }
    for (host::CheckAnswer answer : {host::CheckAnswer::Allow, host::CheckAnswer::Refuse}) {
        host::SetReadCheckAnswer(answer);
        host::SetWriteCheckAnswer(answer);
        ExpectEveryPathLikeScalar([&] { return std::move(HostArray<Color32>(pixels).DenyRead()); }, scale, "denied read");
        ExpectEveryPathLikeScalar([&] { return std::move(HostArray<Color32>(pixels).DenyWrite()); }, scale, "denied write");
    }
}

// The kernel alone: every alpha under opacities around the saturation and rounding edges and
// random bit patterns, against the scalar call on the same pixels.
TEST_P(KernelsAdjustmentsTest, OpacityKernelOverEveryAlpha) {
    std::mt19937 rng(75);
    // 0 and 1 bound the opacities the kernel scales without clamping: each side of both.
    std::vector<float> opacities = {1.0f, 255.0f / 254.0f, 1.0039216f,  0.0f,       -0.0f,    1e-38f,   0.5f,
                                    3.0f, -1.0f,           0.99999994f, 1.0000001f, 1.4e-45f, -1.4e-45f};
    for (int k = 0; k < 2000; ++k) {
        uint32_t bits = rng();
        float f;
        std::memcpy(&f, &bits, 4);
        opacities.push_back(f);
        opacities.push_back(float(rng() % 100000) / 50000.0f);
    }
    std::vector<Color32> pixels;
    for (int a = 0; a < 256; ++a) pixels.push_back(Color32{uint8_t(a), uint8_t(255 - a), uint8_t(a * 7), uint8_t(a)});
    for (float opacity : opacities) {
        HostArray<Color32> scalar(pixels);
        korro::Kernels::ForceTarget(Target::Scalar);
        korro::TextureTasks::AddOpacity(scalar.record(), opacity);
        korro::Kernels::StopForcingTarget();
        std::vector<Color32> vector = pixels;
        korro::Kernels::KernelsFor(GetParam()).scaleAlphaRun(vector.data(), int32_t(vector.size()), opacity);
        ASSERT_EQ(vector, scalar.values()) << TargetName(GetParam()) << " opacity " << opacity;
    }
}

KORRO_EVERY_VECTOR_TARGET(KernelsAdjustmentsTest);

}  // namespace
}  // namespace kernels_test
