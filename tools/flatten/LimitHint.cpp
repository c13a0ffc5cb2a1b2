/*
 * Turns the refusal of a passed limit into a message the user can act on, by matching the limit's
 * kind to the command-line option that sets it.
 */
#include "flatten/LimitHint.h"

#include "flatten/plan/EncodeWork.h"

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
        case LimitKind::MemoryBytes: return "--max-memory";
    }
    // The switch has no default, so a kind without a case lands here and yields an empty option
    // name.
    return "";
}

std::string WithLimitHint(const asefile::LimitError& error) {
    // The work budget is easier to judge as time.
    const std::string cost = error.kind == asefile::LimitKind::WorkPixels ? ", about " + WorkSeconds(error.limit) + " of one core"
                                                                          : "";
    // The cost part is empty except for the work budget, so other kinds read straight from the
    // message into the option.
    return std::string(error.what()) + cost + " (raise it with " + LimitOption(error.kind) + ")";
}

}  // namespace flatten
