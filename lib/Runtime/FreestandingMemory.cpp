// The compiler emits calls to memcpy and memset for record copies and clears; in the
// shared object they resolve here, hidden, instead of to a C runtime. (Defined through
// assembler aliases: the compiler's own declarations of these names are not hidden.)
#include <cstddef>

#include "Runtime/Memory.h"

extern "C" {

void* korro_memcpy(void* destination, const void* source, size_t count) {
    korro::CopyBytes(destination, source, count);
    return destination;
}

void* korro_memset(void* destination, int value, size_t count) {
    korro::FillBytes(destination, static_cast<unsigned char>(value), count);
    return destination;
}

}  // extern "C"

asm(".globl memcpy\n.hidden memcpy\n.type memcpy,@function\n.set memcpy,korro_memcpy\n"
    ".globl memset\n.hidden memset\n.type memset,@function\n.set memset,korro_memset\n");
