#pragma once
// A frame composited the way the editor exports it: groups flattened (their own opacity and
// mode ignored, a hidden group hides its children), Background layers first, every cel in
// the sprite's own colour mode (RGBA and grey blended, indexed replaced index by index),
// tilemaps tile by tile, the canvas starting clear.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "asefile/AseFile.h"
#include "editorpixels/BlendRules.h"

namespace editorpixels {

// Where the decoded pixels of cels and tilesets come from.
struct CelSource {
    std::function<std::shared_ptr<const asefile::CelContent>(const asefile::Cel&)> content;
    std::function<std::shared_ptr<const asefile::Image>(const asefile::Tileset&)> tilesetImage;
};

struct FrameOptions {
    SaturationRule saturation = SaturationRule::Strict;
};

// The frame as straight RGBA, rows top to bottom. `drawnLayers` says which layers' cels are
// drawn (hidden layers, layers of hidden groups and reference layers already out).
std::vector<asefile::Rgba> ComposeFrame(const asefile::Document& document, size_t frame, const std::vector<bool>& drawnLayers,
                                        const CelSource& cels, const FrameOptions& options = {});

}  // namespace editorpixels
