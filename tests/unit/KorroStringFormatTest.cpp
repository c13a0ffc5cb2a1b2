// Appending text and integers to a fixed message buffer: what fits is written, the rest is
// dropped, and nothing beyond the capacity is touched.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "Runtime/KorroString.h"

namespace {

constexpr char kGuard = '#';

struct Buffer {
    char bytes[32];
    Buffer() { std::memset(bytes, kGuard, sizeof bytes); }
    std::string Written(int32_t count) const { return std::string(bytes, size_t(count)); }
    // Every byte from `from` on is still the guard.
    bool UntouchedFrom(int32_t from) const {
        for (size_t i = size_t(from); i < sizeof bytes; ++i)
            if (bytes[i] != kGuard) return false;
        return true;
    }
};

struct TextCase {
    const char* prefix;  // already in the buffer
    int32_t capacity;
    const char* piece;
    int32_t pieceLength;
    std::string expected;
};

TEST(KorroStringFormatTest, AppendTextCopiesWhatFitsAndDropsTheRest) {
    const TextCase cases[] = {
        {"", 10, "Index ", 6, "Index "},
        {"ab", 10, "cdef", 4, "abcdef"},
        {"ab", 5, "cdef", 4, "abcde"},                    // cut at the capacity
        {"abcde", 5, "xyz", 3, "abcde"},                  // full: nothing more
        {"ab", 10, "cdef", 0, "ab"},                      // empty piece
        {"ab", 10, "cdef", 2, "abcd"},                    // only srcLength bytes, not up to a NUL
        {"ab", 10, "c\0d", 3, std::string("abc\0d", 5)},  // bytes, not a NUL-terminated text
        {"", 0, "abc", 3, ""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(std::string("prefix '") + c.prefix + "', capacity " + std::to_string(c.capacity));
        Buffer buffer;
        int32_t index = int32_t(std::strlen(c.prefix));
        std::memcpy(buffer.bytes, c.prefix, size_t(index));
        korro::KorroString::Format(buffer.bytes, index, c.capacity, c.piece, c.pieceLength, 0);
        EXPECT_EQ(index, int32_t(c.expected.size()));
        EXPECT_EQ(buffer.Written(index), c.expected);
        EXPECT_TRUE(buffer.UntouchedFrom(index));
    }
}

struct IntegerCase {
    int32_t startIndex;
    int32_t capacity;
    int32_t value;
    const char* expected;  // the characters written from startIndex on
};

TEST(KorroStringFormatTest, AppendIntegerWritesDecimalOneCharacterAtATimeWhileItFits) {
    const IntegerCase cases[] = {
        {0, 20, 0, "0"},
        {0, 20, 7, "7"},
        {0, 20, -1, "-1"},
        {0, 20, 10, "10"},
        {0, 20, 1234567890, "1234567890"},
        {0, 20, INT_MAX, "2147483647"},
        {0, 20, INT_MIN, "-2147483648"},  // in full: sign and ten digits
        {0, 11, INT_MIN, "-2147483648"},  // exactly fills
        {0, 5, INT_MIN, "-2147"},         // the leading characters survive
        {0, 1, -5, "-"},
        {0, 3, 123456, "123"},
        {3, 5, 987, "98"},  // room is capacity minus index
        {4, 4, 5, ""},      // full
        {0, 0, 0, ""},
    };
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE("value " + std::to_string(c.value) + ", index " + std::to_string(c.startIndex) + ", capacity " +
                     std::to_string(c.capacity));
        Buffer buffer;
        int32_t index = c.startIndex;
        korro::KorroString::Format(buffer.bytes, index, c.capacity, c.value, 0);
        int32_t written = int32_t(std::strlen(c.expected));
        EXPECT_EQ(index, c.startIndex + written);
        EXPECT_EQ(std::string(buffer.bytes + c.startIndex, size_t(written)), c.expected);
        EXPECT_TRUE(buffer.UntouchedFrom(index));
        EXPECT_TRUE(std::string(buffer.bytes, size_t(c.startIndex)) == std::string(size_t(c.startIndex), kGuard));
    }
}

}  // namespace
