// Element read and write: bounds against the accepted range first, then the version-word
// fast test, falling back to the host's full check only when the fast test fails.
#include <climits>

#include "Runtime/Export/Math/RectInt.h"
#include "Runtime/Export/NativeArray/NativeArray.h"
#include "tests/unit/RuntimeHostedTest.h"

namespace runtime_test {
namespace {

using host::HostArray;

class NativeArrayElementAccessTest : public RuntimeHostedTest {};

// Each value tells its own index, so reading index i must give 100 + i and a read from the wrong
// slot is noticed.
std::vector<int32_t> Counting(int32_t length) {
    std::vector<int32_t> values;
    for (int32_t i = 0; i < length; ++i) values.push_back(100 + i);
    return values;
}

const std::string kSentence =
    "\nReadWriteBuffers are restricted to only read & write the element at the job index. You can use double "
    "buffering strategies to avoid race conditions due to reading & writing in parallel to the same elements "
    "from a job.";

struct BoundsCase {
    int32_t length, minIndex, maxIndex, index;
    std::string refusal;  // empty: accepted
};

TEST_F(NativeArrayElementAccessTest, BoundsAreTheAcceptedRangeNotTheLength) {
    // The text depends on more than the range: index 3 against 4 to 6 with length 10 gets the
    // restricted text, while 5 against 0 to 4 with length 5 gets the plain one.
    const BoundsCase cases[] = {
        // Full range.
        {5, 0, 4, -1, "Index -1 is out of range of '5' Length."},
        {5, 0, 4, 0, ""},
        {5, 0, 4, 4, ""},
        {5, 0, 4, 5, "Index 5 is out of range of '5' Length."},
        // Restricted range.
        {10, 4, 6, 3, "Index 3 is out of restricted IJobParallelFor range [4...6] in ReadWriteBuffer." + kSentence},
        {10, 4, 6, 4, ""},
        {10, 4, 6, 6, ""},
        {10, 4, 6, 7, "Index 7 is out of restricted IJobParallelFor range [4...6] in ReadWriteBuffer." + kSentence},
        // An index within the length but above maxIndex is refused.
        {10, 0, 8, 8, ""},
        {10, 0, 8, 9, "Index 9 is out of restricted IJobParallelFor range [0...8] in ReadWriteBuffer." + kSentence},
        // Extreme indices compare as signed values.
        {5, 0, 4, INT_MIN, "Index -2147483648 is out of range of '5' Length."},
        {5, 0, 4, INT_MAX, "Index 2147483647 is out of range of '5' Length."},
    };
    for (const BoundsCase& c : cases) {
        for (bool write : {false, true}) {
            SCOPED_TRACE(std::string(write ? "write" : "read") + " of index " + std::to_string(c.index) + ", range " +
                         std::to_string(c.minIndex) + ".." + std::to_string(c.maxIndex));
            HostArray<int32_t> array(Counting(c.length));
            array.Restrict(c.minIndex, c.maxIndex);
            // Starts at a value that no element holds, so a read that delivers nothing cannot
            // pass.
            int32_t readValue = 0;
            auto raised = Recorded([&] {
                if (write) korro::WriteElement<int32_t>(array.record(), c.index, -7);
                else readValue = korro::ReadElement<int32_t>(array.record(), c.index);
            });
            if (c.refusal.empty()) {
                EXPECT_FALSE(raised.has_value());
                // A newly made array passes the version fast test for reads and writes alike, so
                // an accepted access makes no host call.
                EXPECT_TRUE(calls.empty()) << described();
                std::vector<int32_t> expected = Counting(c.length);
                if (write) expected[size_t(c.index)] = -7;
                else EXPECT_EQ(readValue, 100 + c.index);
                // Compares the whole array, so a write that also hits a neighbour is caught, as is
                // a read that changes anything.
                EXPECT_EQ(array.values(), expected);
            } else {
                ASSERT_TRUE(raised.has_value());
                EXPECT_EQ(raised->typeName, "System.IndexOutOfRangeException");
                EXPECT_EQ(raised->message, c.refusal);
                // The abort is the only call: a bad index is reported without asking the host
                // about the handle.
                EXPECT_EQ(services(), std::vector<Service>{Service::Abort}) << described();
                EXPECT_EQ(array.values(), Counting(c.length));
            }
        }
    }
}

struct VersionCase {
    uint32_t wordMinusVersion;  // bits the host set in the word on top of the handle's version
    bool readFast, writeFast;
};

// A read passes quickly when the word differs from the version in bits 1 and 2 at most, a write
// when it differs in bits 0 and 2 at most. So 6 (bits 1 and 2) is fast for reads only, 5 (bits 0
// and 2) for writes only, and 3 for neither.
TEST_F(NativeArrayElementAccessTest, VersionWordBitsChooseTheFastPathOrTheHostCheck) {
    const VersionCase cases[] = {
        {0, true, true},
        {2, true, false},  // bit 1: reads pass, writes go to the host
        {1, false, true},  // bit 0: reads go to the host, writes pass
        {4, true, true},   // bit 2 alone is ignored by both
        {6, true, false},
        {5, false, true},
        {3, false, false},
        {7, false, false},
        {8, false, false},  // any difference above bit 2
        {0x80000000u, false, false},
    };
    // The host lets every access through, so only the path taken differs.
    host::SetReadCheckAnswer(host::CheckAnswer::Allow);
    host::SetWriteCheckAnswer(host::CheckAnswer::Allow);
    for (const VersionCase& c : cases) {
        for (bool write : {false, true}) {
            SCOPED_TRACE(std::string(write ? "write" : "read") + ", word = version + " + std::to_string(c.wordMinusVersion));
            HostArray<int32_t> array(Counting(3));
            // With the low three bits clear, adding 1 to 7 sets exactly those bits without a
            // carry. Adding 8 may carry upward, but the difference still lies above bit 2.
            ASSERT_EQ(array.handle().version & 7u, 0u);
            host::SetVersionWord(array.handle(), array.handle().version + c.wordMinusVersion);
            int32_t readValue = 0;
            auto raised = Recorded([&] {
                if (write) korro::WriteElement<int32_t>(array.record(), 1, 55);
                else readValue = korro::ReadElement<int32_t>(array.record(), 1);
            });
            EXPECT_FALSE(raised.has_value());
            if (write ? c.writeFast : c.readFast) {
                EXPECT_TRUE(calls.empty()) << described();
            } else {
                // A read must ask for the read check and a write for the write check, once each.
                ASSERT_EQ(services(), std::vector<Service>{write ? Service::CheckWrite : Service::CheckRead}) << described();
                // A copy of the handle on the library's stack, not the record's own field.
                EXPECT_TRUE(SameHandle(calls[0].handle, array.handle()));
                EXPECT_NE(calls[0].address, &array.record().safety);
            }
            // The result is the same on both paths, because the host was told to allow every
            // access.
            if (write) EXPECT_EQ(array.values(), (std::vector<int32_t>{100, 55, 102}));
            else EXPECT_EQ(readValue, 101);
        }
    }
}

TEST_F(NativeArrayElementAccessTest, RefusedHostCheckLeavesTheElementUntouched) {
    HostArray<int32_t> array(Counting(3));
    array.DenyWrite();
    // Recording is started by hand because the refusal is a HostSafetyException, which
    // EXPECT_THROW has to see.
    host::StartRecording();
    EXPECT_THROW(korro::WriteElement<int32_t>(array.record(), 2, 9), host::HostSafetyException);
    EXPECT_EQ(host::RecordedServices(), std::vector<Service>{Service::CheckWrite});
    // The value at index 2 is still 102, so the check comes before the store.
    EXPECT_EQ(array.values(), Counting(3));

    array.DenyRead();
    EXPECT_THROW(korro::ReadElement<int32_t>(array.record(), 0), host::HostSafetyException);
}

TEST_F(NativeArrayElementAccessTest, VersionWordIsLoadedAfreshAtEveryAccess) {
    HostArray<int32_t> array(Counting(4));
    // Lets the read at index 2 succeed even though the version word sends it to the host.
    host::SetReadCheckAnswer(host::CheckAnswer::Allow);
    auto raised = Recorded([&] {
        // Reads 0 and 1 are fast, read 2 meets the denied word and asks the host, and read 3 is
        // fast again after the grant. A word kept from an earlier read would miss the check at 2
        // or repeat it at 3, so exactly one CheckRead is expected.
        for (int32_t i = 0; i < 4; ++i) {
            if (i == 2) host::DenyRead(array.handle());
            if (i == 3) host::Grant(array.handle());
            EXPECT_EQ(korro::ReadElement<int32_t>(array.record(), i), 100 + i);
        }
    });
    EXPECT_FALSE(raised.has_value());
    EXPECT_EQ(services(), std::vector<Service>{Service::CheckRead}) << described();
}

TEST_F(NativeArrayElementAccessTest, ElementsOfEveryWidthAreAddressedByIndex) {
    HostArray<korro::RectInt> rects({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
    korro::RectInt read = korro::ReadElement<korro::RectInt>(rects.record(), 2);
    EXPECT_EQ(read.x, 9);
    EXPECT_EQ(read.height, 12);
    // Replaces the middle element only; the checks below see the new y of -2 and the next
    // element's x still at 9.
    korro::WriteElement<korro::RectInt>(rects.record(), 1, korro::RectInt{-1, -2, -3, -4});
    EXPECT_EQ(rects[1].y, -2);
    EXPECT_EQ(rects[2].x, 9);

    // Supplies two distinct addresses to store as elements; the pointers are compared but not
    // followed.
    int anchor[2];
    HostArray<void*> pointers({nullptr, &anchor[0], &anchor[1]});
    EXPECT_EQ(korro::ReadElement<void*>(pointers.record(), 1), &anchor[0]);
    korro::WriteElement<void*>(pointers.record(), 0, &anchor[1]);
    EXPECT_EQ(pointers[0], &anchor[1]);
}

}  // namespace
}  // namespace runtime_test
