#include "asefile/ReadError.h"

namespace asefile {

namespace {

const char* Unit(LimitKind kind) {
    switch (kind) {
        case LimitKind::FileBytes: return "bytes";
        case LimitKind::CanvasPixels:
        case LimitKind::CelPixels: return "pixels";
        case LimitKind::DecompressedBytes: return "decompressed bytes";
        case LimitKind::GroupDepth: return "groups deep";
        case LimitKind::WorkPixels: return "pixel operations";
    }
    return "";
}

}  // namespace

std::string LimitMessage(LimitKind kind, const std::string& subject, uint64_t value, uint64_t limit) {
    return subject + " " + std::to_string(value) + " " + Unit(kind) + ", above the limit of " + std::to_string(limit);
}

}  // namespace asefile
