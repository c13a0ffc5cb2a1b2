#pragma once
// Animated outputs: one file holding a run of frames, as GIF, APNG or animated WebP. The
// format follows the -o name's extension (.png with --animated is APNG).
#include <cstdint>
#include <string>
#include <vector>

#include "asefile/AseFile.h"
#include "flatten/render/FlattenFrame.h"
#include "flatten/png/Quantize.h"

namespace flatten {

enum class AnimationFormat { None, Gif, Apng, Webp };

// The format an -o name's extension asks for; None for PNG (frames, or an APNG under --animated).
AnimationFormat AnimationFormatOf(const std::string& path);
const char* AnimationFormatName(AnimationFormat format);  // "GIF", "APNG", "WebP"

struct AnimationFrame {
    const asefile::RgbaImage* image = nullptr;  // every frame of one animation has the same size
    uint32_t durationMs = 0;
};

struct AnimationOptions {
    uint32_t plays = 0;  // how often the animation plays: 0 for ever
    Dithering dithering = Dithering::None;
};

// The file's bytes; throws std::runtime_error when the encoder fails.
std::vector<uint8_t> EncodeAnimation(AnimationFormat format, const std::vector<AnimationFrame>& frames,
                                     const AnimationOptions& options);

// Frame numbers of a tag in the order it plays once: forward, reverse, or there and back
// without repeating the turning frames (ping-pong, reverse ping-pong).
std::vector<size_t> PlayOrder(const asefile::Tag& tag, const std::vector<size_t>& selected);

// The smallest rectangle holding every pixel where two same-sized images differ; empty
// (width 0) when they are equal.
struct Box {
    uint32_t x = 0, y = 0, width = 0, height = 0;
};
Box ChangedBox(const std::vector<asefile::Rgba>& before, const std::vector<asefile::Rgba>& after, uint32_t width,
               uint32_t height);

}  // namespace flatten
