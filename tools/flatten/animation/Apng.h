#pragma once
// Animated PNG, written chunk by chunk with zlib: a palette image when the frames hold 256
// colours or fewer (alpha included), else 8-bit RGBA; the first frame whole (it is
// also the still image viewers without animation show), each later one as the smallest
// rectangle that changes, replacing what was there (so every pixel, alpha included, is
// exact). Durations are exact milliseconds.
#include <cstdint>
#include <vector>

#include "flatten/animation/Animation.h"

namespace flatten {

std::vector<uint8_t> EncodeApng(const std::vector<AnimationFrame>& frames, const AnimationOptions& options);

}  // namespace flatten
