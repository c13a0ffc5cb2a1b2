#include "Runtime/Memory.h"

#include <cstdint>

namespace korro {

// These loops must never become calls to memcpy/memset, which in the shared object are
// these very functions: GCC is kept from it by -fno-tree-loop-distribute-patterns, clang by
// the attribute below.
#if defined(__clang__)
#define KORRO_NO_BUILTIN_CALLS __attribute__((no_builtin))
#else
#define KORRO_NO_BUILTIN_CALLS
#endif

namespace {
// Whole merged images are cleared here, so the bulk moves 8-byte words, not bytes.
inline void StoreWord(unsigned char* d, uint64_t word) { __builtin_memcpy(d, &word, 8); }
inline uint64_t LoadWord(const unsigned char* s) {
    uint64_t word;
    __builtin_memcpy(&word, s, 8);
    return word;
}
}  // namespace

KORRO_NO_BUILTIN_CALLS void CopyBytes(void* destination, const void* source, size_t count) {
    auto* d = static_cast<unsigned char*>(destination);
    auto* s = static_cast<const unsigned char*>(source);
    for (; count >= 32; count -= 32, d += 32, s += 32) {
        const uint64_t w0 = LoadWord(s), w1 = LoadWord(s + 8), w2 = LoadWord(s + 16), w3 = LoadWord(s + 24);
        StoreWord(d, w0);
        StoreWord(d + 8, w1);
        StoreWord(d + 16, w2);
        StoreWord(d + 24, w3);
    }
    for (; count >= 8; count -= 8, d += 8, s += 8) StoreWord(d, LoadWord(s));
    for (; count > 0; --count) *d++ = *s++;
}

KORRO_NO_BUILTIN_CALLS void FillBytes(void* destination, unsigned char value, size_t count) {
    auto* d = static_cast<unsigned char*>(destination);
    const uint64_t word = 0x0101010101010101ull * value;
    for (; count > 0 && (reinterpret_cast<uintptr_t>(d) & 7) != 0; --count) *d++ = value;
    for (; count >= 32; count -= 32, d += 32) {
        StoreWord(d, word);
        StoreWord(d + 8, word);
        StoreWord(d + 16, word);
        StoreWord(d + 24, word);
    }
    for (; count >= 8; count -= 8, d += 8) StoreWord(d, word);
    for (; count > 0; --count) *d++ = value;
}

}  // namespace korro
