#include "Runtime/Memory.h"

namespace korro {

// Built with -fno-tree-loop-distribute-patterns so these loops never become calls to
// memcpy/memset, which in the shared object are these very functions.
void CopyBytes(void* destination, const void* source, size_t count) {
    auto* d = static_cast<unsigned char*>(destination);
    auto* s = static_cast<const unsigned char*>(source);
    for (size_t i = 0; i < count; ++i) d[i] = s[i];
}

void FillBytes(void* destination, unsigned char value, size_t count) {
    auto* d = static_cast<unsigned char*>(destination);
    for (size_t i = 0; i < count; ++i) d[i] = value;
}

}  // namespace korro
