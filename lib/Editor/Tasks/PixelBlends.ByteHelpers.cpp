/*
 * Gives the byte multiply, screen and divide members of PixelBlends their out-of-line bodies, each
 * forwarding its arguments unchanged to the Inline function of that name.
 */
#include "Editor/Tasks/PixelBlends.h"
#include "Editor/Tasks/PixelBlendsInline/ByteHelpers.h"

namespace korro {

uint8_t PixelBlends::MultiplyUnsignedByte(uint8_t valA, uint8_t valB) { return Inline::MultiplyUnsignedByte(valA, valB); }
uint8_t PixelBlends::ScreenUnsignedByte(uint8_t valA, uint8_t valB) { return Inline::ScreenUnsignedByte(valA, valB); }
uint8_t PixelBlends::DivideUnsignedByte(uint8_t valA, uint8_t valB) { return Inline::DivideUnsignedByte(valA, valB); }

}  // namespace korro
