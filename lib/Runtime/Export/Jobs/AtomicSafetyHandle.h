#pragma once
#include <cstdint>

#include "korro/Records.h"  // AtomicSafetyHandle and the masks of its tests

namespace korro {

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
