#pragma once
// Renders frames of a document through the library, the way the editor's importer does.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "asefile/AseFile.h"
#include "flatten/render/DecodedCels.h"
#include "host/Library.h"

namespace flatten {

// The library refused a call; the message carries its exception type and text.
struct RenderError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Flattens one frame: the drawn cels bottom to top, each cel's alpha scaled by one
// AddOpacity call (skipped when the factor is exactly 1), one MergeTextures call over
// all of them plus the canvas rectangle (every cel clipped to the canvas, so the merged
// image is the canvas), turned right way up with FlipTextureY. Every array the library
// hands back is disposed before returning.
// Groups composited apart (header flag 2) are merged on their own first and then enter
// their parent's merge as one canvas-sized layer. Cels are decoded through `cels`, which
// the caller tells when the frame is done. Safe to call for different frames from several
// threads at once. A failed allocation is an asefile::OutOfMemory naming what it was for.
asefile::RgbaImage FlattenFrame(const host::Library& library, const asefile::Document& document, size_t frame,
                                const std::vector<bool>& drawnLayers, DecodedCels& cels);
// The same for one frame on its own.
asefile::RgbaImage FlattenFrame(const host::Library& library, const asefile::Document& document, size_t frame,
                                const std::vector<bool>& drawnLayers);

}  // namespace flatten
