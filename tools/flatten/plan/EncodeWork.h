#pragma once
// The PNG encoder's share of the work estimate, in the units of flatten::EstimateWork.
#include <cstdint>
#include <cstdio>
#include <string>

#include <vector>

#include "flatten/plan/WorkEstimate.h"
#include "flatten/png/Png.h"

namespace flatten {

// Work units (about a nanosecond of one core) per encoded pixel of ordinary art: flat
// areas, transparency, gradients (flatten_bench's sprite-like images and an empty canvas
// encode at about these rates). Noise encodes up to ten times slower, but only a file of
// about its own size can hold it.
inline uint64_t PngWork(uint64_t pixels, PngCompression compression) {
    switch (compression) {
        case PngCompression::Fast: return pixels * 20;
        case PngCompression::Best: return pixels * 250;
        default: return pixels * 70;
    }
}

// The whole estimate: flattening the frames (flatten::EstimateWork) and encoding
// `encodedPixels` (frames and sheet). Stops counting once past `stopAbove`.
inline uint64_t FlattenWork(const asefile::Document& document, const std::vector<size_t>& frames,
                            const std::vector<bool>& drawnLayers, uint64_t encodedPixels, PngCompression compression,
                            uint64_t stopAbove = UINT64_MAX) {
    const uint64_t encoding = PngWork(encodedPixels, compression);
    if (encoding > stopAbove) return encoding;
    return encoding + flatten::EstimateWork(document, frames, drawnLayers, stopAbove - encoding);
}

// "9 s", "0.5 s": the time that much work takes on one core.
inline std::string WorkSeconds(uint64_t work) {
    char text[32];
    const double seconds = double(work) / 1e9;
    std::snprintf(text, sizeof text, seconds >= 1 ? "%.0f s" : "%.1f s", seconds);
    return text;
}

// The default (Limits::maxWorkPixels, 2^33) is about 9 seconds of one core.
inline constexpr const char* kMaxWorkHelp =
    "Work allowed for the selected frames (flattening, every group merge, PNG encoding), in units of about a "
    "nanosecond of one core; the default is about 9 seconds of one core";

}  // namespace flatten
