#pragma once
#include <cstdint>

namespace korro::KorroString {

// Appends srcLength bytes of src at dest[destIndex], dropping what does not fit in destLength.
void Format(char* dest, int32_t& destIndex, int32_t destLength, const char* src, int32_t srcLength, int32_t formatOptionsRaw);

// Appends value in decimal, one character at a time while it fits.
void Format(char* dest, int32_t& destIndex, int32_t destLength, int32_t value, int32_t formatOptionsRaw);

}  // namespace korro::KorroString
