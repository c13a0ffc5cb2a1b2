// Creating an array through the host: the order of the host calls, the record handed back,
// and each refusal at its place in that order.
#include <climits>
#include <cstring>

#include "Runtime/Export/NativeArray/NativeArray.h"
#include "tests/unit/RuntimeHostedTest.h"

namespace runtime_test {
namespace {

using korro::NativeArrayOptions;

constexpr NativeArrayOptions kClear = NativeArrayOptions::ClearMemory;
constexpr NativeArrayOptions kNoClear = NativeArrayOptions::UninitializedMemory;

// Wraps the host's handle-issuing services to see what the library passes in.
bool handleArrivedZeroFilled = false;
// Looks at the handle before forwarding it, because once the host's own service has run the handle
// may no longer hold what the library passed in. The verdict goes into a global since the service
// signature has no room for a result.
void CreateSeeingInput(AtomicSafetyHandle* handle) {
    static const AtomicSafetyHandle zero{};
    // memcmp compares the whole object, padding included, so one stray byte left by the library
    // makes the answer false.
    handleArrivedZeroFilled = std::memcmp(handle, &zero, sizeof zero) == 0;
    host::recorded::CreateInjected(handle);
}

class NativeArrayCreateTest : public RuntimeHostedTest {
protected:
    // A creation that aborts throws before the assignment in Create, so this still holds the
    // record of the previous successful creation.
    NativeArray created{};

    // Runs one creation under recording, so that calls[0] afterwards is the first host call of
    // this creation and not of an earlier one.
    std::optional<host::AbortException> Create(int32_t length, int32_t elementSize, NativeArrayOptions options) {
        return Recorded([&] { created = korro::CreateNativeArray(length, elementSize, options); });
    }
    // Hands a created block back to the host at the end of the test.
    void Own() { owned.push_back(host::HostArray<unsigned char>::Adopt(created)); }
    // The adopted blocks go back to the host before the base fixture tears down, so they are no
    // longer outstanding when it does.
    void TearDown() override {
        owned.clear();
        RuntimeHostedTest::TearDown();
    }

    // Holding the adopters here, rather than in a local of Own, keeps a block alive after Own
    // returns; the first test still reads its bytes then.
    std::vector<host::HostArray<unsigned char>> owned;
};

// Positions matter: the tests read the allocation from calls[0], the issued handle from calls[1]
// and the job answer from calls[2].
const std::vector<Service> kCreationCalls = {Service::MallocTracked, Service::CreateHandle, Service::IsExecutingJob};

struct CreatedCase {
    int32_t length, elementSize;
    NativeArrayOptions options;
};

TEST_F(NativeArrayCreateTest, AllocatesIssuesAHandleAsksForJobsAndFillsTheRecord) {
    // {257, 4} asks for 1028 bytes and {1, 16} for 16. The zero lengths ask for 0 bytes and give
    // the range 0 to -1, which accepts no index.
    const CreatedCase cases[] = {
        {3, 4, kClear}, {3, 4, kNoClear}, {1, 16, kClear}, {257, 4, kClear}, {0, 4, kClear}, {0, 4, kNoClear},
    };
    for (const CreatedCase& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length) + (c.options == kClear ? ", clearing" : ", not clearing"));
        auto raised = Create(c.length, c.elementSize, c.options);
        ASSERT_FALSE(raised.has_value()) << raised->what();
        // Must stop the test on a mismatch, because the checks below index calls 0 to 2 directly.
        ASSERT_EQ(services(), kCreationCalls) << described();
        // Takes ownership before the remaining checks, so that a failing ASSERT further down does
        // not leave the block behind.
        Own();

        const host::ServiceCall& malloc = calls[0];
        EXPECT_EQ(malloc.size, int64_t(c.length) * c.elementSize);  // size 0 still asked for
        EXPECT_EQ(malloc.alignment, 4);
        EXPECT_EQ(malloc.label, 4);
        EXPECT_EQ(malloc.fourth, 0);
        EXPECT_FALSE(calls[2].answer);

        // Built from what the host handed out, so the record has to carry the very block and
        // handle of this creation, with the accepted range covering the whole length.
        NativeArray expected{};
        expected.buffer = const_cast<void*>(malloc.address);
        expected.length = c.length;
        expected.minIndex = 0;
        expected.maxIndex = c.length - 1;
        expected.safety = calls[1].handle;
        expected.allocator = 4;
        ExpectSameRecord(created, expected);

        // Cleared bytes are zero; otherwise the allocator's fresh fill is still there.
        auto* bytes = static_cast<unsigned char*>(created.buffer);
        unsigned char fill = c.options == kClear ? 0 : host::kFreshBlockFill;
        int64_t size = int64_t(c.length) * c.elementSize;
        for (int64_t i = 0; i < size; ++i) ASSERT_EQ(bytes[i], fill) << "byte " << i;
    }
}

TEST_F(NativeArrayCreateTest, TheNewHandleIsIssuedIntoAZeroFilledHandle) {
    // The wrapper is put in place first and the library bound afterwards, so that the binding
    // picks up the wrapper.
    host::OverrideAnswer(host::ServiceName(int(Service::CreateHandle)), reinterpret_cast<void*>(&CreateSeeingInput));
    host::BindHostedLibrary();
    // Starting from false means that the test also fails if the wrapper is not reached at all.
    handleArrivedZeroFilled = false;
    ASSERT_FALSE(Create(2, 4, kClear).has_value());
    Own();
    EXPECT_TRUE(handleArrivedZeroFilled);
}

struct RefusalCase {
    const char* name;
    int32_t length;
    NativeArrayOptions options;
    bool inJob;
    bool allocationFails;
    std::vector<Service> calls;  // the abort last
    const char* typeName;
    const char* message;
};

// Cases with two faults at once show which check wins: a negative length in a job reports the
// length, and a null block in a job reports the job. A null block is refused with or without
// clearing, so that check does not depend on the fill.
TEST_F(NativeArrayCreateTest, RefusesAtItsPlaceInTheOrder) {
    const std::vector<Service> lengthCalls = {Service::Abort};
    const std::vector<Service> laterCalls = {Service::MallocTracked, Service::CreateHandle, Service::IsExecutingJob,
                                             Service::Abort};
    const char* kOutOfRange = "System.ArgumentOutOfRangeException";
    const char* kInvalid = "System.InvalidOperationException";
    const char* kNull = "System.ArgumentNullException";
    const RefusalCase cases[] = {
        {"negative length", -1, kClear, false, false, lengthCalls, kOutOfRange, "lengthLength must be >= 0"},
        {"most negative length", INT_MIN, kNoClear, false, false, lengthCalls, kOutOfRange, "lengthLength must be >= 0"},
        {"negative length in a job", -1, kClear, true, false, lengthCalls, kOutOfRange, "lengthLength must be >= 0"},
        {"in a job", 4, kClear, true, false, laterCalls, kInvalid, "Jobs can only create Temp memory"},
        {"in a job without clearing", 4, kNoClear, true, false, laterCalls, kInvalid, "Jobs can only create Temp memory"},
        {"in a job, null block", 4, kClear, true, true, laterCalls, kInvalid, "Jobs can only create Temp memory"},
        {"null block, clearing", 4, kClear, false, true, laterCalls, kNull, "destination"},
        {"null block, not clearing", 4, kNoClear, false, true, laterCalls, kNull, "destination"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        host::SetExecutingJob(c.inJob);
        if (c.allocationFails) host::FailNextAllocations(1);
        auto raised = Create(c.length, 4, c.options);
        // Reset straight after the call, before the first ASSERT, so that a failure cannot leave
        // the host in the executing-job state.
        host::SetExecutingJob(false);
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->typeName, c.typeName);
        EXPECT_EQ(raised->message, c.message);
        EXPECT_EQ(services(), c.calls) << described();
        // A length refusal records the abort alone, so calls[0] describes an allocation only when
        // there is more than one call.
        if (c.calls.size() > 1) {
            EXPECT_EQ(calls[0].size, int64_t(c.length) * 4);
            EXPECT_EQ(calls[0].address == nullptr, c.allocationFails);
        }
    }
    // Blocks of refused creations stay allocated: nothing is given back.
    EXPECT_EQ(BlocksSinceStart().size(), 2u);
    // The two blocks come from the job cases whose allocation succeeded. The length refusals stop
    // before allocating, and the other three cases got a null block.
    AllowLeaks();
}

// The null block that is refused as "destination" for 4 elements passes here, because there are no
// bytes to touch. Nothing is adopted with Own, as there is no block to give back.
TEST_F(NativeArrayCreateTest, ZeroLengthWithANullBlockIsNoError) {
    for (NativeArrayOptions options : {kClear, kNoClear}) {
        host::FailNextAllocations(1);
        auto raised = Create(0, 4, options);
        EXPECT_FALSE(raised.has_value());
        EXPECT_EQ(services(), kCreationCalls) << described();
        EXPECT_EQ(created.buffer, nullptr);
        EXPECT_EQ(created.maxIndex, -1);
        EXPECT_EQ(created.allocator, 4);
    }
}

TEST_F(NativeArrayCreateTest, ByteCountIsComputedIn64Bits) {
    // 2^30 elements of 4 bytes: 4 GiB, beyond the host's limit, so the block is null.
    auto raised = Create(1 << 30, 4, kNoClear);
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->message, "destination");
    ASSERT_FALSE(calls.empty());
    // In 32 bits the product 2^30 * 4 would wrap to 0 and look like a request for an empty array.
    EXPECT_EQ(calls[0].size, int64_t(1) << 32);

    raised = Create(INT_MAX, 16, kClear);
    ASSERT_FALSE(calls.empty());
    // 2147483647 * 16 is 34359738352, whose low 32 bits read as -16. Only the requested size
    // matters here, so the outcome of the creation is not checked.
    EXPECT_EQ(calls[0].size, int64_t(INT_MAX) * 16);
}

}  // namespace
}  // namespace runtime_test
