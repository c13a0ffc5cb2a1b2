/*
 * Renders a frame with the integer compositor, feeding it decoded cels and tileset images from a
 * DecodedCels store through two callbacks.
 */
#include "flatten/render/EditorPixels.h"

namespace flatten {

asefile::RgbaImage EditorFrame(const asefile::Document& document, size_t frame, const std::vector<bool>& drawnLayers,
                               DecodedCels& cels, const editorpixels::FrameOptions& options) {
    // The callbacks hold cels by reference, which is enough because source lives no longer than
    // this call. FrameDone is left to the caller that owns the store.
    const editorpixels::CelSource source{
        [&](const asefile::Cel& cel) { return cels.Get(cel); },
        [&](const asefile::Tileset& tileset) { return cels.TilesetImage(tileset); },
    };
    asefile::RgbaImage image;
    image.width = document.header.width;
    image.height = document.header.height;
    image.pixels = editorpixels::ComposeFrame(document, frame, drawnLayers, source, options);
    return image;
}

asefile::RgbaImage EditorFrame(const asefile::Document& document, size_t frame, const std::vector<bool>& drawnLayers,
                               const editorpixels::FrameOptions& options) {
    DecodedCels cels(document, {frame}, drawnLayers);
    return EditorFrame(document, frame, drawnLayers, cels, options);
}

}  // namespace flatten
