#pragma once
// Large RGBA images at the fast and best settings, filtered and deflated in horizontal bands
// on several threads and joined into one zlib stream: each band is a raw deflate stream that
// ends byte-aligned and not final, the last one finishes the stream, and the Adler-32 of the
// whole is combined from the bands'. A band's first row is filtered against the row above it,
// so the image data is the same as one pass would filter.
#include <cstdint>

#include "flatten/png/PngDeflate.h"

namespace flatten {

struct BandSettings {
    bool best = false;      // fast: Sub at zlib level 1; best: per band the smaller of no filter and per-row filters, level 9
    unsigned threads = 1;   // bands encoded at once (and held at once, waiting for their turn to be written)
    uint32_t bandRows = 0;  // 0: about 1 MiB of pixels a band
};

// The whole file, handed to `sink` band by band in order. Throws std::runtime_error (or what
// the sink threw).
void WriteBandedPng(const PngPixels& image, const BandSettings& settings, const ByteSink& sink);

}  // namespace flatten
