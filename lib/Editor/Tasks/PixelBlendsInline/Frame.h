#pragma once
// The frame every blend mode runs: clear short-cut, blend colour from the mode's rule with
// the incoming alpha, then source-over. The mode supplies only the rule.
#include <cstdint>

#include "Editor/Tasks/PixelBlendsInline/Normal.h"
#include "Runtime/Export/Math/Color32.h"

namespace korro::PixelBlends::Inline {

// Colour equality with (0, 0, 0, 0): the smallest non-zero squared term, (1/255)², is far
// above the tolerance, so it is exactly "all four bytes are 0".
inline bool IsClear(const Color32& c) { return (c.r | c.g | c.b | c.a) == 0; }

// wholeColorRule(prev, in) returns the blend colour's r, g, b (its alpha is ignored).
// outColor is written once, at the end, so it may alias an input; that makes the
// frame's initial clearing of outColor unobservable, and it is left out.
template <class WholeColorRule>
inline void BlendWithRule(const Color32& prevOutColor, const Color32& inColor, Color32& outColor, WholeColorRule wholeColorRule) {
    const Color32 p = prevOutColor;
    const Color32 i = inColor;
    if (IsClear(p)) {
        outColor = i;
        return;
    }
    Color32 blend = wholeColorRule(p, i);
    blend.a = i.a;
    Normal(p, blend, outColor);
}

// channelRule(prevChannel, inChannel) gives one blend-colour channel; applied to r, g, b alike.
template <class ChannelRule>
inline void BlendSeparable(const Color32& prevOutColor, const Color32& inColor, Color32& outColor, ChannelRule channelRule) {
    BlendWithRule(prevOutColor, inColor, outColor, [channelRule](const Color32& p, const Color32& i) {
        return Color32{channelRule(p.r, i.r), channelRule(p.g, i.g), channelRule(p.b, i.b), 0};
    });
}

// The blend functions of the two kinds of framed mode, from the mode's rule.
template <class Rule>
inline void SeparableMode(const Color32& prevOutColor, const Color32& inColor, Color32& outColor) {
    BlendSeparable(prevOutColor, inColor, outColor, Rule::Channel);
}
template <class Rule>
inline void WholeColorMode(const Color32& prevOutColor, const Color32& inColor, Color32& outColor) {
    BlendWithRule(prevOutColor, inColor, outColor, Rule::Apply);
}

}  // namespace korro::PixelBlends::Inline
