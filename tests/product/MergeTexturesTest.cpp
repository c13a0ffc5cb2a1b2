// MergeTextures through the shared object and the testing host: placement of upside-down
// blocks in the union rectangle, mode selection, stacking, the skip tests in wrap-around
// arithmetic, every failure with the state it leaves, and the host calls it makes.
#include <optional>

#include "TextureTasksTestSupport.h"

namespace {

using namespace texture_tasks_test;

constexpr Color32 kZero{0, 0, 0, 0};

Color32 Normal(Color32 prev, Color32 in) { return Blend(host::SharedLibrary().PixelBlends.Normal, prev, in); }

Color32 Opaque(uint8_t r, uint8_t g, uint8_t b) { return Color32{r, g, b, 255}; }

// Distinct opaque pixels, so a pixel shows where it came from.
std::vector<Color32> OpaqueBlock(int count, uint8_t tag) {
    std::vector<Color32> block;
    for (int i = 0; i < count; ++i) block.push_back(Opaque(tag, uint8_t(i), uint8_t(i >> 8)));
    return block;
}

// The merge written out pixel by pixel for rectangles of non-negative size whose union
// does not wrap.
struct Composition {
    RectInt rect;
    std::vector<Color32> pixels;
};
Composition ComposeDirectly(const std::vector<Layer>& layers, const std::vector<RectInt>& extraRects = {}) {
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    auto include = [&](const RectInt& r) {
        x0 = std::min<int64_t>(x0, r.x), y0 = std::min<int64_t>(y0, r.y);
        x1 = std::max<int64_t>(x1, int64_t(r.x) + r.width), y1 = std::max<int64_t>(y1, int64_t(r.y) + r.height);
    };
    for (const Layer& layer : layers) include(layer.rect);
    for (const RectInt& r : extraRects) include(r);
    Composition out{RectInt{int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)}, {}};
    out.pixels.assign(size_t((x1 - x0) * (y1 - y0)), kZero);
    for (const Layer& layer : layers) {
        const BlendEntry entry = EntryForMode(layer.mode);
        for (int r = 0; r < layer.rect.height; ++r)
            for (int c = 0; c < layer.rect.width; ++c) {
                Color32& target = out.pixels[size_t((layer.rect.y + r - y0) * (x1 - x0) + (layer.rect.x + c - x0))];
                target = Blend(entry, target, layer.block[size_t((layer.rect.height - 1 - r) * layer.rect.width + c)]);
            }
    }
    return out;
}

class MergeTexturesTest : public host::HostTest {
protected:
    // Runs a merge that must fail; returns the abort and leaves output as the call left it.
    host::AbortException MergeAborts(MergeInputs& inputs, MergeOutput& output) {
        try {
            lib->TextureTasks.MergeTextures(inputs.textures.get(), inputs.sizes.get(), inputs.modes.get(), &output);
        } catch (const host::AbortException& e) {
            return e;
        }
        ADD_FAILURE() << "the merge did not fail";
        return host::AbortException("", "");
    }

    // Runs a merge the host refuses midway: the output stays unwritten and the new image is
    // left behind, by design.
    void ExpectRefusalAbandonsTheImage(MergeInputs& inputs) {
        MergeOutput output = SentinelOutput();
        const uint64_t mark = host::AllocationMark();
        EXPECT_THROW(lib->TextureTasks.MergeTextures(inputs.textures.get(), inputs.sizes.get(), inputs.modes.get(), &output),
                     host::HostSafetyException);
        EXPECT_TRUE(IsSentinel(output));
        EXPECT_EQ(host::LiveBlocksSince(mark).size(), 1u);
        AllowLeaks();
    }
};

TEST_F(MergeTexturesTest, OneOpaqueLayerIsTurnedUpsideDownIntoANewArray) {
    const Color32 a0 = Opaque(1, 0, 0), a1 = Opaque(2, 0, 0), b0 = Opaque(3, 0, 0), b1 = Opaque(4, 0, 0);
    MergeInputs inputs({{{0, 0, 2, 2}, 0, {a0, a1, b0, b1}}});
    host::StartRecording();
    Merged merged = Merge(inputs);
    const std::vector<host::ServiceCall> calls = host::RecordedCalls();

    EXPECT_EQ(merged.rect, (RectInt{0, 0, 2, 2}));
    EXPECT_EQ(merged.pixels(), (std::vector<Color32>{b0, b1, a0, a1}));
    ASSERT_EQ(calls.size(), 3u) << host::Describe(calls);
    EXPECT_EQ(calls[0].service, Service::MallocTracked);
    EXPECT_EQ(calls[0].size, 16);
    EXPECT_EQ(calls[0].alignment, 4);
    EXPECT_EQ(calls[0].label, 4);
    EXPECT_EQ(calls[0].fourth, 0);
    EXPECT_EQ(calls[1].service, Service::CreateHandle);
    EXPECT_EQ(calls[2].service, Service::IsExecutingJob);

    const NativeArray& record = merged.record;
    EXPECT_EQ(record.buffer, calls[0].address);
    EXPECT_EQ(record.length, 4);
    EXPECT_EQ(record.minIndex, 0);
    EXPECT_EQ(record.maxIndex, 3);
    EXPECT_EQ(record.reserved0, 0);
    EXPECT_EQ(record.reserved1, 0);
    EXPECT_EQ(record.allocator, 4);
    EXPECT_EQ(std::memcmp(&record.safety, &calls[1].handle, sizeof record.safety), 0);
}

TEST_F(MergeTexturesTest, UnionRectangleLeavesUncoveredPixelsZero) {
    const std::vector<Color32> first = OpaqueBlock(4, 10), second = OpaqueBlock(4, 20);
    Merged merged = Merge({{{0, 0, 2, 2}, 0, first}, {{3, 1, 2, 2}, 0, second}});
    ASSERT_EQ(merged.rect, (RectInt{0, 0, 5, 3}));
    const Color32 z = kZero;
    // Row v of the image is y = v; each block's last row holds its lowest y.
    const std::vector<Color32> expected = {
        first[2], first[3], z, z, z, first[0], first[1], z, second[2], second[3], z, z, z, second[0], second[1],
    };
    EXPECT_EQ(merged.pixels(), expected);
}

TEST_F(MergeTexturesTest, RectanglesWithoutLayerPixelsWidenTheImageAndStayZero) {
    const std::vector<Color32> block = OpaqueBlock(4, 30);
    // A zero width or height is never read, whatever its address: these blocks are null.
    std::vector<Layer> layers = {{{1, 1, 2, 2}, 0, block}, {{6, 0, 0, 5}, 0, {}}, {{-2, 3, 4, 0}, 0, {}}};
    MergeInputs inputs(layers);
    // One more rectangle than layers: it widens the image but brings no pixels.
    inputs.sizes = HostArray<RectInt>({{1, 1, 2, 2}, {6, 0, 0, 5}, {-2, 3, 4, 0}, {0, -4, 1, 1}});
    Merged merged = Merge(inputs);
    ASSERT_EQ(merged.rect, (RectInt{-2, -4, 8, 9}));
    const Composition expected = ComposeDirectly({layers[0]}, {{6, 0, 0, 5}, {-2, 3, 4, 0}, {0, -4, 1, 1}});
    EXPECT_EQ(merged.pixels(), expected.pixels);
    int nonZero = 0;
    for (Color32 p : merged.pixels()) nonZero += !(p == kZero);
    EXPECT_EQ(nonZero, 4);
}

TEST_F(MergeTexturesTest, EachModeNumberSelectsItsBlendAndOthersBlendAsNormal) {
    Random random{11};
    std::vector<Color32> bottom(16), top(16);
    for (Color32& p : bottom) p = random.Pixel();
    for (Color32& p : top) p = random.Pixel();
    bottom[0] = kZero;  // the clear short-cut of the framed modes
    std::vector<std::vector<Color32>> results;
    for (int32_t mode = 0; mode < korro::kBlendModeCount; ++mode) {
        const std::vector<Layer> layers = {{{0, 0, 4, 4}, 0, bottom}, {{0, 0, 4, 4}, mode, top}};
        Merged merged = Merge(layers);
        EXPECT_EQ(merged.pixels(), ComposeDirectly(layers).pixels) << "mode " << mode;
        for (const std::vector<Color32>& earlier : results) EXPECT_NE(merged.pixels(), earlier) << "mode " << mode;
        results.push_back(merged.pixels());
    }
    for (int32_t mode : {-1, korro::kBlendModeCount, kIntMin, kIntMax}) {
        Merged merged = Merge({{{0, 0, 4, 4}, 0, bottom}, {{0, 0, 4, 4}, mode, top}});
        EXPECT_EQ(merged.pixels(), results[0]) << "mode " << mode;
    }
}

TEST_F(MergeTexturesTest, FramedModesCopyOntoClearPixelsWhileNormalComposites) {
    const std::vector<Color32> block = {{100, 50, 25, 128}, {1, 1, 1, 7}, {200, 0, 9, 0}, {5, 6, 7, 255}};
    const std::vector<Color32> upsideDown = {block[2], block[3], block[0], block[1]};
    for (int32_t mode = 1; mode < korro::kBlendModeCount; ++mode) {
        Merged merged = Merge({{{0, 0, 2, 2}, mode, block}});
        EXPECT_EQ(merged.pixels(), upsideDown) << "mode " << mode;
    }
    Merged normal = Merge({{{0, 0, 2, 2}, 0, block}});
    std::vector<Color32> composited;
    for (Color32 p : upsideDown) composited.push_back(Normal(kZero, p));
    EXPECT_EQ(normal.pixels(), composited);
    EXPECT_NE(normal.pixels(), upsideDown);
}

TEST_F(MergeTexturesTest, LayerOrderIsStackingOrderFirstAtTheBottom) {
    const std::vector<Color32> a = OpaqueBlock(9, 40), b = OpaqueBlock(9, 50);
    const Layer la{{0, 0, 3, 3}, 0, a}, lb{{1, 1, 3, 3}, 0, b};
    Merged ab = Merge({la, lb});
    Merged ba = Merge({lb, la});
    ASSERT_EQ(ab.rect, (RectInt{0, 0, 4, 4}));
    ASSERT_EQ(ba.rect, ab.rect);
    // Image pixel (1, 1) lies in both: layer a's column 1, row 1 (block row 1); b's (0, 0).
    EXPECT_EQ(ab.at(1, 1), b[6]);
    EXPECT_EQ(ba.at(1, 1), a[4]);
    EXPECT_EQ(ab.pixels(), ComposeDirectly({la, lb}).pixels);
    EXPECT_EQ(ba.pixels(), ComposeDirectly({lb, la}).pixels);
}

TEST_F(MergeTexturesTest, NoTexturesGiveAZeroImageOfTheCombinedRectangle) {
    MergeInputs inputs({});
    inputs.sizes = HostArray<RectInt>({{2, 3, 2, 1}, {0, 0, 1, 1}});
    host::StartRecording();
    Merged merged = Merge(inputs);
    EXPECT_EQ(host::RecordedServices(), Services({Service::MallocTracked, Service::CreateHandle, Service::IsExecutingJob}));
    EXPECT_EQ(merged.rect, (RectInt{0, 0, 4, 4}));
    EXPECT_EQ(merged.pixels(), std::vector<Color32>(16, kZero));
}

TEST_F(MergeTexturesTest, ZeroAreaImageAsksForZeroBytes) {
    MergeInputs inputs({{{3, 4, 0, 7}, 0, {}}});
    host::StartRecording();
    Merged merged = Merge(inputs);
    const std::vector<host::ServiceCall> calls = host::RecordedCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].service, Service::MallocTracked);
    EXPECT_EQ(calls[0].size, 0);
    EXPECT_EQ(merged.rect, (RectInt{3, 4, 0, 7}));
    EXPECT_EQ(merged.record.length, 0);
    EXPECT_EQ(merged.record.maxIndex, -1);
    EXPECT_EQ(merged.record.allocator, 4);
}

// Rectangles of negative size make a combined rectangle that need not hold the layers; the
// skip tests then drop what lies outside it.
TEST_F(MergeTexturesTest, PixelsOutsideTheCombinedRectangleAreSkipped) {
    std::vector<Color32> block = OpaqueBlock(16, 60);
    // (10, 10, -4, -4) then (8, 8, 4, 4): the far edges are measured from 10, giving
    // (10, 10, 2, 2), which holds only the layer's columns and rows 2 and 3.
    Merged merged = Merge({{{10, 10, -4, -4}, 0, {}}, {{8, 8, 4, 4}, 0, block}});
    ASSERT_EQ(merged.rect, (RectInt{10, 10, 2, 2}));
    EXPECT_EQ(merged.pixels(), (std::vector<Color32>{block[6], block[7], block[2], block[3]}));

    // Both sizes negative: eight pixels, but no ox is below a negative width.
    Merged negative = Merge({{{10, 10, -4, -2}, 0, {}}, {{7, 8, 2, 2}, 0, OpaqueBlock(4, 61)}});
    ASSERT_EQ(negative.rect, (RectInt{10, 10, -4, -2}));
    EXPECT_EQ(negative.pixels(), std::vector<Color32>(8, kZero));
}

// cw * ch wraps to a small N: a row starts at o = wrap32(oy * cw), and only the pixels whose
// o falls in [0, N) are merged, some of them more than once.
TEST_F(MergeTexturesTest, WrappedPixelCountKeepsOnlyIndicesInsideTheImage) {
    const std::vector<Color32> low = OpaqueBlock(3, 70), high = OpaqueBlock(3, 71);
    // 3 * 1431655766 = 2^32 + 2, so N = 2. Row 1431655765 starts at wrap32(2^32 - 1) = -1.
    std::vector<Layer> layers = {{{0, 0, 3, 1}, 0, low}, {{0, 1431655765, 3, 1}, 0, high}};
    MergeInputs inputs(layers);
    inputs.sizes = HostArray<RectInt>({layers[0].rect, layers[1].rect, {0, 0, 3, 1431655766}});
    host::StartRecording();
    Merged merged = Merge(inputs);
    EXPECT_EQ(host::RecordedCalls()[0].size, 8);
    ASSERT_EQ(merged.rect, (RectInt{0, 0, 3, 1431655766}));
    // low: o = 0, 1 and 2 (skipped); high: o = -1 (skipped), 0 and 1.
    EXPECT_EQ(merged.pixels(), (std::vector<Color32>{high[1], high[2]}));
}

// The block index (h - 1 - r) * w + c wraps as well: with w = 2^16 and h = 2^16 + 1, the
// top layer row r = 0 reads block row 2^16 at index 2^32, which is index 0.
TEST_F(MergeTexturesTest, BlockIndexWrapsAroundLikeTheOtherArithmetic) {
    Random random{12};
    std::vector<Color32> block(65536);
    for (Color32& p : block) p = random.Pixel();
    // N = 2^16 (2^16 * (2^16 + 1) wrapped): only rows 0 and 2^16 land inside.
    Merged merged = Merge({{{0, 0, 65536, 65537}, 0, block}});
    ASSERT_EQ(merged.record.length, 65536);
    std::vector<Color32> expected;
    for (Color32 p : block) expected.push_back(Normal(Normal(kZero, p), p));
    EXPECT_EQ(merged.pixels(), expected);
}

TEST_F(MergeTexturesTest, RandomStacksMatchADirectPerPixelComposition) {
    Random random{13};
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<Layer> layers(1 + random.Next() % 5);
        for (Layer& layer : layers) {
            layer.rect = RectInt{int32_t(random.Next() % 13) - 6, int32_t(random.Next() % 13) - 6, int32_t(random.Next() % 8),
                                 int32_t(random.Next() % 8)};
            layer.mode = int32_t(random.Next() % 23) - 2;
            layer.block = RandomBlock(random, layer.rect);
        }
        const Composition expected = ComposeDirectly(layers);
        Merged merged = Merge(layers);
        ASSERT_EQ(merged.rect, expected.rect) << "trial " << trial;
        ASSERT_EQ(merged.pixels(), expected.pixels) << "trial " << trial;
    }
}

// Refusals before any layer is merged: the abort, the host calls up to it, output unwritten,
// and what is left allocated (the new image when the host made it).
TEST_F(MergeTexturesTest, RefusalsBeforeAnyLayerIsMerged) {
    enum class Setting { Plain, InAJob, NoMemory };
    const std::vector<Service> created = {Service::MallocTracked, Service::CreateHandle, Service::IsExecutingJob, Service::Abort};
    const std::vector<Layer> layer = {{{0, 0, 2, 3}, 0, OpaqueBlock(6, 140)}};
    struct Case {
        const char* what;
        std::vector<Layer> layers;
        Setting setting;
        const char* typeName;
        const char* message;
        std::vector<Service> services;
        int64_t leftBytes;  // the abandoned image's size; 0: nothing left
    };
    const Case cases[] = {
        {"no texture sizes: raised before any allocation",
         {},
         Setting::Plain,
         "System.IndexOutOfRangeException",
         "Index 0 is out of range of '0' Length.",
         {Service::Abort},
         0},
        {"negative pixel count: the length error before allocating",
         {{{0, 0, -2, 3}, 0, {}}},
         Setting::Plain,
         "System.ArgumentOutOfRangeException",
         "lengthLength must be >= 0",
         {Service::Abort},
         0},
        {"inside a job: the host refuses persistent memory", layer, Setting::InAJob, "System.InvalidOperationException",
         "Jobs can only create Temp memory", created, 24},
        {"no memory: the null block raises", layer, Setting::NoMemory, "System.ArgumentNullException", "destination", created, 0},
    };
    for (const Case& c : cases) {
        MergeInputs inputs(c.layers);
        MergeOutput output = SentinelOutput();
        const uint64_t mark = host::AllocationMark();
        if (c.setting == Setting::NoMemory) host::FailNextAllocations(1);
        host::StartRecording();
        std::optional<host::ScopedJob> job;
        if (c.setting == Setting::InAJob) job.emplace();
        const host::AbortException e = MergeAborts(inputs, output);
        job.reset();
        EXPECT_EQ(e.typeName, c.typeName) << c.what;
        EXPECT_EQ(e.message, c.message) << c.what;
        EXPECT_EQ(host::RecordedServices(), c.services) << c.what;
        EXPECT_TRUE(IsSentinel(output)) << c.what;
        const std::vector<host::LiveBlock> left = host::LiveBlocksSince(mark);
        ASSERT_EQ(left.size(), c.leftBytes ? 1u : 0u) << c.what << "\n" << host::Describe(left);
        if (c.leftBytes) {
            EXPECT_EQ(left[0].size, c.leftBytes) << c.what;
            EXPECT_EQ(left[0].label, 4) << c.what;
        }
    }
    AllowLeaks();
}

// A later layer's missing entry aborts deep inside the merge: the host receives the exact
// report, output stays as it was, and the abandoned image holds the earlier layers.
TEST_F(MergeTexturesTest, ShortModeOrSizeArrayFailsAtTheFirstMissingLayer) {
    const std::vector<Layer> layers = {{{0, 0, 2, 1}, 0, OpaqueBlock(2, 80)},
                                       {{0, 0, 1, 1}, 0, OpaqueBlock(1, 81)},
                                       {{1, 0, 1, 1}, 0, OpaqueBlock(1, 82)}};
    struct Case {
        const char* what;
        int32_t modeCount, sizeCount;
        bool restrictModes;
        std::string message;
    };
    const Case cases[] = {
        {"two modes", 2, 3, false, "Index 2 is out of range of '2' Length."},
        {"two sizes", 3, 2, false, "Index 2 is out of range of '2' Length."},
        // Both short: the mode is read first. Its restricted range tells the two reports apart.
        {"both short", 3, 2, true,
         "Index 2 is out of restricted IJobParallelFor range [0...1] in ReadWriteBuffer.\n" + kRestrictedSentence},
    };
    for (const Case& c : cases) {
        MergeInputs inputs(layers);
        inputs.modes = HostArray<int32_t>(std::vector<int32_t>(size_t(c.modeCount), 0));
        if (c.restrictModes) inputs.modes.Restrict(0, 1);
        inputs.sizes = HostArray<RectInt>({layers[0].rect, layers[1].rect, layers[2].rect});
        inputs.sizes.WithLength(c.sizeCount).Restrict(0, c.sizeCount - 1);
        MergeOutput output = SentinelOutput();
        const uint64_t mark = host::AllocationMark();
        const host::AbortException e = MergeAborts(inputs, output);
        EXPECT_EQ(e.typeName, "System.IndexOutOfRangeException") << c.what;
        EXPECT_EQ(e.message, c.message) << c.what;
        EXPECT_TRUE(IsSentinel(output)) << c.what;
        const std::vector<host::LiveBlock> left = host::LiveBlocksSince(mark);
        ASSERT_EQ(left.size(), 1u) << c.what << "\n" << host::Describe(left);
        EXPECT_EQ(left[0].label, 4);
        NativeArray abandoned{};
        abandoned.buffer = left[0].address;
        abandoned.length = 2;
        EXPECT_EQ(host::Elements<Color32>(abandoned), (std::vector<Color32>{layers[1].block[0], layers[0].block[1]})) << c.what;
    }
    AllowLeaks();
}

TEST_F(MergeTexturesTest, RestrictedRangesOnEachInput) {
    const std::vector<Layer> layers = {{{0, 0, 1, 1}, 0, OpaqueBlock(1, 90)}, {{1, 0, 1, 1}, 0, OpaqueBlock(1, 91)}};
    const std::string index1 = "Index 1 is out of restricted IJobParallelFor range [0...0] in ReadWriteBuffer.\n" +
                               kRestrictedSentence;
    struct Case {
        const char* what;
        int input;  // 0 textures, 1 sizes, 2 modes
        bool allocatesFirst;
    };
    for (const Case& c : {Case{"textures", 0, true}, Case{"sizes", 1, false}, Case{"modes", 2, true}}) {
        MergeInputs inputs(layers);
        if (c.input == 0) inputs.textures.Restrict(0, 0);
        if (c.input == 1) inputs.sizes.Restrict(0, 0);
        if (c.input == 2) inputs.modes.Restrict(0, 0);
        MergeOutput output = SentinelOutput();
        host::StartRecording();
        const uint64_t mark = host::AllocationMark();
        const host::AbortException e = MergeAborts(inputs, output);
        EXPECT_EQ(e.message, index1) << c.what;
        EXPECT_TRUE(IsSentinel(output)) << c.what;
        const std::vector<Service> services = host::RecordedServices();
        EXPECT_EQ(services.front() == Service::MallocTracked, c.allocatesFirst) << c.what;
        EXPECT_EQ(host::LiveBlocksSince(mark).size(), c.allocatesFirst ? 1u : 0u) << c.what;
    }
    AllowLeaks();
}

// With read access withdrawn on one input and the host letting every check through, each
// element read of that input asks the host once, with a copy of the handle.
TEST_F(MergeTexturesTest, DeniedReadsOnEachInputAskTheHostOncePerRead) {
    const std::vector<Layer> layers = {{{0, 0, 2, 2}, 0, OpaqueBlock(4, 100)}, {{1, 1, 2, 2}, 5, OpaqueBlock(4, 101)}};
    struct Case {
        const char* what;
        int input;
        size_t reads;  // for two layers
    };
    // textureSizes: two reads by GetCombinedRect, then four per layer (one per field).
    for (const Case& c : {Case{"textures", 0, 2}, Case{"sizes", 1, 2 + 4 * 2}, Case{"modes", 2, 2}}) {
        MergeInputs inputs(layers);
        NativeArray& record = c.input == 0   ? inputs.textures.record()
                              : c.input == 1 ? inputs.sizes.record()
                                             : inputs.modes.record();
        host::DenyRead(record.safety);
        host::SetWriteCheckAnswer(host::CheckAnswer::Judge);
        host::SetReadCheckAnswer(host::CheckAnswer::Allow);
        host::StartRecording();
        Merged merged = Merge(inputs);
        host::SetReadCheckAnswer(host::CheckAnswer::Judge);
        EXPECT_EQ(merged.pixels(), ComposeDirectly(layers).pixels) << c.what;
        size_t reads = 0;
        for (const host::ServiceCall& call : host::RecordedCalls()) {
            if (call.service != Service::CheckRead) continue;
            ++reads;
            EXPECT_NE(call.address, &record.safety) << c.what;
            EXPECT_EQ(std::memcmp(&call.handle, &record.safety, sizeof record.safety), 0) << c.what;
        }
        EXPECT_EQ(reads, c.reads) << c.what;

        // Denied writes do not matter to inputs that are only read.
        host::Grant(record.safety);
        host::DenyWrite(record.safety);
        host::StartRecording();
        Merged again = Merge(inputs);
        EXPECT_EQ(host::RecordedServices(), Services({Service::MallocTracked, Service::CreateHandle, Service::IsExecutingJob}))
            << c.what;
    }
}

TEST_F(MergeTexturesTest, HostRefusingAnInputReadAbandonsTheImage) {
    MergeInputs inputs({{{0, 0, 1, 1}, 0, OpaqueBlock(1, 110)}});
    inputs.modes.DenyRead();
    ExpectRefusalAbandonsTheImage(inputs);
}

// Per layer pixel: one element read and one element write of the new image, in that order.
TEST_F(MergeTexturesTest, EveryLayerPixelReadsAndWritesTheImageOnceThroughTheChecks) {
    GuardCreatedHandles(host::kDenyReadBit | host::kDenyWriteBit);
    host::SetReadCheckAnswer(host::CheckAnswer::Allow);
    host::SetWriteCheckAnswer(host::CheckAnswer::Allow);
    const std::vector<Layer> layers = {{{0, 0, 2, 1}, 0, OpaqueBlock(2, 120)}, {{1, 0, 2, 1}, 3, OpaqueBlock(2, 121)}};
    MergeInputs inputs(layers);
    host::StartRecording();
    Merged merged = Merge(inputs);
    std::vector<Service> expected = {Service::MallocTracked, Service::CreateHandle, Service::IsExecutingJob};
    for (int pixel = 0; pixel < 4; ++pixel) {
        expected.push_back(Service::CheckRead);
        expected.push_back(Service::CheckWrite);
    }
    EXPECT_EQ(host::RecordedServices(), expected);
    EXPECT_EQ(merged.pixels(), ComposeDirectly(layers).pixels);
}

TEST_F(MergeTexturesTest, RefusedImageWriteAbandonsIt) {
    GuardCreatedHandles(host::kDenyWriteBit);
    MergeInputs inputs({{{0, 0, 1, 1}, 0, OpaqueBlock(1, 130)}});
    ExpectRefusalAbandonsTheImage(inputs);
}

}  // namespace
