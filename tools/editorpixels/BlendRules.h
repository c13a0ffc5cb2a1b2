#pragma once
// The editor's per-pixel compositing: straight-alpha pixels, an opacity 0..255, and for every
// mode but Normal its blend colour mixed in by the backdrop's alpha (the editor's "new blend
// method"). One short function per rule; the frame is put together in EditorFrame.
#include <cstdint>

#include "asefile/AseFile.h"

namespace editorpixels {

using asefile::Rgba;

// How Hue and Saturation pick the channels they re-saturate. Strict: the editor builds that
// made the reference exports (strict comparisons, so ties land on odd channels and a grey
// backdrop under Saturation comes out coloured). Ranged: later builds, a plain rescale.
enum class SaturationRule { Strict, Ranged };

struct Grey {
    uint8_t v = 0, a = 0;
    friend bool operator==(const Grey&, const Grey&) = default;
};

// Source over backdrop: the colour divided by the result alpha, truncated toward zero.
Rgba Normal(Rgba backdrop, Rgba source, int opacity);
// A linear mix of two pixels with weight 0..255.
Rgba Merge(Rgba backdrop, Rgba source, int weight);

// The blend colour of one channel in a separable mode (1..11, 16..18).
int SeparableColour(int mode, int backdrop, int source);
// The blend colour of a whole pixel in any mode but Normal (alphas ignored).
Rgba BlendColour(int mode, Rgba backdrop, Rgba source, SaturationRule rule);
// Hue, Saturation, Color, Luminosity (12..15) in double precision.
Rgba HslColour(int mode, Rgba backdrop, Rgba source, SaturationRule rule);

// One source pixel composited onto one backdrop pixel in `mode` (modes outside 1..18 are
// Normal) at `opacity`. The caller skips sources equal to the mask colour (0, 0, 0, 0).
Rgba Blend(int mode, Rgba backdrop, Rgba source, int opacity, SaturationRule rule = SaturationRule::Strict);

// The same for grayscale sprites: one colour channel; the whole-colour modes are Normal and
// Addition is computed as Exclusion, as the editor's grey blender table routes it.
Grey NormalGrey(Grey backdrop, Grey source, int opacity);
Grey BlendGrey(int mode, Grey backdrop, Grey source, int opacity);

// The opacity a cel is drawn at: cel and layer opacity combined as the editor rounds them.
inline int CelOpacity(int celOpacity, int layerOpacity);

// Modes that mean something; any other stored value is drawn as Normal.
constexpr bool IsBlendMode(int mode) { return mode >= 1 && mode <= 18; }
constexpr bool IsHslMode(int mode) { return mode >= 12 && mode <= 15; }

}  // namespace editorpixels

#include "editorpixels/Arithmetic.h"

namespace editorpixels {
// The last factor is the export's global opacity, always 255.
inline int CelOpacity(int celOpacity, int layerOpacity) { return Mul8(Mul8(celOpacity, layerOpacity), 255); }
}  // namespace editorpixels
