// Disposing an array: the existence check, the allocator label ranges, the handle release
// (with the temporary-memory swap) and the freeing, in their order.
#include <climits>
#include <cstring>

#include "Runtime/Export/NativeArray/NativeArray.h"
#include "tests/unit/RuntimeHostedTest.h"

namespace runtime_test {
namespace {

using host::HostArray;

const char* const kDisposed = "The NativeArray has been disposed, it is not allowed to access it";
const char* const kInvalidAllocator = "The NativeArray can not be Disposed because it was not allocated with a valid allocator.";
const char* const kCustomAllocator =
    "The NativeArray can not be Disposed because it was allocated with a custom allocator, use "
    "CollectionHelper.Dispose in com.orvex.collections package.";

// ExpectFreeingCalls relies on these positions: 0 is the existence check, 1 to 3 receive a handle,
// and 4 receives the block and its label.
const std::vector<Service> kFreeingCalls = {Service::IsDefaultValue, Service::CheckDeallocate, Service::IsTempMemoryHandle,
                                            Service::Release, Service::FreeTracked};

bool tempHandleArrivedZeroFilled = false;
// Compares the handle before forwarding, since the forwarded call is what supplies the temporary
// handle and may overwrite the input.
void GetTempMemoryHandleSeeingInput(AtomicSafetyHandle* handle) {
    static const AtomicSafetyHandle zero{};
    tempHandleArrivedZeroFilled = std::memcmp(handle, &zero, sizeof zero) == 0;
    host::recorded::GetTempMemoryHandleInjected(handle);
}

class NativeArrayDisposeTest : public RuntimeHostedTest {
protected:
    // Passes the array's own record rather than a copy, so the tests can read afterwards what
    // Dispose left in it and compare the address of its safety field.
    std::optional<host::AbortException> Dispose(HostArray<int32_t>& array) {
        return Recorded([&] { korro::Dispose(array.record()); });
    }

    // The freeing sequence: the existence check on the record's own field, the handle
    // services on copies of it, then the block with its label.
    void ExpectFreeingCalls(const NativeArray& before, const NativeArray& record, const AtomicSafetyHandle& released) {
        // Guards the indexing up to calls[4]. A mismatch ends only this helper; the calling test
        // goes on with its own checks.
        ASSERT_EQ(services(), kFreeingCalls) << described();
        EXPECT_EQ(calls[0].address, &record.safety);
        // Each of these calls must get a handle equal in value but at another address than the
        // record's field. Only the release, at index 3, is compared with the released argument.
        for (size_t i = 1; i <= 3; ++i) {
            SCOPED_TRACE(host::ShortServiceName(calls[i].service));
            EXPECT_NE(calls[i].address, &record.safety);
            EXPECT_TRUE(SameHandle(calls[i].handle, i == 3 ? released : before.safety));
        }
        // The block and label are taken from the earlier copy, because a completed Dispose has
        // already cleared both in the record.
        EXPECT_EQ(calls[4].address, before.buffer);
        EXPECT_EQ(calls[4].label, before.allocator);
    }
};

// Freed gives the block back and clears both buffer and label. Forgotten clears the buffer but
// keeps the label and leaves the block allocated. Refused aborts and leaves the record as it was.
enum class Outcome { Freed, Forgotten, Refused };

struct LabelCase {
    int32_t label;
    Outcome outcome;
    std::vector<Service> calls;
    const char* refusal;
};

// The cases sit at the edges of the ranges: 0 is refused, 1 is forgotten without a check, negative
// labels are forgotten after the check, 2 and 63 are freed, and 64 is refused as custom. Shifting
// a boundary by one, say freeing 64, fails here.
TEST_F(NativeArrayDisposeTest, TreatsEachAllocatorLabelRange) {
    const std::vector<Service> checkOnly = {Service::IsDefaultValue};
    const std::vector<Service> refused = {Service::IsDefaultValue, Service::Abort};
    const LabelCase cases[] = {
        {0, Outcome::Refused, refused, kInvalidAllocator},
        {1, Outcome::Forgotten, {}, nullptr},  // no existence check, no service at all
        {-1, Outcome::Forgotten, checkOnly, nullptr},
        {INT_MIN, Outcome::Forgotten, checkOnly, nullptr},
        {2, Outcome::Freed, kFreeingCalls, nullptr},
        {4, Outcome::Freed, kFreeingCalls, nullptr},
        {63, Outcome::Freed, kFreeingCalls, nullptr},
        {64, Outcome::Refused, refused, kCustomAllocator},
        {INT_MAX, Outcome::Refused, refused, kCustomAllocator},
    };
    for (const LabelCase& c : cases) {
        SCOPED_TRACE("label " + std::to_string(c.label));
        HostArray<int32_t> array(3, c.label);
        // Gives the range fields values that differ from the full range 0 to 2, so the record
        // comparison also shows that Dispose leaves them alone.
        array.Restrict(1, 1);
        const NativeArray before = array.record();
        auto raised = Dispose(array);
        EXPECT_EQ(services(), c.calls) << described();
        // Starts from the state before the call; each branch changes only the fields that its
        // outcome may change, and the comparison after the switch covers the rest.
        NativeArray expected = before;
        switch (c.outcome) {
            case Outcome::Refused:
                ASSERT_TRUE(raised.has_value());
                EXPECT_EQ(raised->typeName, "System.InvalidOperationException");
                EXPECT_EQ(raised->message, c.refusal);
                EXPECT_EQ(host::SerialOf(before.buffer) != 0, true);  // memory untouched
                break;
            case Outcome::Forgotten:
                EXPECT_FALSE(raised.has_value());
                expected.buffer = nullptr;  // label kept, memory not freed
                EXPECT_NE(host::SerialOf(before.buffer), 0u);
                break;
            case Outcome::Freed:
                EXPECT_FALSE(raised.has_value());
                ExpectFreeingCalls(before, array.record(), before.safety);
                expected.buffer = nullptr;
                expected.allocator = 0;
                // A serial of 0 means the host no longer knows the block; the other two outcomes
                // expect a nonzero serial for a block that is still allocated.
                EXPECT_EQ(host::SerialOf(before.buffer), 0u);
                break;
        }
        ExpectSameRecord(array.record(), expected);
    }
}

// The shape is applied to a freshly made array before the buffer is nulled. An empty call list
// means that Dispose asks the host nothing.
struct HandleCase {
    const char* name;
    int32_t label;
    bool nullBuffer;
    std::function<void(HostArray<int32_t>&)> shape;
    std::vector<Service> calls;
    const char* typeName;  // null: no abort
    const char* refusal;
};

// Fixes the order of the decisions. Label 1 skips everything, even for a stale handle. Otherwise a
// stale handle is refused first, whatever the label or buffer. Next a null buffer returns quietly,
// even with labels 0 and 64 that would be refused for a created array. Only then does the label
// decide.
TEST_F(NativeArrayDisposeTest, ExistenceCheckAndNotCreatedRecords) {
    auto stale = [](HostArray<int32_t>& a) { a.Stale(); };
    auto defaultHandle = [](HostArray<int32_t>& a) { a.WithDefaultHandle(); };
    auto keep = [](HostArray<int32_t>&) {};
    // Low three bits of the word are ignored by the validity test.
    auto lowBits = [](HostArray<int32_t>& a) { host::SetWordBits(a.handle(), 7); };
    const std::vector<Service> disposed = {Service::IsDefaultValue, Service::Abort};
    const std::vector<Service> checkOnly = {Service::IsDefaultValue};
    const char* kObjectDisposed = "System.ObjectDisposedException";
    const char* kInvalid = "System.InvalidOperationException";
    const HandleCase cases[] = {
        {"stale", 4, false, stale, disposed, kObjectDisposed, kDisposed},
        {"stale, not created", 4, true, stale, disposed, kObjectDisposed, kDisposed},
        {"stale, label 0: disposed before the label", 0, false, stale, disposed, kObjectDisposed, kDisposed},
        {"stale, label 64: disposed before the label", 64, false, stale, disposed, kObjectDisposed, kDisposed},
        {"stale, label 1: not checked", 1, false, stale, {}, nullptr, nullptr},
        {"stale, label -1: checked", -1, false, stale, disposed, kObjectDisposed, kDisposed},
        {"word with its low bits set is valid", 4, false, lowBits, kFreeingCalls, nullptr, nullptr},
        {"default handle", 4, false, defaultHandle, kFreeingCalls, nullptr, nullptr},
        {"default handle, not created, label 0", 0, true, defaultHandle, checkOnly, nullptr, nullptr},
        {"not created, label 0", 0, true, keep, checkOnly, nullptr, nullptr},
        {"not created, label 1", 1, true, keep, {}, nullptr, nullptr},
        {"not created, label -5", -5, true, keep, checkOnly, nullptr, nullptr},
        {"not created, label 4", 4, true, keep, checkOnly, nullptr, nullptr},
        {"not created, label 64", 64, true, keep, checkOnly, nullptr, nullptr},
        {"created, label 0", 0, false, keep, disposed, kInvalid, kInvalidAllocator},
    };
    for (const HandleCase& c : cases) {
        SCOPED_TRACE(c.name);
        HostArray<int32_t> array(2, c.label);
        c.shape(array);
        if (c.nullBuffer) array.WithNullBuffer();
        const NativeArray before = array.record();
        auto raised = Dispose(array);
        EXPECT_EQ(services(), c.calls) << described();
        // Label 1 makes no host call, so there may be nothing to index.
        if (!calls.empty()) {
            EXPECT_EQ(calls[0].address, &array.record().safety);
        }
        NativeArray expected = before;
        if (c.typeName) {
            ASSERT_TRUE(raised.has_value());
            EXPECT_EQ(raised->typeName, c.typeName);
            EXPECT_EQ(raised->message, c.refusal);
        } else {
            EXPECT_FALSE(raised.has_value()) << raised->what();
            // Only a real freeing resets the label; the quiet returns keep it, so an array that
            // was not created with label 64 still has 64 afterwards.
            if (c.calls == kFreeingCalls) {
                ExpectFreeingCalls(before, array.record(), before.safety);
                expected.allocator = 0;
            }
            expected.buffer = nullptr;
        }
        ExpectSameRecord(array.record(), expected);
    }
}

TEST_F(NativeArrayDisposeTest, TemporaryMemoryIsReleasedThroughTheHostsTemporaryHandleKeepingHostTag) {
    host::OverrideAnswer(host::ServiceName(int(Service::GetTempMemoryHandle)),
                         reinterpret_cast<void*>(&GetTempMemoryHandleSeeingInput));
    host::BindHostedLibrary();
    HostArray<int32_t> array(4);
    host::MarkAsTempMemory(array.handle());
    const NativeArray before = array.record();
    // Fetched outside the recording, so this request does not show up among the calls checked
    // below.
    const AtomicSafetyHandle temp = host::TempMemoryHandle();
    // With equal tags the test could not tell a kept host tag from a replaced one.
    ASSERT_NE(temp.hostTag, before.safety.hostTag);

    auto raised = Dispose(array);
    ASSERT_FALSE(raised.has_value());
    // The released handle is a mix: the version cell and version come from the temporary handle,
    // the host tag from the array's own handle.
    const AtomicSafetyHandle swapped{temp.versionCell, temp.version, before.safety.hostTag};
    // Fetching the temporary handle adds one call after the temp question, which moves the release
    // to index 4 and the freeing to index 5.
    ASSERT_EQ(services(), (std::vector<Service>{Service::IsDefaultValue, Service::CheckDeallocate, Service::IsTempMemoryHandle,
                                                Service::GetTempMemoryHandle, Service::Release, Service::FreeTracked}))
        << described();
    EXPECT_TRUE(calls[2].answer);
    EXPECT_TRUE(tempHandleArrivedZeroFilled);
    EXPECT_NE(calls[3].address, &array.record().safety);
    EXPECT_TRUE(SameHandle(calls[4].handle, swapped)) << Describe(calls[4].handle);
    EXPECT_NE(calls[4].address, &array.record().safety);
    EXPECT_EQ(calls[5].address, before.buffer);

    NativeArray expected = before;
    expected.buffer = nullptr;
    expected.allocator = 0;
    // Unlike an ordinary disposal, which leaves the handle field as it was, this one writes the
    // swapped handle back into the record.
    expected.safety = swapped;
    ExpectSameRecord(array.record(), expected);
}

TEST_F(NativeArrayDisposeTest, HostRefusingTheDeallocationStopsBeforeAnythingChanges) {
    host::SetDeallocateCheckAnswer(host::CheckAnswer::Refuse);
    HostArray<int32_t> array(4);
    const NativeArray before = array.record();
    // The host's refusal arrives as a HostSafetyException, not as the AbortException that Recorded
    // hands back, so recording is started by hand.
    host::StartRecording();
    EXPECT_THROW(korro::Dispose(array.record()), host::HostSafetyException);
    // The sequence ends at the refused check: no release and no freeing follow, and the record
    // still has its buffer and label.
    EXPECT_EQ(host::RecordedServices(), (std::vector<Service>{Service::IsDefaultValue, Service::CheckDeallocate}));
    ExpectSameRecord(array.record(), before);
    EXPECT_NE(host::SerialOf(before.buffer), 0u);
}

}  // namespace
}  // namespace runtime_test
