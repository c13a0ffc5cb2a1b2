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

// Asks the processor to start loading count elements (a hint, no access), with the nearest
// hint: the flip asks for one row at a time. (The merge's kernels ask for their layers' next
// rows themselves, spread over the blends, with the far hint.)
template <class T>
inline void PrefetchForRead(const T* elements, int32_t count) {
    const char* from = reinterpret_cast<const char*>(elements);
    const char* to = reinterpret_cast<const char*>(elements + count);
    for (const char* line = from; line < to; line += 64) __builtin_prefetch(line, 0, 3);
}

}  // namespace korro::TextureTasks
