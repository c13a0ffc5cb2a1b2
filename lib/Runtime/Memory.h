#pragma once
#include <cstddef>

namespace korro {

// The library's own copy and fill; the freestanding build links no C runtime.
void CopyBytes(void* destination, const void* source, size_t count);
void FillBytes(void* destination, unsigned char value, size_t count);

}  // namespace korro
