#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Memory.h"

// Every head alignment and tail length around the word-wide bulk, with guard bytes on both
// sides to catch a store outside the range.
TEST(Memory, CopyAndFillTouchExactlyTheRangeAtEveryAlignmentAndLength) {
    std::vector<unsigned char> source(256);
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<unsigned char>(i * 7 + 3);
    for (size_t offset = 0; offset < 16; ++offset) {
        for (size_t count = 0; count <= 100; ++count) {
            std::vector<unsigned char> copied(160, 0xEE), expectedCopy(160, 0xEE);
            korro::CopyBytes(copied.data() + offset, source.data() + 1, count);
            std::memcpy(expectedCopy.data() + offset, source.data() + 1, count);
            ASSERT_EQ(copied, expectedCopy) << "copy offset " << offset << " count " << count;

            std::vector<unsigned char> filled(160, 0xEE), expectedFill(160, 0xEE);
            korro::FillBytes(filled.data() + offset, 0x5A, count);
            std::memset(expectedFill.data() + offset, 0x5A, count);
            ASSERT_EQ(filled, expectedFill) << "fill offset " << offset << " count " << count;
        }
    }
}
