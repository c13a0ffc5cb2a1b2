#include "Editor/Utilities/ImportUtilities.h"

namespace korro::ImportUtilities {

void DisposeIfCreated(NativeArray& array) {
    // A stale handle is skipped silently rather than raising the disposed error.
    if (IsCreated(array) && IsHandleValid(array.safety)) Dispose(array);
}

}  // namespace korro::ImportUtilities
