#pragma once
// Calls into the host's safety-handle and job services. Services that take a handle get
// the address of a copy on the library's stack, never the caller's record.
#include "Runtime/Export/Jobs/AtomicSafetyHandle.h"

namespace korro::AtomicSafetyHandleBindings {

bool IsDefaultValue(const AtomicSafetyHandle* handleInRecord);  // given the record's own field
AtomicSafetyHandle Create();
AtomicSafetyHandle GetTempMemoryHandle();
void CheckDeallocateAndThrow(AtomicSafetyHandle handle);
bool IsTempMemoryHandle(AtomicSafetyHandle handle);
void Release(AtomicSafetyHandle handle);
void CheckReadAndThrowNoEarlyOut(AtomicSafetyHandle handle);
void CheckWriteAndThrowNoEarlyOut(AtomicSafetyHandle handle);
bool IsExecutingJob();

}  // namespace korro::AtomicSafetyHandleBindings

namespace korro {

// Fast tests inline; the host is asked only when they fail.
[[gnu::noinline, gnu::cold]] void CheckReadSlow(const AtomicSafetyHandle& handle);
[[gnu::noinline, gnu::cold]] void CheckWriteSlow(const AtomicSafetyHandle& handle);

inline void CheckReadAndThrow(const AtomicSafetyHandle& handle) {
    if (__builtin_expect(!ReadTestPasses(handle), 0)) CheckReadSlow(handle);
}
inline void CheckWriteAndThrow(const AtomicSafetyHandle& handle) {
    if (__builtin_expect(!WriteTestPasses(handle), 0)) CheckWriteSlow(handle);
}

}  // namespace korro
