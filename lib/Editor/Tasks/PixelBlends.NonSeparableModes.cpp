/*
 * Exported entry points for the four modes that work on the whole colour rather than channel by
 * channel, each forwarding to its Inline counterpart.
 */
#include "Editor/Tasks/PixelBlends.h"
#include "Editor/Tasks/PixelBlendsInline/NonSeparableModes.h"

namespace korro {

void PixelBlends::Hue(const Color32& prevOutColor, const Color32& inColor, Color32& outColor) {
    Inline::Hue(prevOutColor, inColor, outColor);
}
void PixelBlends::Saturation(const Color32& prevOutColor, const Color32& inColor, Color32& outColor) {
    Inline::Saturation(prevOutColor, inColor, outColor);
}
void PixelBlends::ColorBlend(const Color32& prevOutColor, const Color32& inColor, Color32& outColor) {
    Inline::ColorBlend(prevOutColor, inColor, outColor);
}
// LuminosityRule is ColorBlendRule with the two colours exchanged, so argument order matters.
void PixelBlends::Luminosity(const Color32& prevOutColor, const Color32& inColor, Color32& outColor) {
    Inline::Luminosity(prevOutColor, inColor, outColor);
}

}  // namespace korro
