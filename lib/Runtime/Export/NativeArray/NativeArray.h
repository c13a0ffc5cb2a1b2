#pragma once
// The host's 48-byte view of a contiguous array, and element access with its checks.
#include <cstddef>
#include <cstdint>

#include "Runtime/Export/Jobs/AtomicSafetyHandle.bindings.h"

namespace korro {

struct NativeArray {
    void* buffer;        // null when not created
    int32_t length;
    int32_t minIndex;    // accepted index range for element access
    int32_t maxIndex;
    int32_t reserved0;
    AtomicSafetyHandle safety;
    int32_t allocator;   // label: 0 invalid, 1 not owned, 2..63 host, 64+ custom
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

inline constexpr int32_t kLibraryAllocatorLabel = 4;

enum class NativeArrayOptions { UninitializedMemory, ClearMemory };

inline int32_t Length(const NativeArray& array) { return array.length; }
inline bool IsCreated(const NativeArray& array) { return array.buffer != nullptr; }

// Composes the index report and raises it; reads only length, minIndex and maxIndex.
[[noreturn, gnu::noinline, gnu::cold]] void FailOutOfRangeError(const NativeArray& array, int32_t index);

inline void CheckElementIndex(const NativeArray& array, int32_t index) {
    if (__builtin_expect(index < array.minIndex || index > array.maxIndex, 0))
        FailOutOfRangeError(array, index);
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
