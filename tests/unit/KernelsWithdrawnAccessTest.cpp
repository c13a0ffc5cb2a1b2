// Access withdrawn part-way through a call on a vector path: the version word changes after
// the first row or batch has passed its checks, at the first touch of the next one (see
// TouchTrap), and the rest of the call must make exactly the per-element host calls the
// scalar path makes for it, with the same pixels.
#include <algorithm>
#include <cstring>

#include "Editor/Tasks/TextureTasks.h"
#include "tests/unit/KernelsHostedTest.h"
#include "tests/unit/TouchTrap.h"

namespace kernels_test {
namespace {

using namespace texture_tasks_test;

// The handle the library created last (the merged image's).
korro::AtomicSafetyHandle& LastCreated() {
    static korro::AtomicSafetyHandle handle{};
    return handle;
}
void CreateAndRemember(korro::AtomicSafetyHandle* handle) {
    host::recorded::CreateInjected(handle);
    LastCreated() = *handle;
}

size_t Count(const std::vector<std::string>& calls, const std::string& name) {
    return size_t(std::count(calls.begin(), calls.end(), name));
}

// calls without its first k entries named name.
std::vector<std::string> WithoutFirst(std::vector<std::string> calls, const std::string& name, size_t k) {
    for (auto it = calls.begin(); k > 0 && it != calls.end();)
        if (*it == name) {
            it = calls.erase(it);
            --k;
        } else {
            ++it;
        }
    return calls;
}

class KernelsWithdrawnAccessTest : public KernelsHostedTest {
protected:
    // vector is scalar (access withdrawn from the start) less a leading run of per-element
    // checks named check: at least firstFast of them were done on the fast path before the
    // word changed, and the rest were all made.
    static void ExpectScalarTail(const Outcome& scalar, const Outcome& vector, korro::Service check, size_t firstFast) {
        const std::string name = host::ShortServiceName(check);
        ASSERT_EQ(vector.error, "");
        ASSERT_EQ(scalar.error, "");
        const size_t all = Count(scalar.calls, name), rest = Count(vector.calls, name);
        EXPECT_GT(rest, 0u) << "the withdrawn access was never noticed";
        ASSERT_LE(rest, all - firstFast) << "checks made for the pixels done before the word changed";
        EXPECT_EQ(vector.calls, WithoutFirst(scalar.calls, name, all - rest));
        EXPECT_TRUE(vector.pixels == scalar.pixels && vector.rect == scalar.rect) << scalar << " vs " << vector;
    }
};

// Two full-canvas layers, one block row per page; the image's write access goes while row 1
// is blended.
TEST_P(KernelsWithdrawnAccessTest, MergeImageAfterTheFirstRow) {
    const int32_t width = int32_t(TouchTrap::PageSize() / sizeof(Color32)), height = 4;
    std::mt19937 rng(81);
    const RectInt rect{0, 0, width, height};
    const std::vector<Layer> layers = {{rect, 0, RandomLayerPixels(rng, size_t(width * height))},
                                       {rect, 1, RandomLayerPixels(rng, size_t(width * height))}};
    host::SetWriteCheckAnswer(host::CheckAnswer::Allow);

    GuardCreatedHandlesHosted(host::kDenyWriteBit);
    MergeInputs scalarInputs(layers);
    MergeOutput scalarOutput{};
    Outcome scalar = Record(Target::Scalar, [&] {
        korro::TextureTasks::MergeTextures(scalarInputs.textures.record(), scalarInputs.sizes.record(),
                                           scalarInputs.modes.record(), scalarOutput);
    });
    scalar.rect = scalarOutput.rect;
    scalar.pixels = HostArray<Color32>::Adopt(scalarOutput.texture).values();

    host::OverrideAnswer(host::ServiceName(int(Service::CreateHandle)), reinterpret_cast<void*>(&CreateAndRemember));
    host::BindHostedLibrary();
    MergeInputs inputs(layers);
    const size_t rowBytes = size_t(width) * sizeof(Color32);
    TouchTrap trap(rowBytes * size_t(height));
    std::memcpy(trap.as<Color32>(), layers[1].block.data(), rowBytes * size_t(height));
    inputs.textures[1] = uint64_t(uintptr_t(trap.as<Color32>()));
    // Image row 0 is the last block row; the rows above it are closed.
    trap.Arm(0, rowBytes * size_t(height - 1), &LastCreated(), host::kDenyWriteBit);
    MergeOutput output{};
    Outcome vector = Record(GetParam(), [&] {
        korro::TextureTasks::MergeTextures(inputs.textures.record(), inputs.sizes.record(), inputs.modes.record(), output);
    });
    EXPECT_TRUE(trap.Sprung());
    trap.Disarm();
    vector.rect = output.rect;
    vector.pixels = HostArray<Color32>::Adopt(output.texture).values();
    ExpectScalarTail(scalar, vector, Service::CheckWrite, size_t(width) * layers.size());
}

// The caller's array loses write access while AddOpacity scales its second batch.
TEST_P(KernelsWithdrawnAccessTest, OpacityAfterTheFirstBatch) {
    constexpr int32_t kBatch = 4096, kLength = 3 * kBatch + 5;
    std::mt19937 rng(82);
    const std::vector<Color32> pixels = RandomLayerPixels(rng, kLength);
    host::SetWriteCheckAnswer(host::CheckAnswer::Allow);
    const auto scale = [](NativeArray& t) { return [&t] { korro::TextureTasks::AddOpacity(t, 0.5f); }; };

    HostArray<Color32> scalarImage(pixels);
    scalarImage.DenyWrite();
    Outcome scalar = Record(Target::Scalar, scale(scalarImage.record()));
    scalar.pixels = scalarImage.values();

    HostArray<Color32> image(pixels, host::kNotOwnedLabel);
    TouchTrap trap(pixels.size() * sizeof(Color32));
    std::memcpy(trap.as<Color32>(), pixels.data(), pixels.size() * sizeof(Color32));
    image.record().buffer = trap.as<Color32>();
    trap.Arm(kBatch * sizeof(Color32), TouchTrap::PageSize() * ((pixels.size() * 4 - 1) / TouchTrap::PageSize() + 1),
             &image.handle(), host::kDenyWriteBit);
    Outcome vector = Record(GetParam(), scale(image.record()));
    EXPECT_TRUE(trap.Sprung());
    trap.Disarm();
    vector.pixels = image.values();
    ExpectScalarTail(scalar, vector, Service::CheckWrite, kBatch);
}

// The caller's image loses read access while FlipTextureY copies its second row.
TEST_P(KernelsWithdrawnAccessTest, FlipAfterTheFirstRow) {
    const int32_t width = int32_t(TouchTrap::PageSize() / sizeof(Color32)), height = 4;
    std::mt19937 rng(83);
    const std::vector<Color32> pixels = RandomLayerPixels(rng, size_t(width * height));
    const size_t rowBytes = size_t(width) * sizeof(Color32);
    host::SetReadCheckAnswer(host::CheckAnswer::Allow);
    const auto flip = [width](NativeArray& t) {
        return [&t, width] { korro::TextureTasks::FlipTextureY(t, korro::int2{width, height}); };
    };

    HostArray<Color32> scalarImage(pixels, host::kNotOwnedLabel);
    scalarImage.DenyRead();
    Outcome scalar = Record(Target::Scalar, flip(scalarImage.record()));
    scalar.pixels = scalarImage.values();

    HostArray<Color32> image(pixels, host::kNotOwnedLabel);
    TouchTrap trap(rowBytes * size_t(height));
    std::memcpy(trap.as<Color32>(), pixels.data(), rowBytes * size_t(height));
    image.record().buffer = trap.as<Color32>();
    // The first row copied is the last one; the rows above it are closed.
    trap.Arm(0, rowBytes * size_t(height - 1), &image.handle(), host::kDenyReadBit);
    Outcome vector = Record(GetParam(), flip(image.record()));
    EXPECT_TRUE(trap.Sprung());
    trap.Disarm();
    vector.pixels = image.values();
    ExpectScalarTail(scalar, vector, Service::CheckRead, size_t(width));
}

KORRO_EVERY_VECTOR_TARGET(KernelsWithdrawnAccessTest);

}  // namespace
}  // namespace kernels_test
