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
// version == (word & ~6) and version == (word & ~5) together give (word & ~6) == (word & ~5):
// bits 0 and 1 of the word are clear, so each side is word & ~7. Conversely a word with bits
// 0 and 1 clear and version == (word & ~7) passes both. Written as the two comparisons, the
// test is folded by GCC 12 (-O1 and above) into version == (word & ~4), which also passes a
// version with bit 0 or 1 set.
inline bool ReadAndWriteTestsPass(const AtomicSafetyHandle& handle) {
    const uint32_t word = LoadVersionWord(handle);
    return (word & kAccessWithdrawnBits) == 0 && handle.version == (word & kValidityTestMask);
}
// A handle without a word (the all-zero default a host hands out) is not valid, and nothing
// is read through it; the access tests above stay a single load on the hot path.
inline bool IsHandleValid(const AtomicSafetyHandle& handle) {
    return handle.versionCell && handle.version == (LoadVersionWord(handle) & kValidityTestMask);
}

}  // namespace korro
