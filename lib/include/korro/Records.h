#pragma once
// The records the library and its host exchange, laid out as the protocol fixes them: plain
// data, shared by the library, the host and their users. The library's own headers add the
// checks and helpers around them.
#include <cstdint>

namespace korro {

struct int2 {
    int32_t x, y;
};
static_assert(sizeof(int2) == 8);

// x, y, width, height in signed 32-bit; all edge arithmetic wraps around (two's complement).
struct RectInt {
    int32_t x, y, width, height;
};
static_assert(sizeof(RectInt) == 16);

// One pixel: straight (not premultiplied) alpha, byte v stands for v / 255.
struct Color32 {
    uint8_t r, g, b, a;
};
static_assert(sizeof(Color32) == 4 && alignof(Color32) == 1);

// The host's safety handle inside every NativeArray. The host moves the word at
// versionCell to grant or withdraw access; the low three bits of the word are flags.
struct AtomicSafetyHandle {
    uint32_t* versionCell;
    uint32_t version;
    int32_t hostTag;
};
static_assert(sizeof(AtomicSafetyHandle) == 16);
static_assert(__builtin_offsetof(AtomicSafetyHandle, versionCell) == 0);
static_assert(__builtin_offsetof(AtomicSafetyHandle, version) == 8);
static_assert(__builtin_offsetof(AtomicSafetyHandle, hostTag) == 12);

// Bits cleared from the version word before it is compared with the handle's version.
inline constexpr uint32_t kReadTestMask = ~uint32_t(6);      // bits 1 and 2
inline constexpr uint32_t kWriteTestMask = ~uint32_t(5);     // bits 0 and 2
inline constexpr uint32_t kValidityTestMask = ~uint32_t(7);  // bits 0, 1 and 2
// Word bits that each withdraw an access: bit 0 reading, bit 1 writing.
inline constexpr uint32_t kAccessWithdrawnBits = 3;

// The host's 48-byte view of a contiguous array.
struct NativeArray {
    void* buffer;  // null when not created
    int32_t length;
    int32_t minIndex;  // accepted index range for element access
    int32_t maxIndex;
    int32_t reserved0;
    AtomicSafetyHandle safety;
    int32_t allocator;  // label: 0 invalid, 1 not owned, 2..63 host, 64+ custom
    int32_t reserved1;
};
static_assert(sizeof(NativeArray) == 48 && alignof(NativeArray) == 8);
static_assert(__builtin_offsetof(NativeArray, buffer) == 0);
static_assert(__builtin_offsetof(NativeArray, length) == 8);
static_assert(__builtin_offsetof(NativeArray, minIndex) == 12);
static_assert(__builtin_offsetof(NativeArray, maxIndex) == 16);
static_assert(__builtin_offsetof(NativeArray, reserved0) == 20);
static_assert(__builtin_offsetof(NativeArray, safety) == 24);
static_assert(__builtin_offsetof(NativeArray, allocator) == 40);
static_assert(__builtin_offsetof(NativeArray, reserved1) == 44);

namespace TextureTasks {

// Result of MergeTextures.
struct MergeOutput {
    RectInt rect;
    NativeArray texture;
};
static_assert(sizeof(MergeOutput) == 64);
static_assert(__builtin_offsetof(MergeOutput, rect) == 0);
static_assert(__builtin_offsetof(MergeOutput, texture) == 16);

}  // namespace TextureTasks
using TextureTasks::MergeOutput;

}  // namespace korro
