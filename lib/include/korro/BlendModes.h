#pragma once
#include <cstdint>

namespace korro {

// Layer blend modes, numbered as in the file format.
enum class BlendModes : int32_t {
#define KORRO_BLEND_MODE(number, name, ...) name = number,
#include "korro/BlendModeTable.def"
#undef KORRO_BLEND_MODE
};
static_assert(sizeof(BlendModes) == 4);

// The modes are numbered 0 .. kBlendModeCount - 1 without gaps.
inline constexpr int32_t kBlendModeCount = 0
#define KORRO_BLEND_MODE(...) +1
#include "korro/BlendModeTable.def"
#undef KORRO_BLEND_MODE
    ;
#define KORRO_BLEND_MODE(number, name, ...) static_assert(number < kBlendModeCount, "gap in the blend-mode numbers");
#include "korro/BlendModeTable.def"
#undef KORRO_BLEND_MODE

}  // namespace korro
