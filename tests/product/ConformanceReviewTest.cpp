// Cross-checks of whole calls against models written step by step from the documented
// algorithms, with deliberately awkward inputs: rectangles of negative size, positions near
// the ends of the 32-bit range, products that wrap, and stacks long enough for every path
// of the merge.
#include "TextureTasksTestSupport.h"
#include "tests/support/RectangleModel.h"

namespace {

using namespace texture_tasks_test;

int32_t Add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t Sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t Mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

using rectangle_model::Fit;

// The merge loop literally, every skip test in wrapped 32-bit arithmetic. Returns false when
// the pixel count is negative (the call must raise the length error instead).
bool ModelMerge(const std::vector<Layer>& layers, const std::vector<RectInt>& sizes, RectInt& combined,
                std::vector<Color32>& image) {
    combined = sizes[0];
    for (size_t i = 1; i < sizes.size(); ++i) Fit(combined, sizes[i]);
    const int32_t n = Mul(combined.width, combined.height);
    if (n < 0) return false;
    image.assign(size_t(n), Color32{0, 0, 0, 0});
    for (const Layer& layer : layers) {
        const RectInt& rect = layer.rect;
        if (rect.height <= 0 || rect.width <= 0) continue;
        const BlendEntry entry = EntryForMode(layer.mode);
        for (int32_t r = 0; r < rect.height; ++r) {
            const int32_t oy = Add(Sub(rect.y, combined.y), r);
            if (oy < 0 || oy >= combined.height) continue;
            for (int32_t c = 0; c < rect.width; ++c) {
                const int32_t ox = Add(Sub(rect.x, combined.x), c);
                if (ox < 0 || ox >= combined.width) continue;
                const int32_t o = Add(Mul(oy, combined.width), ox);
                if (o < 0 || o >= n) continue;
                const Color32 in = layer.block[size_t(Add(Mul(Sub(Sub(rect.height, 1), r), rect.width), c))];
                image[size_t(o)] = Blend(entry, image[size_t(o)], in);
            }
        }
    }
    return true;
}

class ConformanceReviewTest : public host::HostTest {};

// Positions and sizes from a pool of awkward values; layers that carry pixels stay small,
// rectangles without a layer (textureSizes longer than textures) may be anything. Cases
// whose image would be large are not run.
TEST_F(ConformanceReviewTest, MergeMatchesTheLiteralLoopOnAwkwardGeometry) {
    const int32_t positions[] = {0,      1,     -1,      3,       -3,          7,           65535,     65536,
                                 -65536, 32768, kIntMax, kIntMin, kIntMax - 2, kIntMin + 2, 1431655765};
    const int32_t extents[] = {0, 1, 2, 3, 5, -1, -2, -4, 65536, 65537, kIntMax, kIntMin, 1431655766, -65536};
    Random random{2024};
    int ran = 0, refused = 0;
    for (int trial = 0; trial < 4000; ++trial) {
        auto position = [&] {
            return random.Next() % 3 ? int32_t(random.Next() % 9) - 4 : positions[random.Next() % std::size(positions)];
        };
        auto extent = [&] {
            return random.Next() % 3 ? int32_t(random.Next() % 7) - 1 : extents[random.Next() % std::size(extents)];
        };
        std::vector<Layer> layers(random.Next() % 5);
        for (Layer& layer : layers) {
            layer.rect = RectInt{position(), position(), int32_t(random.Next() % 7) - 1, int32_t(random.Next() % 7) - 1};
            if (random.Next() % 4 == 0) layer.rect.width = extent();
            if (random.Next() % 4 == 0) layer.rect.height = extent();
            if (layer.rect.width > 0 && layer.rect.height > 0 && int64_t(layer.rect.width) * layer.rect.height > 4096)
                layer.rect.height = 1 + int32_t(random.Next() % 3), layer.rect.width = 1 + int32_t(random.Next() % 3);
            layer.mode = int32_t(random.Next() % 23) - 2;
            layer.block.resize(size_t(std::max(0, layer.rect.width) * std::max(0, layer.rect.height)));
            for (Color32& p : layer.block) {
                p = random.Pixel();
                if (random.Next() % 3 == 0) p.a = 255;
            }
        }
        std::vector<RectInt> sizes;
        for (const Layer& layer : layers) sizes.push_back(layer.rect);
        const size_t extras = size_t(random.Next() % 3) + (sizes.empty() ? 1 : 0);
        for (size_t extra = 0; extra < extras; ++extra) sizes.push_back(RectInt{position(), position(), extent(), extent()});

        RectInt combined;
        std::vector<Color32> expected;
        RectInt probe = sizes[0];
        for (size_t i = 1; i < sizes.size(); ++i) Fit(probe, sizes[i]);
        const int32_t n = Mul(probe.width, probe.height);
        if (n > (1 << 20)) continue;

        MergeInputs inputs(layers);
        inputs.sizes = HostArray<RectInt>(sizes);
        MergeOutput output = SentinelOutput();
        if (!ModelMerge(layers, sizes, combined, expected)) {
            try {
                lib->TextureTasks.MergeTextures(inputs.textures.get(), inputs.sizes.get(), inputs.modes.get(), &output);
                ADD_FAILURE() << "trial " << trial << ": no length error";
            } catch (const host::AbortException& e) {
                EXPECT_EQ(e.typeName, "System.ArgumentOutOfRangeException");
                EXPECT_EQ(e.message, "lengthLength must be >= 0");
            }
            EXPECT_TRUE(IsSentinel(output));
            ++refused;
            continue;
        }
        Merged merged = Merge(inputs);
        ASSERT_EQ(merged.rect, combined) << "trial " << trial;
        ASSERT_EQ(merged.record.length, int32_t(expected.size())) << "trial " << trial;
        ASSERT_EQ(merged.pixels(), expected) << "trial " << trial;
        ++ran;
    }
    EXPECT_GT(ran, 2000);
    EXPECT_GT(refused, 10);
}

// Stacks of every size around the point where the merge changes strategy, all inside one
// rectangle, with every mode: the result is the per-pixel composition either way.
TEST_F(ConformanceReviewTest, LongStacksMatchTheLiteralLoop) {
    Random random{77};
    for (int count : {1, 2, 63, 64, 65, 130}) {
        std::vector<Layer> layers(static_cast<size_t>(count));
        for (Layer& layer : layers) {
            layer.rect = RectInt{int32_t(random.Next() % 20), int32_t(random.Next() % 6), 1 + int32_t(random.Next() % 40),
                                 1 + int32_t(random.Next() % 5)};
            layer.mode = int32_t(random.Next() % 21) - 1;
            layer.block = RandomBlock(random, layer.rect);
        }
        // One rectangle that holds all layers, so that none is clipped.
        std::vector<RectInt> sizes;
        for (const Layer& layer : layers) sizes.push_back(layer.rect);
        sizes.push_back(RectInt{0, 0, 64, 16});
        RectInt combined;
        std::vector<Color32> expected;
        ASSERT_TRUE(ModelMerge(layers, sizes, combined, expected));
        MergeInputs inputs(layers);
        inputs.sizes = HostArray<RectInt>(sizes);
        Merged merged = Merge(inputs);
        ASSERT_EQ(merged.rect, combined) << count << " layers";
        ASSERT_EQ(merged.pixels(), expected) << count << " layers";
    }
}

// The flip loop literally, on sizes whose products wrap: the first index that leaves the
// accepted range (a read of the source or a write of the new array, in loop order) decides
// the error; a flip that completes mirrors the rows and zeroes the rest of the new array.
TEST_F(ConformanceReviewTest, FlipMatchesTheLiteralLoopOnWrappedSizes) {
    struct Case {
        int32_t length;
        int2 size;
    };
    const Case cases[] = {
        {65536, {65536, 65537}}, {65536, {65537, 65536}}, {6, {3, 2}},          {7, {3, 2}}, {4, {1, kIntMax}}, {4, {kIntMax, 1}},
        {8, {2, kIntMin + 1}},   {16, {-65536, -65536}},  {5, {1431655766, 3}}, {0, {1, 1}}};
    for (const Case& test : cases) {
        std::vector<Color32> source(size_t(test.length));
        Random random{uint64_t(test.length) * 31 + uint64_t(uint32_t(test.size.x))};
        for (Color32& p : source) p = random.Pixel();
        // Model: the first failing access in loop order, or the mirrored image.
        std::string expectedError;
        std::vector<Color32> expected(source.size(), Color32{0, 0, 0, 0});
        const int32_t x = test.size.x, y = test.size.y;
        const bool runs = x > 0 && y > 0;
        for (int32_t r = 0; runs && r < y && expectedError.empty(); ++r)
            for (int32_t c = 0; c < x; ++c) {
                const int32_t from = Add(Mul(Sub(Sub(y, 1), r), x), c), to = Add(Mul(r, x), c);
                const bool fromOutside = from < 0 || from >= test.length, toOutside = to < 0 || to >= test.length;
                if (fromOutside || toOutside) {
                    expectedError = "Index " + std::to_string(fromOutside ? from : to) + " is out of range of '" +
                                    std::to_string(test.length) + "' Length.";
                    break;
                }
                expected[size_t(to)] = source[size_t(from)];
            }
        HostArray<Color32> texture(source);
        const NativeArray before = texture.record();
        int2 size = test.size;
        std::string error;
        try {
            lib->TextureTasks.FlipTextureY(texture.get(), &size);
        } catch (const host::AbortException& e) {
            error = e.message;
            AllowLeaks();  // the new array of a refused flip stays allocated
        }
        const std::string label = std::to_string(test.length) + " pixels, size (" + std::to_string(x) + ", " + std::to_string(y) +
                                  ")";
        EXPECT_EQ(error, expectedError) << label;
        if (!runs || !error.empty()) {
            EXPECT_EQ(std::memcmp(&texture.record(), &before, sizeof before), 0) << label;
        } else {
            EXPECT_EQ(texture.values(), expected) << label;
        }
    }
}

}  // namespace
