/*
 * Checks the library's integer multiply, screen and divide helpers, first on worked examples, then
 * on every pair of bytes against exact formulas, with zero divisors tested apart.
 */
#include <gtest/gtest.h>

#include "PixelBlendsReference.h"

namespace {

namespace ref = blends_reference;

struct ByteCase {
    int a, b, expected;
};

TEST(PixelBlendsByteHelpers, Examples) {
    const auto& pb = host::SharedLibrary().PixelBlends;
    for (ByteCase c : {ByteCase{128, 128, 64}, {16, 16, 1}, {1, 1, 0}, {255, 77, 77}})
        EXPECT_EQ(pb.MultiplyUnsignedByte(c.a, c.b), c.expected) << c.a << ", " << c.b;
    for (ByteCase c : {ByteCase{0, 77, 77}, {255, 77, 255}, {128, 128, 192}, {100, 50, 130}})
        EXPECT_EQ(pb.ScreenUnsignedByte(c.a, c.b), c.expected) << c.a << ", " << c.b;
    // The quotient a * 255 / b is truncated and then cut to its low byte, not clamped: 200 over
    // 100 gives 510, which leaves 254, and 255 over 1 gives 65025, which leaves 1.
    for (ByteCase c : {ByteCase{100, 200, 127}, {254, 255, 254}, {1, 255, 1}, {200, 100, 254}, {255, 1, 1}})
        EXPECT_EQ(pb.DivideUnsignedByte(c.a, c.b), c.expected) << c.a << ", " << c.b;
}

TEST(PixelBlendsByteHelpers, AllPairsAgainstExactArithmetic) {
    const auto& pb = host::SharedLibrary().PixelBlends;
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            ASSERT_EQ(pb.MultiplyUnsignedByte(a, b), ref::RoundedProductOver255(a, b)) << a << ", " << b;
            ASSERT_EQ(pb.ScreenUnsignedByte(a, b), ref::Screen(a, b)) << a << ", " << b;
            // The expected quotient is computed here, so b = 0 would divide by zero in the test
            // itself.
            if (b != 0) {
                ASSERT_EQ(pb.DivideUnsignedByte(a, b), (a * 255 / b) & 0xFF) << a << ", " << b;
            }
        }
    }
}

// A zero divisor gives the limit of the quotient instead of a division by zero.
TEST(PixelBlendsByteHelpers, DivideByZeroGives255OrZeroForZeroOverZero) {
    const auto& pb = host::SharedLibrary().PixelBlends;
    EXPECT_EQ(pb.DivideUnsignedByte(0, 0), 0);
    for (int a = 1; a < 256; ++a) ASSERT_EQ(pb.DivideUnsignedByte(a, 0), 255) << a;
}

}  // namespace
