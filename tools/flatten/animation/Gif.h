#pragma once
// Animated GIF through giflib. GIF has no partial transparency: a pixel with alpha below 128
// is clear (the one transparent index), any other is shown opaque. Colours are exact when
// the animation's visible colours fit one palette (255 and the transparent index), else
// exact per frame where a frame's fit, else reduced by the median-cut quantiser. After the
// first frame only the rectangle that changes is written, pixels it keeps as transparent.
// Delays count hundredths of a second: each frame ends at its exact end time rounded to
// the nearest hundredth, so the error never adds up over a long animation.
#include <cstdint>
#include <vector>

#include "flatten/animation/Animation.h"

namespace flatten {

// GIF stores sizes in 16 bits: the widest and tallest frame it can hold.
inline constexpr uint32_t kGifMostSide = 0xffff;

std::vector<uint8_t> EncodeGif(const std::vector<AnimationFrame>& frames, const AnimationOptions& options);

// The delay of each frame in hundredths of a second, from durations in milliseconds.
std::vector<uint16_t> GifDelays(const std::vector<uint32_t>& durationsMs);

}  // namespace flatten
