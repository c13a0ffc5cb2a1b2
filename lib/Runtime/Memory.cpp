#include "Runtime/Memory.h"

namespace korro {

// These loops must never become calls to memcpy/memset, which in the shared object are
// these very functions: GCC is kept from it by -fno-tree-loop-distribute-patterns, clang by
// the attribute below.
#if defined(__clang__)
#define KORRO_NO_BUILTIN_CALLS __attribute__((no_builtin))
#else
#define KORRO_NO_BUILTIN_CALLS
#endif

KORRO_NO_BUILTIN_CALLS void CopyBytes(void* destination, const void* source, size_t count) {
    auto* d = static_cast<unsigned char*>(destination);
    auto* s = static_cast<const unsigned char*>(source);
    for (size_t i = 0; i < count; ++i) d[i] = s[i];
}

KORRO_NO_BUILTIN_CALLS void FillBytes(void* destination, unsigned char value, size_t count) {
    auto* d = static_cast<unsigned char*>(destination);
    for (size_t i = 0; i < count; ++i) d[i] = value;
}

}  // namespace korro
