/*
 * Reads choices from a borrowed buffer through one advancing position, so the order of calls
 * decides which bytes feed which choice. Wider reads are built on U8 and share its bounds check.
 * Coordinate and Float spend a first byte on picking a class of value, then read what that class
 * needs.
 */
#pragma once
// Turns the fuzzer's bytes into choices; once the bytes run out every choice reads zero,
// so any input is a complete, deterministic run.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace korro::fuzz {

class FuzzInput {
public:
    // The bytes are not copied and must outlive this object.
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Empty() const { return position_ >= size_; }

    uint8_t U8() { return position_ < size_ ? data_[position_++] : 0; }
    uint16_t U16() { return uint16_t(U8() | (U8() << 8)); }
    uint32_t U32() { return uint32_t(U16()) | (uint32_t(U16()) << 16); }
    int32_t I32() { return int32_t(U32()); }
    bool Bool() { return U8() & 1; }
    // 0 .. count - 1.
    uint32_t Below(uint32_t count) { return count ? U32Small() % count : 0; }

    // Mostly small values around zero, sometimes the edges of the 32-bit range.
    int32_t Coordinate() {
        // 46341 is the smallest integer whose square, 2147488281, no longer fits in 32 signed
        // bits.
        static constexpr int32_t kExtremes[] = {std::numeric_limits<int32_t>::min(),
                                                std::numeric_limits<int32_t>::min() + 1,
                                                std::numeric_limits<int32_t>::max(),
                                                std::numeric_limits<int32_t>::max() - 1,
                                                1 << 16,
                                                -(1 << 16),
                                                46341,
                                                -46341};
        // Of 256 kinds, 160 give a signed byte, 64 a 16-bit value, 16 a table entry and 16 any
        // 32-bit value. Kind 230 followed by byte 10 picks entry 10 % 8 = 2, the maximum.
        uint8_t kind = U8();
        if (kind < 160) return int32_t(int8_t(U8()));
        if (kind < 224) return int32_t(int16_t(U16()));
        if (kind < 240) return kExtremes[U8() % (sizeof kExtremes / sizeof kExtremes[0])];
        return I32();
    }

    float Float() {
        static constexpr float kInteresting[] = {0.0f,
                                                 -0.0f,
                                                 1.0f,
                                                 0.5f,
                                                 2.0f,
                                                 -0.5f,
                                                 1.0f / 255.0f,
                                                 254.5f / 255.0f,
                                                 1e30f,
                                                 -1e30f,
                                                 std::numeric_limits<float>::infinity(),
                                                 -std::numeric_limits<float>::infinity(),
                                                 std::numeric_limits<float>::quiet_NaN(),
                                                 std::numeric_limits<float>::denorm_min(),
                                                 8.4e6f,
                                                 3e7f};
        // 96 kinds pick from the table, 96 give a byte scaled to 0 through 1, and the other 64
        // take raw bits, which may form a NaN. Exhausted input picks entry 0, which is 0.0f.
        uint8_t kind = U8();
        if (kind < 96) return kInteresting[U8() % (sizeof kInteresting / sizeof kInteresting[0])];
        if (kind < 192) return float(U8()) / 255.0f;
        uint32_t bits = U32();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    // Two bytes per choice save input, but limit Below to results up to 65535 whatever the count.
    uint32_t U32Small() { return U16(); }

    const uint8_t* data_;
    size_t size_;
    // Never passes size_, as U8 alone advances it and stops there.
    size_t position_ = 0;
};

}  // namespace korro::fuzz
