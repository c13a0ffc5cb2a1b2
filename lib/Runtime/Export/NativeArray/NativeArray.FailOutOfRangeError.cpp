/*
 * Composes the text for a failed index check in a stack buffer and raises it through Abort, so no
 * path returns to the caller. FailOutOfRangeError picks one of two wordings, and each is appended
 * piece by piece while Format advances the shared write position.
 */
#include "Runtime/Abort.h"
#include "Runtime/Export/NativeArray/NativeArray.h"
#include "Runtime/KorroString.h"

namespace korro {

namespace {

// N counts the literal's terminating null, which must not land in the middle of a message.
template <int32_t N>
constexpr int32_t TextLength(const char (&)[N]) {
    return N - 1;
}

constexpr char kIndex[] = "Index ";
constexpr char kOutOfRangeOf[] = " is out of range of '";
constexpr char kLengthEnd[] = "' Length.";
constexpr char kOutOfRestrictedRange[] = " is out of restricted IJobParallelFor range [";
constexpr char kRangeDots[] = "...";
constexpr char kInReadWriteBuffer[] = "] in ReadWriteBuffer.\n";
constexpr char kReadWriteBufferSentence[] =
    "ReadWriteBuffers are restricted to only read & write the element at the job index. You can use double "
    "buffering strategies to avoid race conditions due to reading & writing in parallel to the same elements "
    "from a job.";

// Fixed characters plus 11 for every integer (the most negative one in decimal), so nothing is ever cut.
constexpr int32_t kIntegerWidth = 11;
// 6 + 21 + 9 fixed characters, two integers of 11 and 1 to spare make 59.
constexpr int32_t kPlainCapacity = TextLength(kIndex) + TextLength(kOutOfRangeOf) + TextLength(kLengthEnd) + 2 * kIntegerWidth +
                                   1;
constexpr int32_t kRestrictedLineCapacity = TextLength(kIndex) + TextLength(kOutOfRestrictedRange) + TextLength(kRangeDots) +
                                            TextLength(kInReadWriteBuffer) + 3 * kIntegerWidth + 1;
constexpr int32_t kSentenceLength = TextLength(kReadWriteBufferSentence);
// A change in the length of any wording stops the build here until the sums are brought up to
// date.
static_assert(kPlainCapacity == 59 && kRestrictedLineCapacity == 110 && kSentenceLength == 217);

[[noreturn]] void FailPlain(int32_t index, int32_t length) {
    char message[kPlainCapacity + 1];
    int32_t at = 0;
    KorroString::Format(message, at, kPlainCapacity, kIndex, TextLength(kIndex), 0);
    KorroString::Format(message, at, kPlainCapacity, index, 0);
    KorroString::Format(message, at, kPlainCapacity, kOutOfRangeOf, TextLength(kOutOfRangeOf), 0);
    KorroString::Format(message, at, kPlainCapacity, length, 0);
    KorroString::Format(message, at, kPlainCapacity, kLengthEnd, TextLength(kLengthEnd), 0);
    message[at] = '\0';
    Abort(ExceptionType::IndexOutOfRange, message);
}

[[noreturn]] void FailRestricted(int32_t index, int32_t minIndex, int32_t maxIndex) {
    // The first line is composed within its own capacity; the sentence always fits behind it.
    char message[kRestrictedLineCapacity + kSentenceLength + 1];
    int32_t at = 0;
    constexpr int32_t line = kRestrictedLineCapacity;
    KorroString::Format(message, at, line, kIndex, TextLength(kIndex), 0);
    KorroString::Format(message, at, line, index, 0);
    KorroString::Format(message, at, line, kOutOfRestrictedRange, TextLength(kOutOfRestrictedRange), 0);
    KorroString::Format(message, at, line, minIndex, 0);
    KorroString::Format(message, at, line, kRangeDots, TextLength(kRangeDots), 0);
    KorroString::Format(message, at, line, maxIndex, 0);
    KorroString::Format(message, at, line, kInReadWriteBuffer, TextLength(kInReadWriteBuffer), 0);
    // The limit grows by the sentence's length: at most 109 + 217 = 326 characters are written, so
    // the null still fits in the 328 bytes.
    KorroString::Format(message, at, line + kSentenceLength, kReadWriteBufferSentence, kSentenceLength, 0);
    message[at] = '\0';
    Abort(ExceptionType::IndexOutOfRange, message);
}

}  // namespace

void FailOutOfRangeError(const NativeArray& array, int32_t index) {
    int32_t length = array.length;
    // length - 1 without signed overflow.
    int32_t lastIndex = int32_t(uint32_t(length) - 1u);
    // An empty array made by CreateNativeArray has maxIndex -1, which equals lastIndex for length
    // 0, so it counts as full range.
    bool fullRange = array.minIndex == 0 && array.maxIndex == lastIndex;
    // An index past the length gets the plain text even under a restricted range. With length 10
    // and range 4 to 4, index 12 is reported plainly, while 7 or -1 names the range.
    if (index >= length || fullRange) FailPlain(index, length);
    FailRestricted(index, array.minIndex, array.maxIndex);
}

}  // namespace korro
