#pragma once
// The PNG encoder's share of the work estimate, in the units of asefile::EstimateWork.
#include <cstdint>

#include "flatten/Png.h"

namespace flatten {

// Work units per encoded pixel, measured against the cost of one pixel through a merge.
inline uint64_t PngWork(uint64_t pixels, PngCompression compression) {
    switch (compression) {
        case PngCompression::Fast: return pixels * 4;
        case PngCompression::Best: return pixels * 40;
        default: return pixels * 16;
    }
}

inline constexpr const char* kMaxWorkHelp = "Work for the selected frames, in pixel operations";

}  // namespace flatten
