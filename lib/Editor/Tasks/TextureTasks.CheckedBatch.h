#pragma once
// A run of contiguous element accesses checked as one batch: the first and the last index
// against the accepted range, and one fresh load of the version word for the read test, the
// write test or both. When a batch passes, every per-element check of the run would
// have passed on its fast path and called no host service, so the vector path may do the
// run. When it fails, the caller does the run (and what follows) on the exact per-element
// path, which makes the host calls the scalar path makes, in its order.
#include <cstdint>

#include "Runtime/Export/NativeArray/NativeArray.h"

namespace korro::TextureTasks {

inline bool BatchInRange(const NativeArray& array, int64_t first, int64_t count) {
    return count > 0 && first >= array.minIndex && first + count - 1 <= array.maxIndex;
}

inline bool BatchReadable(const NativeArray& array, int64_t first, int64_t count) {
    return BatchInRange(array, first, count) && ReadTestPasses(array.safety);
}

inline bool BatchWritable(const NativeArray& array, int64_t first, int64_t count) {
    return BatchInRange(array, first, count) && WriteTestPasses(array.safety);
}

inline bool BatchReadableAndWritable(const NativeArray& array, int64_t first, int64_t count) {
    return BatchInRange(array, first, count) && ReadAndWriteTestsPass(array.safety);
}

// Asks the processor to start loading count elements (a hint, no access): with the nearest
// hint (PrefetchForRead), or with the farthest short of non-temporal (PrefetchIntoOuterCaches).
// The merge asks for the next row of every layer at once, and with the nearest hint a fifth
// of its time went to waiting on the requests themselves; the far hint takes 12-19 % off
// merges of 1024 and 4096 square, while the flip, asking for one row, does best with the near one.
template <int locality, class T>
inline void PrefetchLines(const T* elements, int32_t count) {
    const char* from = reinterpret_cast<const char*>(elements);
    const char* to = reinterpret_cast<const char*>(elements + count);
    for (const char* line = from; line < to; line += 64) __builtin_prefetch(line, 0, locality);
}
template <class T>
inline void PrefetchForRead(const T* elements, int32_t count) {
    PrefetchLines<3>(elements, count);
}
template <class T>
inline void PrefetchIntoOuterCaches(const T* elements, int32_t count) {
    PrefetchLines<1>(elements, count);
}

}  // namespace korro::TextureTasks
