#pragma once
// Element access to the host's arrays, with its checks.
#include <cstddef>
#include <cstdint>

#include "Runtime/Export/Jobs/AtomicSafetyHandle.bindings.h"
#include "korro/Records.h"  // NativeArray

namespace korro {

inline constexpr int32_t kLibraryAllocatorLabel = 4;

enum class NativeArrayOptions { UninitializedMemory, ClearMemory };

inline int32_t Length(const NativeArray& array) { return array.length; }
inline bool IsCreated(const NativeArray& array) { return array.buffer != nullptr; }

// Composes the index report and raises it; reads only length, minIndex and maxIndex.
[[noreturn, gnu::noinline, gnu::cold]] void FailOutOfRangeError(const NativeArray& array, int32_t index);

inline void CheckElementIndex(const NativeArray& array, int32_t index) {
    if (__builtin_expect(index < array.minIndex || index > array.maxIndex, 0)) FailOutOfRangeError(array, index);
}

template <class T>
inline T* ElementAddress(const NativeArray& array, int32_t index) {
    return static_cast<T*>(array.buffer) + ptrdiff_t(index);
}

// Bounds first, then the host's access test, then the element.
template <class T>
inline T ReadElement(const NativeArray& array, int32_t index) {
    CheckElementIndex(array, index);
    CheckReadAndThrow(array.safety);
    T value;
    __builtin_memcpy(&value, ElementAddress<T>(array, index), sizeof(T));
    return value;
}

template <class T>
inline void WriteElement(const NativeArray& array, int32_t index, const T& value) {
    CheckElementIndex(array, index);
    CheckWriteAndThrow(array.safety);
    __builtin_memcpy(ElementAddress<T>(array, index), &value, sizeof(T));
}

// Creates an array through the host (allocation with label 4, a new safety handle).
NativeArray CreateNativeArray(int32_t length, int32_t elementSize, NativeArrayOptions options);

void Dispose(NativeArray& array);

}  // namespace korro
