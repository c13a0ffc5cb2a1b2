/*
 * Out-of-line entry points for the per-channel blend functions, each a plain forward to its Inline
 * namesake, so a change to the arithmetic belongs there.
 */
#include "Editor/Tasks/PixelBlends.h"
#include "Editor/Tasks/PixelBlendsInline/ChannelFunctions.h"

namespace korro {

uint8_t PixelBlends::HardLightChannel(uint8_t valA, uint8_t valB) { return Inline::HardLightChannel(valA, valB); }
uint8_t PixelBlends::SoftLightChannel(uint8_t inA, uint8_t inB) { return Inline::SoftLightChannel(inA, inB); }
// Here and in BurnChannel prevVal comes first; both parameters are uint8_t, so swapped arguments
// would still compile.
uint8_t PixelBlends::DodgeChannel(uint8_t prevVal, uint8_t inVal) { return Inline::DodgeChannel(prevVal, inVal); }
uint8_t PixelBlends::BurnChannel(uint8_t prevVal, uint8_t inVal) { return Inline::BurnChannel(prevVal, inVal); }
uint8_t PixelBlends::DifferenceChannel(uint8_t valA, uint8_t valB) { return Inline::DifferenceChannel(valA, valB); }
uint8_t PixelBlends::ExclusionChannel(uint8_t valA, uint8_t valB) { return Inline::ExclusionChannel(valA, valB); }
uint8_t PixelBlends::DivideChannel(uint8_t valA, uint8_t valB) { return Inline::DivideChannel(valA, valB); }

}  // namespace korro
