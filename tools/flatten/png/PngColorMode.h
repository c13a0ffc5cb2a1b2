#pragma once
// PNGs in the sprite's own colour mode where that loses nothing visible: an indexed
// sprite's images as palette PNGs (the sprite's palette, its transparent index clear; fully
// transparent pixels decode with that entry's colour), a grayscale sprite's as gray + alpha.
// An image holding a visible colour the mode cannot hold is written as RGBA, unless a mode
// was asked for (--color-mode indexed|grayscale): then its colours are made to fit.
#include <cstdint>
#include <vector>

#include "asefile/AseFile.h"
#include "flatten/plan/ExportRequest.h"
#include "flatten/render/FlattenFrame.h"
#include "flatten/png/Png.h"

namespace flatten {

// The colour mode images of one or more documents can share.
struct PngColors {
    enum class Kind { Rgba, Palette, Gray } kind = Kind::Rgba;
    std::vector<asefile::Rgba> palette;  // Palette: the sprite's colours, the transparent index at alpha 0
    int transparentIndex = -1;
    // The kind always, colours made to fit: a palette's nearest entries (empty palette: the
    // image's own colours, reduced when more than fit), or gray by luma.
    bool convert = false;
    Dithering dithering = Dithering::None;
};

// `given`: a palette from --palette (empty: none), used with ColorMode::Indexed.
PngColors ColorsOf(const asefile::Document& document, ColorMode mode, Dithering dithering = Dithering::None,
                   const std::vector<asefile::Rgba>& given = {});
// One mode for images that mix documents: theirs when they all agree, RGBA otherwise.
PngColors CommonColors(const std::vector<PngColors>& colors);

// The image in the colour mode `colors` allows (RGBA otherwise), encoded once and handed
// to the sink as it is made, at `compression` (palette and gray images: libpng's simplified
// writer at Fast and Default; Best keeps the smaller of its file and libdeflate's). Gives
// what was written.
// The pixels the image shows once written in an asked-for mode (gray by luma, or mapped to
// its palette), for encoders that choose their own format (animations); else unchanged.
void ShowInMode(asefile::RgbaImage& image, const PngColors& colors);

// `threads`: how many bands of a large RGBA image may be encoded at once.
PngColors::Kind WriteImage(const asefile::RgbaImage& image, const PngColors& colors, PngCompression compression,
                           const ByteSink& sink, unsigned threads = 1);

}  // namespace flatten
