#pragma once
#include <cstdint>

#include "Editor/Tasks/PixelBlends.h"

namespace korro {

// Layer blend modes, numbered as in the file format.
enum class BlendModes : int32_t {
    Normal = 0,
    Multiply = 1,
    Screen = 2,
    Overlay = 3,
    Darken = 4,
    Lighten = 5,
    ColorDodge = 6,
    ColorBurn = 7,
    HardLight = 8,
    SoftLight = 9,
    Difference = 10,
    Exclusion = 11,
    Hue = 12,
    Saturation = 13,
    ColorBlend = 14,
    Luminosity = 15,
    Addition = 16,
    Subtract = 17,
    Divide = 18,
};
static_assert(sizeof(BlendModes) == 4);

}  // namespace korro
