// FlipTextureY through the shared object: the mirrored copy, the record handed back, the
// disposal of the old array under every label and handle state, and what is left behind.
#include <optional>

#include "TextureTasksTestSupport.h"

namespace {

using namespace texture_tasks_test;

std::vector<Color32> Pixels(int count) {
    std::vector<Color32> pixels;
    for (int i = 0; i < count; ++i) pixels.push_back(Color32{uint8_t(i), uint8_t(10 + i), uint8_t(20 + i), 255});
    return pixels;
}

const std::vector<Service> kCreation = {Service::MallocTracked, Service::CreateHandle, Service::IsExecutingJob};

std::vector<Service> Then(std::vector<Service> first, std::initializer_list<Service> more) {
    first.insert(first.end(), more);
    return first;
}

class FlipTextureYTest : public host::HostTest {
protected:
    void Flip(HostArray<Color32>& texture, int2 size) { lib->TextureTasks.FlipTextureY(texture.get(), &size); }

    // A flip that must abort: returns the abort; the record must be as it was before.
    host::AbortException FlipAborts(HostArray<Color32>& texture, int2 size) {
        const NativeArray before = texture.record();
        try {
            Flip(texture, size);
            ADD_FAILURE() << "the flip did not fail";
        } catch (const host::AbortException& e) {
            EXPECT_EQ(std::memcmp(&texture.record(), &before, sizeof before), 0) << "record changed";
            return e;
        }
        return host::AbortException("", "");
    }

    // The one block a refused flip leaves: the new array, label 4, never handed over.
    void ExpectOnlyTheNewBlockLeftSince(uint64_t mark, int64_t bytes) {
        const std::vector<host::LiveBlock> left = host::LiveBlocksSince(mark);
        ASSERT_EQ(left.size(), 1u) << host::Describe(left);
        EXPECT_EQ(left[0].size, bytes);
        EXPECT_EQ(left[0].label, 4);
        AllowLeaks();
    }
};

TEST_F(FlipTextureYTest, MirrorsRowsIntoANewArrayAndDisposesTheOld) {
    const std::vector<Color32> p = Pixels(6);
    HostArray<Color32> texture(p);
    void* const oldBuffer = texture.record().buffer;
    const korro::AtomicSafetyHandle oldHandle = texture.handle();
    host::StartRecording();
    Flip(texture, {2, 3});
    const std::vector<host::ServiceCall> calls = host::RecordedCalls();

    EXPECT_EQ(texture.values(), (std::vector<Color32>{p[4], p[5], p[2], p[3], p[0], p[1]}));
    ASSERT_EQ(host::RecordedServices(), Then(kCreation, {Service::IsDefaultValue, Service::CheckDeallocate,
                                                         Service::IsTempMemoryHandle, Service::Release, Service::FreeTracked}))
        << host::Describe(calls);
    EXPECT_EQ(calls[0].size, 24);
    EXPECT_EQ(calls[0].label, 4);
    EXPECT_EQ(std::memcmp(&calls[6].handle, &oldHandle, sizeof oldHandle), 0);
    EXPECT_EQ(calls[7].address, oldBuffer);
    EXPECT_EQ(calls[7].label, 4);

    const NativeArray& record = texture.record();
    EXPECT_EQ(record.buffer, calls[0].address);
    EXPECT_EQ(record.length, 6);
    EXPECT_EQ(record.minIndex, 0);
    EXPECT_EQ(record.maxIndex, 5);
    EXPECT_EQ(record.allocator, 4);
    EXPECT_EQ(std::memcmp(&record.safety, &calls[1].handle, sizeof record.safety), 0);
}

// A zero or negative component returns at once: a negative one would otherwise dispose
// the caller's image and hand back one of which no pixel was written.
TEST_F(FlipTextureYTest, ZeroOrNegativeSizeDoesNothingAtAll) {
    HostArray<Color32> texture(Pixels(6));
    const NativeArray before = texture.record();
    for (int2 size : {int2{0, 5}, int2{5, 0}, int2{0, 0}, int2{-1, 2}, int2{2, -1}, int2{-2, -3}, int2{kIntMin, 6}}) {
        host::StartRecording();
        Flip(texture, size);
        EXPECT_TRUE(host::RecordedCalls().empty()) << size.x << " x " << size.y;
        EXPECT_EQ(std::memcmp(&texture.record(), &before, sizeof before), 0) << size.x << " x " << size.y;
    }
    EXPECT_EQ(texture.values(), Pixels(6));
}

// Refusals during the copy: the abort and the host calls up to it, the caller's record as it
// was, and only the new array left behind.
TEST_F(FlipTextureYTest, RefusalsDuringTheCopyLeaveTheRecordAndOnlyTheNewArray) {
    struct Case {
        const char* what;
        int pixels;
        int32_t minIndex, maxIndex;  // the accepted range
        bool inJob;
        int2 size;
        const char* typeName;
        std::string message;
    };
    const Case cases[] = {
        {"image too small for the size: the second read of the last row",
         5,
         0,
         4,
         false,
         {2, 3},
         "System.IndexOutOfRangeException",
         "Index 5 is out of range of '5' Length."},
        {"restricted range: the first source index outside it",
         6,
         2,
         5,
         false,
         {2, 3},
         "System.IndexOutOfRangeException",
         "Index 0 is out of restricted IJobParallelFor range [2...5] in ReadWriteBuffer.\n" + kRestrictedSentence},
        {"inside a job: the host refuses persistent memory",
         4,
         0,
         3,
         true,
         {2, 2},
         "System.InvalidOperationException",
         "Jobs can only create Temp memory"},
    };
    for (const Case& c : cases) {
        HostArray<Color32> texture(Pixels(c.pixels));
        texture.Restrict(c.minIndex, c.maxIndex);
        const uint64_t mark = host::AllocationMark();
        host::StartRecording();
        std::optional<host::ScopedJob> job;
        if (c.inJob) job.emplace();
        const host::AbortException e = FlipAborts(texture, c.size);
        job.reset();
        EXPECT_EQ(e.typeName, c.typeName) << c.what;
        EXPECT_EQ(e.message, c.message) << c.what;
        EXPECT_EQ(host::RecordedServices(), Then(kCreation, {Service::Abort})) << c.what;
        ExpectOnlyTheNewBlockLeftSince(mark, int64_t(c.pixels) * int64_t(sizeof(Color32)));
    }
}

// Pixels beyond width * height are zeroed in memory after the copy instead of reaching the
// caller as whatever the allocator left there; the rows beyond are never read.
TEST_F(FlipTextureYTest, PixelsBeyondTheSizeAreZeroedWithoutHostCalls) {
    const std::vector<Color32> p = Pixels(6);
    HostArray<Color32> texture(p);
    texture.Restrict(0, 3);  // reading P4 or P5 would fail
    GuardCreatedHandles(host::kDenyReadBit | host::kDenyWriteBit);
    host::SetWriteCheckAnswer(host::CheckAnswer::Allow);
    host::StartRecording();
    Flip(texture, {2, 2});
    const Color32 z{0, 0, 0, 0};
    EXPECT_EQ(texture.values(), (std::vector<Color32>{p[2], p[3], p[0], p[1], z, z}));
    // One read (fast: the old array grants it) and one checked write per copied pixel, nothing for the rest.
    std::vector<Service> expected = kCreation;
    for (int pixel = 0; pixel < 4; ++pixel) expected.push_back(Service::CheckWrite);
    EXPECT_EQ(host::RecordedServices(), Then(expected, {Service::IsDefaultValue, Service::CheckDeallocate,
                                                        Service::IsTempMemoryHandle, Service::Release, Service::FreeTracked}));
}

TEST_F(FlipTextureYTest, EverySourceReadAsksTheHostWhenReadAccessIsWithdrawn) {
    HostArray<Color32> texture(Pixels(6));
    texture.DenyRead();
    host::SetReadCheckAnswer(host::CheckAnswer::Allow);
    host::StartRecording();
    Flip(texture, {3, 2});
    size_t reads = 0;
    for (Service s : host::RecordedServices()) reads += s == Service::CheckRead;
    EXPECT_EQ(reads, 6u);
    const std::vector<Color32> p = Pixels(6);
    EXPECT_EQ(texture.values(), (std::vector<Color32>{p[3], p[4], p[5], p[0], p[1], p[2]}));
}

// Labels 0 and 64 refuse the disposal after the copy: the caller keeps its record and the
// new array is left behind.
TEST_F(FlipTextureYTest, OldArrayWithALabelThatCannotBeDisposedFailsAfterTheCopy) {
    struct Case {
        int32_t label;
        const char* message;
    };
    const Case cases[] = {
        {0, "The NativeArray can not be Disposed because it was not allocated with a valid allocator."},
        {64,
         "The NativeArray can not be Disposed because it was allocated with a custom allocator, use "
         "CollectionHelper.Dispose in com.orvex.collections package."},
        {200,
         "The NativeArray can not be Disposed because it was allocated with a custom allocator, use "
         "CollectionHelper.Dispose in com.orvex.collections package."},
    };
    for (const Case& c : cases) {
        HostArray<Color32> texture(Pixels(4));
        texture.WithLabel(c.label);
        const uint64_t mark = host::AllocationMark();
        host::StartRecording();
        const host::AbortException e = FlipAborts(texture, {2, 2});
        EXPECT_EQ(e.typeName, "System.InvalidOperationException") << c.label;
        EXPECT_EQ(e.message, c.message) << c.label;
        EXPECT_EQ(host::RecordedServices(), Then(kCreation, {Service::IsDefaultValue, Service::Abort})) << c.label;
        const std::vector<host::LiveBlock> left = host::LiveBlocksSince(mark);
        ASSERT_EQ(left.size(), 1u) << c.label;
        NativeArray abandoned{};
        abandoned.buffer = left[0].address;
        abandoned.length = 4;
        const std::vector<Color32> p = Pixels(4);
        EXPECT_EQ(host::Elements<Color32>(abandoned), (std::vector<Color32>{p[2], p[3], p[0], p[1]})) << c.label;
        EXPECT_EQ(texture.values(), p) << c.label;
    }
    AllowLeaks();
}

// Records whose memory the library does not free: label 1 (not owned), and a stale handle
// (the host still lets the reads through), which DisposeIfCreated skips. The record is
// replaced all the same; the old memory stays the caller's.
TEST_F(FlipTextureYTest, OldArrayNotOwnedOrWithAnInvalidHandleIsLeftToTheCaller) {
    for (int variant = 0; variant < 2; ++variant) {
        HostArray<Color32> texture(Pixels(4));
        if (variant == 0) texture.WithLabel(1);
        if (variant == 1) texture.Stale();
        host::SetReadCheckAnswer(variant == 1 ? host::CheckAnswer::Allow : host::CheckAnswer::Judge);
        void* const oldBuffer = texture.record().buffer;
        host::StartRecording();
        Flip(texture, {2, 2});
        std::vector<Service> expected = kCreation;
        if (variant == 1) expected.insert(expected.end(), 4, Service::CheckRead);
        EXPECT_EQ(host::RecordedServices(), expected) << variant;
        EXPECT_NE(texture.record().buffer, oldBuffer);
        EXPECT_EQ(texture.record().allocator, 4);
        EXPECT_NE(host::SerialOf(oldBuffer), 0u) << "old memory freed, variant " << variant;
    }
}

TEST_F(FlipTextureYTest, OldArrayOfAHostAllocatorIsFreedUnderItsLabel) {
    HostArray<Color32> texture(Pixels(4));
    texture.WithLabel(2);
    void* const oldBuffer = texture.record().buffer;
    host::StartRecording();
    Flip(texture, {2, 2});
    const std::vector<host::ServiceCall> calls = host::RecordedCalls();
    ASSERT_EQ(calls.back().service, Service::FreeTracked);
    EXPECT_EQ(calls.back().address, oldBuffer);
    EXPECT_EQ(calls.back().label, 2);
    EXPECT_EQ(host::SerialOf(oldBuffer), 0u);
}

// Temporary memory is released through the host's temporary-memory handle, which keeps the
// old record's hostTag.
TEST_F(FlipTextureYTest, TemporaryMemoryIsReleasedThroughTheHostsTemporaryHandle) {
    HostArray<Color32> texture(Pixels(4));
    host::MarkAsTempMemory(texture.handle());
    const int32_t hostTag = texture.handle().hostTag;
    host::StartRecording();
    Flip(texture, {2, 2});
    const std::vector<host::ServiceCall> calls = host::RecordedCalls();
    ASSERT_EQ(host::RecordedServices(),
              Then(kCreation, {Service::IsDefaultValue, Service::CheckDeallocate, Service::IsTempMemoryHandle,
                               Service::GetTempMemoryHandle, Service::Release, Service::FreeTracked}))
        << host::Describe(calls);
    const korro::AtomicSafetyHandle temp = host::TempMemoryHandle();
    const korro::AtomicSafetyHandle released = calls[7].handle;
    EXPECT_EQ(released.versionCell, temp.versionCell);
    EXPECT_EQ(released.version, temp.version);
    EXPECT_EQ(released.hostTag, hostTag);
    EXPECT_EQ(texture.record().allocator, 4);
}

}  // namespace
