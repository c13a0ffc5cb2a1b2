#pragma once
#include <cstdint>

namespace korro {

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

// A fresh plain 32-bit load every time: another thread of the host may move the word.
inline uint32_t LoadVersionWord(const AtomicSafetyHandle& handle) {
    return __atomic_load_n(handle.versionCell, __ATOMIC_RELAXED);
}

inline bool ReadTestPasses(const AtomicSafetyHandle& handle) {
    return handle.version == (LoadVersionWord(handle) & kReadTestMask);
}
inline bool WriteTestPasses(const AtomicSafetyHandle& handle) {
    return handle.version == (LoadVersionWord(handle) & kWriteTestMask);
}
// Both tests on one load of the word, for a run of reads and writes checked as one batch.
inline bool ReadAndWriteTestsPass(const AtomicSafetyHandle& handle) {
    const uint32_t word = LoadVersionWord(handle);
    return handle.version == (word & kReadTestMask) && handle.version == (word & kWriteTestMask);
}
// A handle without a word (the all-zero default a host hands out) is not valid, and nothing
// is read through it; the access tests above stay a single load on the hot path.
inline bool IsHandleValid(const AtomicSafetyHandle& handle) {
    return handle.versionCell && handle.version == (LoadVersionWord(handle) & kValidityTestMask);
}

}  // namespace korro
