#include "flatten/LimitHint.h"

namespace flatten {

const char* LimitOption(asefile::LimitKind kind) {
    using asefile::LimitKind;
    switch (kind) {
        case LimitKind::FileBytes: return "--max-file-bytes";
        case LimitKind::CanvasPixels: return "--max-canvas-pixels";
        case LimitKind::CelPixels: return "--max-cel-pixels";
        case LimitKind::DecompressedBytes: return "--max-decompressed-bytes";
        case LimitKind::GroupDepth: return "--max-group-depth";
        case LimitKind::WorkPixels: return "--max-work";
    }
    return "";
}

std::string WithLimitHint(const asefile::LimitError& error) {
    return std::string(error.what()) + " (raise it with " + LimitOption(error.kind) + ")";
}

}  // namespace flatten
