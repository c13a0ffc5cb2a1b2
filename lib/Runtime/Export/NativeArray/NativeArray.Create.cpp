#include "Runtime/Abort.h"
#include "Runtime/Export/NativeArray/NativeArray.h"
#include "Runtime/Export/Unsafe/UnsafeUtility.bindings.h"
#include "Runtime/Memory.h"

namespace korro {

namespace {
constexpr int32_t kElementAlignment = 4;
}  // namespace

NativeArray CreateNativeArray(int32_t length, int32_t elementSize, NativeArrayOptions options) {
    // The length is refused before any host service is asked.
    if (length < 0) Abort(ExceptionType::ArgumentOutOfRange, "lengthLength must be >= 0");

    int64_t byteCount = int64_t(length) * int64_t(elementSize);
    NativeArray array{};
    array.buffer = UnsafeUtility::MallocTracked(byteCount, kElementAlignment, kLibraryAllocatorLabel, 0);
    array.length = length;
    array.minIndex = 0;
    array.maxIndex = length - 1;
    array.allocator = kLibraryAllocatorLabel;
    array.safety = AtomicSafetyHandleBindings::Create();

    // The block and handle are not given back on the refusals below.
    if (AtomicSafetyHandleBindings::IsExecutingJob()) Abort(ExceptionType::InvalidOperation, "Jobs can only create Temp memory");
    // Refused with or without clearing: a null block of non-zero size would only fail later, at the first write.
    if (array.buffer == nullptr && length != 0) Abort(ExceptionType::ArgumentNull, "destination");
    if (options == NativeArrayOptions::ClearMemory) FillBytes(array.buffer, 0, size_t(byteCount));
    return array;
}

}  // namespace korro
