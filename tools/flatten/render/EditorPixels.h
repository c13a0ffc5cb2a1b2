#pragma once
// Frames with the editor's own pixels: its integer compositing (editorpixels), no library
// call. The same images, names and PNG rules as the importer's pixels through the library.
#include <cstddef>
#include <vector>

#include "asefile/AseFile.h"
#include "editorpixels/EditorFrame.h"
#include "flatten/render/DecodedCels.h"
#include "flatten/render/FlattenFrame.h"

namespace flatten {

asefile::RgbaImage EditorFrame(const asefile::Document& document, size_t frame, const std::vector<bool>& drawnLayers,
                               DecodedCels& cels, const editorpixels::FrameOptions& options = {});
// The same for one frame on its own.
asefile::RgbaImage EditorFrame(const asefile::Document& document, size_t frame, const std::vector<bool>& drawnLayers,
                               const editorpixels::FrameOptions& options = {});

}  // namespace flatten
