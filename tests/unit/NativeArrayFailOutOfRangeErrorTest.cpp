// The index report: which of the two texts is chosen, and their exact composition including
// the widest integers.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "Runtime/Export/NativeArray/NativeArray.h"
#include "entry/Initialize.h"
#include "host/testing/Host.h"

namespace {

// Has no leading line break, since Restricted adds it; the last test relies on this when it
// compares the text after the break.
const std::string kSentence =
    "ReadWriteBuffers are restricted to only read & write the element at the job index. You can use double "
    "buffering strategies to avoid race conditions due to reading & writing in parallel to the same elements "
    "from a job.";

std::string Restricted(const std::string& line) { return line + "\n" + kSentence; }

struct ReportCase {
    int32_t length, minIndex, maxIndex, index;
    std::string expected;
};

// Fills in only the three fields that the report is composed from and leaves the rest of the
// record zero. The exception is returned by value so that callers can check both type and message.
host::AbortException RaisedReport(int32_t length, int32_t minIndex, int32_t maxIndex, int32_t index) {
    korro::NativeArray array{};
    array.length = length;
    array.minIndex = minIndex;
    array.maxIndex = maxIndex;
    try {
        korro::FailOutOfRangeError(array, index);
    } catch (const host::AbortException& raised) {
        return raised;
    }
    // Reached only if the call comes back without raising. The failure is recorded here, and the
    // empty exception returned next keeps the callers' comparisons from passing.
    ADD_FAILURE() << "FailOutOfRangeError returned";
    return host::AbortException("", "");
}

class NativeArrayFailOutOfRangeErrorTest : public testing::Test {
protected:
    // The report is raised through the host, so the library has to be bound to the host's services
    // before each test.
    void SetUp() override { korro_Initialize(host::HostResolver()); }
};

TEST_F(NativeArrayFailOutOfRangeErrorTest, ComposesThePlainOrTheRestrictedReport) {
    // The restricted text needs both an index below the length and a range other than 0 to length
    // - 1. With length 10 and range 4 to 6, index 7 is restricted but 10 is plain. The comparison
    // is signed, so -3 counts as below the length, while -1 against the full range 0 to 2 stays
    // plain.
    const ReportCase cases[] = {
        // Full range: always plain.
        {5, 0, 4, 7, "Index 7 is out of range of '5' Length."},
        {5, 0, 4, 5, "Index 5 is out of range of '5' Length."},
        {3, 0, 2, -1, "Index -1 is out of range of '3' Length."},
        {0, 0, -1, 0, "Index 0 is out of range of '0' Length."},
        // At or beyond the length: plain even when the range is restricted.
        {10, 4, 6, 12, "Index 12 is out of range of '10' Length."},
        {10, 4, 6, 10, "Index 10 is out of range of '10' Length."},
        // Below the length with a narrower (or otherwise different) range: restricted.
        {10, 4, 6, 2, Restricted("Index 2 is out of restricted IJobParallelFor range [4...6] in ReadWriteBuffer.")},
        {10, 4, 6, 7, Restricted("Index 7 is out of restricted IJobParallelFor range [4...6] in ReadWriteBuffer.")},
        {10, 4, 6, -3, Restricted("Index -3 is out of restricted IJobParallelFor range [4...6] in ReadWriteBuffer.")},
        {10, 0, 8, 9, Restricted("Index 9 is out of restricted IJobParallelFor range [0...8] in ReadWriteBuffer.")},
        {5, 0, 9, -1, Restricted("Index -1 is out of restricted IJobParallelFor range [0...9] in ReadWriteBuffer.")},
        {5, 1, 4, 0, Restricted("Index 0 is out of restricted IJobParallelFor range [1...4] in ReadWriteBuffer.")},
        {5, 0, -1, 0, Restricted("Index 0 is out of restricted IJobParallelFor range [0...-1] in ReadWriteBuffer.")},
        // Extreme integers are written in full.
        {INT_MAX, 0, INT_MAX - 1, INT_MIN, "Index -2147483648 is out of range of '2147483647' Length."},
        {INT_MAX, 0, INT_MAX - 1, INT_MAX, "Index 2147483647 is out of range of '2147483647' Length."},
        {INT_MAX, INT_MIN + 1, -1000000000, INT_MIN,
         Restricted("Index -2147483648 is out of restricted IJobParallelFor range [-2147483647...-1000000000] in "
                    "ReadWriteBuffer.")},
        {INT_MAX, 1, INT_MAX, 0,
         Restricted("Index 0 is out of restricted IJobParallelFor range [1...2147483647] in ReadWriteBuffer.")},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length) + ", range " + std::to_string(c.minIndex) + ".." +
                     std::to_string(c.maxIndex) + ", index " + std::to_string(c.index));
        host::AbortException raised = RaisedReport(c.length, c.minIndex, c.maxIndex, c.index);
        EXPECT_EQ(raised.typeName, "System.IndexOutOfRangeException");
        EXPECT_EQ(raised.message, c.expected);
    }
}

TEST_F(NativeArrayFailOutOfRangeErrorTest, WidestReportsAreNotCut) {
    // Three 11-character integers: the longest plain text and the longest restricted line.
    host::AbortException plain = RaisedReport(INT_MAX, 0, INT_MAX - 1, INT_MIN);
    // 36 characters of fixed text, 11 for the index -2147483648 and 10 for the length 2147483647
    // make 57.
    EXPECT_EQ(plain.message.size(), 57u);

    // Each of the three numbers takes 11 characters with its sign: -2147483648, -2147483647 and
    // -1000000001.
    host::AbortException restricted = RaisedReport(INT_MAX, INT_MIN + 1, -1000000001, INT_MIN);
    size_t lineEnd = restricted.message.find('\n');
    // Without a line break, npos + 1 would wrap to 0 and the substr below would return the whole
    // message.
    ASSERT_NE(lineEnd, std::string::npos);
    // 75 characters of fixed text plus 33 for the numbers make 108, and the line break is the
    // 109th.
    EXPECT_EQ(lineEnd + 1, 109u);
    EXPECT_EQ(restricted.message.substr(lineEnd + 1), kSentence);
    // The sentence adds 217 characters, 326 in total, so a message cut short at any point fails
    // here.
    EXPECT_EQ(restricted.message.size(), 109u + 217u);
}

}  // namespace
