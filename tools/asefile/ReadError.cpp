/*
 * Turns a passed limit into message text. LimitError's constructor calls LimitMessage for its base
 * class before its own fields are set, so the text is made from the arguments alone.
 */
#include "asefile/ReadError.h"

#include "asefile/OutOfMemory.h"

namespace asefile {

namespace {

const char* Unit(LimitKind kind) {
    switch (kind) {
        case LimitKind::FileBytes: return "bytes";
        case LimitKind::CanvasPixels:
        case LimitKind::CelPixels: return "pixels";
        case LimitKind::DecompressedBytes: return "decompressed bytes";
        case LimitKind::GroupDepth: return "groups deep";
        case LimitKind::WorkPixels: return "units of work";
        case LimitKind::MemoryBytes: return "bytes";
    }
    // Reached only by a value outside the enumerators. With no default case, compilers can warn
    // when a new kind lacks its unit.
    return "";
}

}  // namespace

std::string LimitMessage(LimitKind kind, const std::string& subject, uint64_t value, uint64_t limit) {
    if (kind == LimitKind::MemoryBytes) return subject + " " + ByteSize(value) + ", above the limit of " + ByteSize(limit);
    return subject + " " + std::to_string(value) + " " + Unit(kind) + ", above the limit of " + std::to_string(limit);
}

}  // namespace asefile
