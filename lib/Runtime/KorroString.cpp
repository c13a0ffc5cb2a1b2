#include "Runtime/KorroString.h"

#include "Runtime/Memory.h"

namespace korro::KorroString {

void Format(char* dest, int32_t& destIndex, int32_t destLength, const char* src, int32_t srcLength,
            int32_t /*formatOptionsRaw*/) {
    // Room left computed in 64 bits so that no capacity/index pair can overflow.
    int64_t room = int64_t(destLength) - int64_t(destIndex);
    int64_t count = room < srcLength ? room : srcLength;
    if (count <= 0) return;
    CopyBytes(dest + destIndex, src, size_t(count));
    destIndex += int32_t(count);
}

void Format(char* dest, int32_t& destIndex, int32_t destLength, int32_t value, int32_t /*formatOptionsRaw*/) {
    // The magnitude in unsigned arithmetic, so the most negative value needs no special case.
    uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    char digits[10];
    int digitCount = 0;
    do {
        digits[digitCount++] = char('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude != 0);

    if (value < 0 && destIndex < destLength) dest[destIndex++] = '-';
    while (digitCount > 0 && destIndex < destLength) dest[destIndex++] = digits[--digitCount];
}

}  // namespace korro::KorroString
