#include "Runtime/Abort.h"
#include "Runtime/Export/NativeArray/NativeArray.h"
#include "Runtime/Export/Unsafe/UnsafeUtility.bindings.h"

namespace korro {

namespace {

constexpr int32_t kInvalidAllocator = 0;
constexpr int32_t kNotOwnedAllocator = 1;
constexpr int32_t kFirstCustomAllocator = 64;

// The default handle is never stale; asked first, so its null version cell is never read.
void CheckExistsAndThrow(const NativeArray& array) {
    if (!AtomicSafetyHandleBindings::IsDefaultValue(&array.safety) && !IsHandleValid(array.safety))
        Abort(ExceptionType::ObjectDisposed, "The NativeArray has been disposed, it is not allowed to access it");
}

// Temporary memory is released through the host's temporary-memory handle; hostTag stays the record's.
void DisposeHandle(AtomicSafetyHandle& safety) {
    AtomicSafetyHandleBindings::CheckDeallocateAndThrow(safety);
    if (AtomicSafetyHandleBindings::IsTempMemoryHandle(safety)) {
        AtomicSafetyHandle temp = AtomicSafetyHandleBindings::GetTempMemoryHandle();
        safety.versionCell = temp.versionCell;
        safety.version = temp.version;
    }
    AtomicSafetyHandleBindings::Release(safety);
}

}  // namespace

void Dispose(NativeArray& array) {
    if (array.allocator != kNotOwnedAllocator) CheckExistsAndThrow(array);
    if (!IsCreated(array)) return;
    if (array.allocator == kInvalidAllocator)
        Abort(ExceptionType::InvalidOperation,
              "The NativeArray can not be Disposed because it was not allocated with a valid allocator.");
    if (array.allocator >= kFirstCustomAllocator)
        Abort(ExceptionType::InvalidOperation,
              "The NativeArray can not be Disposed because it was allocated with a custom allocator, use "
              "CollectionHelper.Dispose in com.orvex.collections package.");
    // Not owned (negative labels alike): forget the memory, free nothing, keep the label.
    if (array.allocator <= kNotOwnedAllocator) {
        array.buffer = nullptr;
        return;
    }
    DisposeHandle(array.safety);
    UnsafeUtility::FreeTracked(array.buffer, array.allocator);
    array.allocator = kInvalidAllocator;
    array.buffer = nullptr;
}

}  // namespace korro
