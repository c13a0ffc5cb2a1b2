/*
 * Out-of-line forms of the floating-point colour helpers, each handing its arguments straight to
 * the Inline definition. The setters and ClipColor change the caller's channels in place.
 */
#include "Editor/Tasks/PixelBlends.h"
#include "Editor/Tasks/PixelBlendsInline/ColorOperations.h"

namespace korro {

float PixelBlends::GetLuminosity(float r, float g, float b) { return Inline::GetLuminosity(r, g, b); }
float PixelBlends::GetSaturation(float r, float g, float b) { return Inline::GetSaturation(r, g, b); }
void PixelBlends::SetLuminosity(float& r, float& g, float& b, float l) { Inline::SetLuminosity(r, g, b, l); }
void PixelBlends::SetSaturation(float& r, float& g, float& b, float s) { Inline::SetSaturation(r, g, b, s); }
void PixelBlends::ClipColor(float& r, float& g, float& b) { Inline::ClipColor(r, g, b); }
// Returns a reference to one of the arguments, not a copy, so writing through it changes that
// channel; equal values give b.
float& PixelBlends::MinRef(float& a, float& b) { return Inline::MinRef(a, b); }
float& PixelBlends::MaxRef(float& a, float& b) { return Inline::MaxRef(a, b); }

}  // namespace korro
