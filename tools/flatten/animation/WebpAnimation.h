#pragma once
// Lossless animated WebP through libwebp's animation encoder, which finds the rectangle each
// frame changes and how to blend it. Exact pixels and alpha (the colour under clear pixels
// too), durations in milliseconds.
#include <cstdint>
#include <vector>

#include "flatten/animation/Animation.h"

namespace flatten {

std::vector<uint8_t> EncodeWebpAnimation(const std::vector<AnimationFrame>& frames, const AnimationOptions& options);

}  // namespace flatten
