// MergeTextures on each vector path against the same merge forced onto
// the exact scalar path (hosted build): the merged image, the output record, the host calls
// in order, and on failures the error and the abandoned image, over random and full-canvas
// stacks, ragged widths, offsets, negative rectangles, wrap-around, restricted ranges and
// denied access words.
#include <optional>

#include "Editor/Tasks/TextureTasks.MergeLayersTogether.h"
#include "Editor/Tasks/TextureTasks.h"
#include "tests/unit/KernelsHostedTest.h"

namespace kernels_test {
namespace {

using namespace texture_tasks_test;

class KernelsMergeTexturesTest : public KernelsHostedTest {
protected:
    Outcome Run(Target target, MergeInputs& inputs) {
        MergeOutput output = SentinelOutput();
        Outcome outcome = Record(target, [&] {
            korro::TextureTasks::MergeTextures(inputs.textures.record(), inputs.sizes.record(), inputs.modes.record(), output);
        });
        if (outcome.error.empty()) {
            EXPECT_FALSE(IsSentinel(output));
            outcome.rect = output.rect;
            outcome.pixels = HostArray<Color32>::Adopt(output.texture).values();
        } else {
            EXPECT_TRUE(IsSentinel(output)) << "output written on an error";
            outcome.pixels = AbandonedImage();
        }
        return outcome;
    }

    // The image a failed merge allocated (the last tracked allocation of the call).
    static std::vector<Color32> AbandonedImage() {
        const std::vector<host::ServiceCall> calls = host::RecordedCalls();
        const host::ServiceCall* allocation = nullptr;
        for (const host::ServiceCall& call : calls)
            if (call.service == Service::MallocTracked) allocation = &call;
        std::vector<Color32> image;
        if (allocation && allocation->size > 0) {
            image.resize(size_t(allocation->size / 4));
            std::memcpy(image.data(), allocation->address, size_t(allocation->size));
        }
        return image;
    }

    void ExpectEveryPathLikeScalar(MergeInputs& inputs, const std::string& what) {
        const Outcome scalar = Run(Target::Scalar, inputs);
        ExpectLikeScalar(scalar, Run(GetParam(), inputs), what);
    }
};

Layer RandomLayer(std::mt19937& rng, RectInt rect, int32_t mode) {
    Layer layer{rect, mode, {}};
    if (rect.width > 0 && rect.height > 0) layer.block = RandomLayerPixels(rng, size_t(rect.width) * size_t(rect.height));
    return layer;
}

int32_t RandomMode(std::mt19937& rng) { return AllModeValues()[rng() % AllModeValues().size()]; }

// Overlapping layers at offsets with every width 1..67, some of zero or negative size.
TEST_P(KernelsMergeTexturesTest, RandomStacksWithRaggedWidthsAndOffsets) {
    std::mt19937 rng(61);
    for (int trial = 0; trial < 150; ++trial) {
        std::vector<Layer> layers;
        const int count = 1 + int(rng() % 6);
        for (int i = 0; i < count; ++i) {
            RectInt rect{int32_t(rng() % 41) - 20, int32_t(rng() % 41) - 20, 1 + int32_t(rng() % 67), 1 + int32_t(rng() % 9)};
            if (rng() % 10 == 0) rect.width = -int32_t(rng() % 5);
            if (rng() % 10 == 0) rect.height = -int32_t(rng() % 5);
            layers.push_back(RandomLayer(rng, rect, RandomMode(rng)));
        }
        MergeInputs inputs(layers);
        ExpectEveryPathLikeScalar(inputs, "trial " + std::to_string(trial));
    }
}

// Full-canvas stacks of one mode, as the editor's frames are: every mode, ragged widths.
TEST_P(KernelsMergeTexturesTest, FullCanvasStacksOfEachMode) {
    std::mt19937 rng(62);
    for (int32_t mode : AllModeValues()) {
        for (int32_t width : {1, 7, 16, 33, 67}) {
            std::vector<Layer> layers;
            for (int i = 0; i < 8; ++i) layers.push_back(RandomLayer(rng, RectInt{-3, 5, width, 6}, mode));
            MergeInputs inputs(layers);
            ExpectEveryPathLikeScalar(inputs, "mode " + std::to_string(mode) + " width " + std::to_string(width));
        }
    }
}

// Stacks of layers made of runs of clear, opaque, alpha-0-with-colour and partial pixels,
// as pixel art is, at odd widths (one past a run of the merge) and offsets: each mode alone
// and modes mixed, so every short-cut meets every kind of backdrop the layers below leave.
TEST_P(KernelsMergeTexturesTest, StacksOfRunsOfPixelKinds) {
    std::mt19937 rng(66);
    const auto layerOfRuns = [&](RectInt rect, int32_t mode) {
        return Layer{rect, mode, RunsOfPixelKinds(rng, size_t(rect.width) * size_t(rect.height))};
    };
    for (int32_t mode : AllModeValues()) {
        for (int32_t width : {5, 17, 45, 513}) {
            std::vector<Layer> layers;
            for (int i = 0; i < 7; ++i) {
                const int32_t x = int32_t(rng() % 9), y = int32_t(rng() % 3);
                const int32_t w = i == 0 ? width + 8 : 1 + int32_t(rng() % uint32_t(width));
                layers.push_back(layerOfRuns(RectInt{x, y, w, 2 + int32_t(rng() % 3)}, rng() % 2 ? mode : RandomMode(rng)));
            }
            MergeInputs inputs(layers);
            ExpectEveryPathLikeScalar(inputs, "mode " + std::to_string(mode) + " width " + std::to_string(width));
        }
    }
}

// Layers that start and end on different rows, across several runs of each image row: the
// runs' segments are kept from row to row and rebuilt where a layer starts, reaches its last
// row or has ended; with more runs times layers than are kept, each run's are built afresh.
TEST_P(KernelsMergeTexturesTest, LayersStartingAndEndingAcrossRuns) {
    std::mt19937 rng(68);
    struct Case {
        int layers;
        int32_t width;
    };
    for (const Case c : {Case{4, 1100}, Case{6, 1100}, Case{40, 2500}, Case{33, 4000}}) {
        std::vector<Layer> layers;
        for (int i = 0; i < c.layers; ++i) {
            const int32_t x = int32_t(rng() % 300), y = i == 0 ? 0 : int32_t(rng() % 10);
            const int32_t w = i == 0 ? c.width : 1 + int32_t(rng() % uint32_t(c.width - 300));
            const int32_t h = i == 0 ? 12 : 1 + int32_t(rng() % 8);
            layers.push_back(
                Layer{RectInt{x, y, w, h}, rng() % 3 ? 0 : RandomMode(rng), RunsOfPixelKinds(rng, size_t(w) * size_t(h))});
        }
        MergeInputs inputs(layers);
        ExpectEveryPathLikeScalar(inputs, std::to_string(c.layers) + " layers of width up to " + std::to_string(c.width));
    }
}

// A merge between the two thresholds of asking starts on SSE2 without asking and takes the
// widest target, as the processor chooses (nothing forced): an all-Normal stack from the
// first run that favours planes (rows of clear and opaque pixels, then rows of random ones),
// a stack with other modes at once.
TEST_P(KernelsMergeTexturesTest, MergesThatAskHalfway) {
    std::mt19937 rng(67);
    const int32_t side = 48;
    static_assert(8 * 48 * 48 >= korro::Kernels::kMergeWorkWorthAsking && 8 * 48 * 48 < korro::Kernels::kMergeWorkAskedAtOnce);
    for (bool allNormal : {true, false}) {
        std::vector<Layer> layers;
        for (int i = 0; i < 8; ++i) {
            Layer layer = RandomLayer(rng, RectInt{0, 0, side, side}, allNormal || i % 3 ? 0 : RandomMode(rng));
            for (size_t k = 0; k < layer.block.size() / 2; ++k)
                layer.block[k] = rng() % 2 ? Color32{} : Color32{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 255};
            layers.push_back(std::move(layer));
        }
        MergeInputs inputs(layers);
        const Outcome scalar = Run(Target::Scalar, inputs);
        MergeOutput output = SentinelOutput();
        korro::TextureTasks::MergeTextures(inputs.textures.record(), inputs.sizes.record(), inputs.modes.record(), output);
        EXPECT_TRUE(HostArray<Color32>::Adopt(output.texture).values() == scalar.pixels) << "all Normal " << allNormal;
    }
}

// Nothing forced: a merge asks the processor at most once, and not at all where it stays
// on SSE2. Layers of clear and opaque pixels never need the full blend; random ones take it
// in most steps, so a small merge of them asks halfway, once; a large
// merge, one with other modes or one of more layers than merge together asks at once.
class KernelsMergeQueryTest : public host::HostTest {
protected:
    void SetUp() override {
        host::HostTest::SetUp();
        host::BindHostedLibrary();
    }
};

TEST_F(KernelsMergeQueryTest, EveryMergeAsksTheProcessorAtMostOnce) {
    std::mt19937 rng(69);
    struct Case {
        int layers;
        int32_t side;
        bool random;
        int32_t otherMode;  // of the second layer; 0: all Normal
        int64_t fewestQueries, mostQueries;
    };
    static_assert(8 * 48 * 48 < korro::Kernels::kMergeWorkAskedAtOnce && 8 * 128 * 128 >= korro::Kernels::kMergeWorkAskedAtOnce &&
                  korro::TextureTasks::kMaxTogether < 65);
    for (const Case c :
         {Case{8, 48, false, 0, 0, 0}, Case{8, 48, true, 0, 1, 1}, Case{8, 48, false, 3, 1, 1}, Case{8, 128, false, 0, 1, 1},
          Case{8, 128, true, 0, 1, 1}, Case{8, 128, false, 3, 1, 1}, Case{65, 48, true, 0, 1, 1}}) {
        std::vector<Layer> layers;
        for (int i = 0; i < c.layers; ++i) {
            const size_t count = size_t(c.side) * size_t(c.side);
            Layer layer{RectInt{0, 0, c.side, c.side}, i == 1 ? c.otherMode : 0, RandomLayerPixels(rng, count)};
            if (!c.random)
                for (Color32& p : layer.block) p = rng() % 2 ? Color32{} : Color32{p.r, p.g, p.b, 255};
            layers.push_back(std::move(layer));
        }
        MergeInputs inputs(layers);
        MergeOutput output{};
        const int64_t before = korro::Kernels::ProcessorQueries();
        korro::TextureTasks::MergeTextures(inputs.textures.record(), inputs.sizes.record(), inputs.modes.record(), output);
        const int64_t queries = korro::Kernels::ProcessorQueries() - before;
        EXPECT_TRUE(queries >= c.fewestQueries && queries <= c.mostQueries)
            << queries << " queries, " << c.layers << " x " << c.side << "^2, random " << c.random << ", other mode "
            << c.otherMode;
        HostArray<Color32>::Adopt(output.texture);
    }
}

// Negative rectangles make a combined rectangle that cuts layers; a wrapped pixel count and
// a wrapped block index send rows to the exact path.
TEST_P(KernelsMergeTexturesTest, CutRowsAndWrapAround) {
    std::mt19937 rng(63);
    {
        std::vector<Layer> layers = {RandomLayer(rng, {10, 10, -4, -4}, 0), RandomLayer(rng, {8, 8, 4, 4}, 0),
                                     RandomLayer(rng, {7, 9, 40, 3}, 1)};
        MergeInputs inputs(layers);
        ExpectEveryPathLikeScalar(inputs, "negative rectangle");
    }
    {
        std::vector<Layer> layers = {RandomLayer(rng, {0, 0, 3, 1}, 0), RandomLayer(rng, {0, 1431655765, 3, 1}, 2)};
        MergeInputs inputs(layers);
        inputs.sizes = HostArray<RectInt>({layers[0].rect, layers[1].rect, {0, 0, 3, 1431655766}});
        ExpectEveryPathLikeScalar(inputs, "wrapped pixel count");
    }
    {
        std::vector<Layer> layers = {RandomLayer(rng, {0, 0, 65536, 1}, 0)};
        layers[0].rect.height = 65537;  // the block index wraps: block row 2^16 is index 0
        MergeInputs inputs(layers);
        ExpectEveryPathLikeScalar(inputs, "wrapped block index");
    }
}

// Restricted ranges and short arrays fail part-way: the same error after the same layers.
TEST_P(KernelsMergeTexturesTest, RestrictedRangesAndShortArrays) {
    std::mt19937 rng(64);
    std::vector<Layer> layers;
    for (int i = 0; i < 4; ++i) layers.push_back(RandomLayer(rng, RectInt{0, 0, 19, 3}, RandomMode(rng)));
    for (int which = 0; which < 3; ++which) {
        for (int32_t maxIndex : {0, 2}) {
            MergeInputs inputs(layers);
            if (which == 0) inputs.textures.Restrict(0, maxIndex);
            if (which == 1) inputs.sizes.Restrict(0, maxIndex);
            if (which == 2) inputs.modes.Restrict(0, maxIndex);
            ExpectEveryPathLikeScalar(inputs, "restricted input " + std::to_string(which));
        }
    }
    MergeInputs shortModes(layers);
    shortModes.modes = HostArray<int32_t>({0, 1});
    ExpectEveryPathLikeScalar(shortModes, "short modes");
}

// Denied words on the inputs and on the new image: the host is asked at every access, and
// allows or refuses; every path makes the same calls and leaves the same image.
TEST_P(KernelsMergeTexturesTest, DeniedWordsOnInputsAndImage) {
    std::mt19937 rng(65);
    std::vector<Layer> layers;
    for (int i = 0; i < 3; ++i) layers.push_back(RandomLayer(rng, RectInt{0, 0, 21, 2}, i));
    for (host::CheckAnswer answer : {host::CheckAnswer::Allow, host::CheckAnswer::Refuse}) {
        host::SetReadCheckAnswer(answer);
        host::SetWriteCheckAnswer(answer);
        for (int which = 0; which < 3; ++which) {
            MergeInputs inputs(layers);
            if (which == 0) inputs.textures.DenyRead();
            if (which == 1) inputs.sizes.DenyRead();
            if (which == 2) inputs.modes.DenyRead();
            ExpectEveryPathLikeScalar(inputs, "denied input " + std::to_string(which));
        }
        for (uint32_t bits :
             {host::kDenyReadBit, host::kDenyWriteBit, host::kDenyReadBit | host::kDenyWriteBit, host::kNeutralBit}) {
            GuardCreatedHandlesHosted(bits);
            MergeInputs inputs(layers);
            ExpectEveryPathLikeScalar(inputs, "image word bits " + std::to_string(bits));
        }
        GuardCreatedHandlesHosted(0);
    }
}

KORRO_EVERY_VECTOR_TARGET(KernelsMergeTexturesTest);

}  // namespace
}  // namespace kernels_test
