/*
 * Checks the library's per-channel blend functions, which take two bytes and return one. A table
 * of chosen inputs pins rounding and edge cases first, then sweeps over all 65,536 byte pairs
 * compare the functions with reference versions. The table and the integer sweep find their
 * function by name, while the soft-light sweep takes its entry straight from the library, because
 * its reference has an extra output parameter.
 */
#include <gtest/gtest.h>

#include "PixelBlendsReference.h"

namespace {

namespace ref = blends_reference;
using ChannelEntry = uint8_t (*)(uint8_t, uint8_t);

struct ChannelCase {
    const char* function;
    int a, b, expected;
};

// A name without a branch gives nullptr, and the tests call the result unchecked, so a new
// function needs its branch here before a table row names it.
ChannelEntry Function(const std::string& name) {
    const auto& pb = host::SharedLibrary().PixelBlends;
    if (name == "HardLight") return pb.HardLightChannel;
    if (name == "SoftLight") return pb.SoftLightChannel;
    if (name == "Dodge") return pb.DodgeChannel;
    if (name == "Burn") return pb.BurnChannel;
    if (name == "Difference") return pb.DifferenceChannel;
    if (name == "Exclusion") return pb.ExclusionChannel;
    if (name == "Divide") return pb.DivideChannel;
    return nullptr;
}

// The rows pin where fractions are dropped. Burn(100, 200) has 155 × 255 ÷ 200 = 197.6, cut to 197
// before 255 − 197 = 58; cutting only the final 57.4 would give 57. SoftLight goes to the nearest
// byte instead: √(128 × 255) = 180.7 gives 181.
TEST(PixelBlendsChannelFunctions, Examples) {
    const ChannelCase cases[] = {
        {"HardLight", 200, 127, 199}, {"HardLight", 200, 128, 200}, {"HardLight", 200, 0, 0},     {"HardLight", 200, 255, 255},
        {"HardLight", 100, 200, 188}, {"SoftLight", 0, 0, 0},       {"SoftLight", 0, 127, 0},     {"SoftLight", 0, 255, 0},
        {"SoftLight", 255, 0, 255},   {"SoftLight", 255, 128, 255}, {"SoftLight", 255, 255, 255}, {"SoftLight", 128, 0, 64},
        {"SoftLight", 128, 255, 181}, {"SoftLight", 64, 255, 128},  {"SoftLight", 200, 100, 191}, {"SoftLight", 100, 127, 100},
        {"SoftLight", 100, 128, 100}, {"SoftLight", 63, 200, 99},   {"SoftLight", 64, 200, 100},  {"Dodge", 0, 255, 0},
        {"Dodge", 1, 255, 255},       {"Dodge", 100, 100, 164},     {"Dodge", 100, 155, 255},     {"Dodge", 100, 0, 100},
        {"Burn", 255, 0, 255},        {"Burn", 254, 0, 0},          {"Burn", 100, 200, 58},       {"Burn", 0, 255, 0},
        {"Burn", 100, 255, 100},      {"Divide", 0, 0, 0},          {"Divide", 5, 0, 255},        {"Divide", 100, 200, 127},
        {"Divide", 200, 200, 255},    {"Divide", 1, 255, 1},        {"Difference", 10, 250, 240}, {"Difference", 250, 10, 240},
        {"Exclusion", 128, 128, 128}, {"Exclusion", 255, 255, 0},   {"Exclusion", 255, 0, 255},   {"Exclusion", 100, 50, 110},
    };
    // The int fields narrow to uint8_t in the call, so a and b must stay within 0..255; 256 would
    // be tested as 0.
    for (const ChannelCase& c : cases)
        EXPECT_EQ(Function(c.function)(c.a, c.b), c.expected) << c.function << "Channel(" << c.a << ", " << c.b << ")";
}

// The integer rules against their real-valued definitions evaluated with exact integers
// (truncated quotients, clamped to the byte), over every pair of bytes.
TEST(PixelBlendsChannelFunctions, IntegerRulesOnAllPairsAgainstDefinitions) {
    struct Rule {
        const char* function;
        // Returning int makes a reference value outside 0..255 fail the comparison instead of
        // wrapping to a byte that happens to match.
        int (*reference)(int, int);
    };
    const Rule rules[] = {
        {"HardLight", ref::HardLight}, {"Dodge", ref::Dodge},         {"Burn", ref::Burn},
        {"Divide", ref::DivideRule},   {"Exclusion", ref::Exclusion}, {"Difference", ref::DifferenceRule},
    };
    for (const Rule& rule : rules) {
        const ChannelEntry entry = Function(rule.function);
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b)
                ASSERT_EQ(entry(a, b), rule.reference(a, b)) << rule.function << "Channel(" << a << ", " << b << ")";
    }
}

TEST(PixelBlendsChannelFunctions, SoftLightOnAllPairsAgainstSinglePrecisionReference) {
    const ChannelEntry softLight = host::SharedLibrary().PixelBlends.SoftLightChannel;
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            float scaled;
            const int expected = ref::SoftLight(uint8_t(a), uint8_t(b), &scaled);
            // Converting a float to uint8_t is defined only when the truncated value fits, so the
            // reference's scaled value must stay in this range for each pair.
            ASSERT_GE(scaled, 0.0f);
            ASSERT_LT(scaled, 256.0f);
            ASSERT_EQ(softLight(a, b), expected) << "SoftLightChannel(" << a << ", " << b << ")";
        }
    }
}

}  // namespace
