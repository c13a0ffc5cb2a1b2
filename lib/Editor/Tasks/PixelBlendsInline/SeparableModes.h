/*
 * Builds a complete inline blend function for each mode by handing BlendSeparable a captureless
 * lambda around one channel expression. The frame returns the incoming colour when the previous
 * one is all zero; otherwise it runs the expression on r, g and b and composites the result with
 * Normal.
 */
#pragma once
// The fourteen separable modes: the frame with a per-channel rule on (previous, incoming).
#include <cstdint>

#include "Editor/Tasks/PixelBlendsInline/ChannelFunctions.h"
#include "Editor/Tasks/PixelBlendsInline/Frame.h"

namespace korro::PixelBlends::Inline {

// rule is pasted into the lambda body, so it must be written in terms of p and i.
#define KORRO_SEPARABLE_MODE(name, rule)                                                       \
    inline void name(const Color32& prevOutColor, const Color32& inColor, Color32& outColor) { \
        BlendSeparable(prevOutColor, inColor, outColor, [](uint8_t p, uint8_t i) -> uint8_t { return rule; }); \
    }

// Overlay is HardLight with the arguments swapped, so the previous channel decides: p = 64, i =
// 200 gives 100, where HardLight gives 173.
KORRO_SEPARABLE_MODE(Darken, p < i ? p : i)
KORRO_SEPARABLE_MODE(Lighten, p > i ? p : i)
KORRO_SEPARABLE_MODE(Multiply, MultiplyUnsignedByte(p, i))
KORRO_SEPARABLE_MODE(Screen, ScreenUnsignedByte(p, i))
KORRO_SEPARABLE_MODE(Overlay, HardLightChannel(i, p))
KORRO_SEPARABLE_MODE(HardLight, HardLightChannel(p, i))
KORRO_SEPARABLE_MODE(SoftLight, SoftLightChannel(p, i))
KORRO_SEPARABLE_MODE(ColorDodge, DodgeChannel(p, i))
KORRO_SEPARABLE_MODE(ColorBurn, BurnChannel(p, i))
KORRO_SEPARABLE_MODE(Difference, DifferenceChannel(p, i))
KORRO_SEPARABLE_MODE(Exclusion, ExclusionChannel(p, i))
KORRO_SEPARABLE_MODE(Addition, uint8_t(int32_t(p) + int32_t(i) < 255 ? int32_t(p) + int32_t(i) : 255))
KORRO_SEPARABLE_MODE(Subtract, uint8_t(int32_t(p) - int32_t(i) > 0 ? int32_t(p) - int32_t(i) : 0))
KORRO_SEPARABLE_MODE(Divide, DivideChannel(p, i))

#undef KORRO_SEPARABLE_MODE

}  // namespace korro::PixelBlends::Inline
