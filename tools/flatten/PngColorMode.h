#pragma once
// PNGs in the sprite's own colour mode where that loses nothing visible: an indexed
// sprite's images as palette PNGs (the sprite's palette, its transparent index clear; fully
// transparent pixels decode with that entry's colour), a grayscale sprite's as gray + alpha.
// An image holding a visible colour the mode cannot hold is written as RGBA.
#include <cstdint>
#include <vector>

#include "asefile/AseFile.h"
#include "flatten/ExportRequest.h"
#include "flatten/FlattenFrame.h"
#include "flatten/Png.h"

namespace flatten {

// The colour mode images of one or more documents can share.
struct PngColors {
    enum class Kind { Rgba, Palette, Gray } kind = Kind::Rgba;
    std::vector<asefile::Rgba> palette;  // Palette: the sprite's colours, the transparent index at alpha 0
    int transparentIndex = -1;
};

PngColors ColorsOf(const asefile::Document& document, ColorMode mode);
// One mode for images that mix documents: theirs when they all agree, RGBA otherwise.
PngColors CommonColors(const std::vector<PngColors>& colors);

// The image in the colour mode `colors` allows (RGBA otherwise), encoded once and handed
// to the sink as it is made, at `compression` (palette and gray images: libpng's simplified
// writer at Fast and Default; Best keeps the smaller of its file and libdeflate's). Gives
// what was written.
PngColors::Kind WriteImage(const FrameImage& image, const PngColors& colors, PngCompression compression, const PngSink& sink);

}  // namespace flatten
