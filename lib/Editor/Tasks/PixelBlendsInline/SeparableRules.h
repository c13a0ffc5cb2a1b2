/*
 * Turns each separable mode into a type whose static Channel function works on one channel at a
 * time, so Modes.h can pass it to SeparableMode as a template argument.
 */
#pragma once
// The channel rules of the fourteen separable modes on (previous, incoming) channel bytes.
#include <cstdint>

#include "Editor/Tasks/PixelBlendsInline/ChannelFunctions.h"

namespace korro::PixelBlends::Inline {

// The expression must use the parameter names p and i, and name must match the mode table's
// spelling, because Modes.h pastes the same Rule suffix onto it.
#define KORRO_CHANNEL_RULE(name, expression)                                       \
    struct name##Rule {                                                            \
        static inline uint8_t Channel(uint8_t p, uint8_t i) { return expression; } \
    };

// Overlay is HardLight with its arguments swapped. Addition and Subtract clamp before narrowing:
// 200 + 100 gives 255, not 44, and 50 - 80 gives 0.
KORRO_CHANNEL_RULE(Darken, p < i ? p : i)
KORRO_CHANNEL_RULE(Lighten, p > i ? p : i)
KORRO_CHANNEL_RULE(Multiply, MultiplyUnsignedByte(p, i))
KORRO_CHANNEL_RULE(Screen, ScreenUnsignedByte(p, i))
KORRO_CHANNEL_RULE(Overlay, HardLightChannel(i, p))
KORRO_CHANNEL_RULE(HardLight, HardLightChannel(p, i))
KORRO_CHANNEL_RULE(SoftLight, SoftLightChannel(p, i))
KORRO_CHANNEL_RULE(ColorDodge, DodgeChannel(p, i))
KORRO_CHANNEL_RULE(ColorBurn, BurnChannel(p, i))
KORRO_CHANNEL_RULE(Difference, DifferenceChannel(p, i))
KORRO_CHANNEL_RULE(Exclusion, ExclusionChannel(p, i))
KORRO_CHANNEL_RULE(Addition, uint8_t(int32_t(p) + int32_t(i) < 255 ? int32_t(p) + int32_t(i) : 255))
KORRO_CHANNEL_RULE(Subtract, uint8_t(int32_t(p) - int32_t(i) > 0 ? int32_t(p) - int32_t(i) : 0))
KORRO_CHANNEL_RULE(Divide, DivideChannel(p, i))

#undef KORRO_CHANNEL_RULE

}  // namespace korro::PixelBlends::Inline
