#pragma once
// Per-pixel blending: source-over (Normal), the eighteen blend modes built on it, and their
// byte and colour helpers. Pure functions: no state, no host service, no error.
#include <cstdint>

#include "Runtime/Export/Math/Color32.h"

namespace korro::PixelBlends {

// Every mode reads both inputs before it writes outColor, so outColor may alias an input.
using BlendFunction = void (*)(const Color32& prevOutColor, const Color32& inColor, Color32& outColor);

// One blend function per mode of the table.
#define KORRO_BLEND_MODE(number, name, ...) void name(const Color32& prevOutColor, const Color32& inColor, Color32& outColor);
#include "korro/BlendModeTable.def"
#undef KORRO_BLEND_MODE

uint8_t MultiplyUnsignedByte(uint8_t valA, uint8_t valB);
uint8_t ScreenUnsignedByte(uint8_t valA, uint8_t valB);
uint8_t DivideUnsignedByte(uint8_t valA, uint8_t valB);

uint8_t HardLightChannel(uint8_t valA, uint8_t valB);
uint8_t SoftLightChannel(uint8_t inA, uint8_t inB);
uint8_t DodgeChannel(uint8_t prevVal, uint8_t inVal);
uint8_t BurnChannel(uint8_t prevVal, uint8_t inVal);
uint8_t DifferenceChannel(uint8_t valA, uint8_t valB);
uint8_t ExclusionChannel(uint8_t valA, uint8_t valB);
uint8_t DivideChannel(uint8_t valA, uint8_t valB);

float GetLuminosity(float r, float g, float b);
float GetSaturation(float r, float g, float b);
void SetLuminosity(float& r, float& g, float& b, float l);
void SetSaturation(float& r, float& g, float& b, float s);
void ClipColor(float& r, float& g, float& b);
float& MinRef(float& a, float& b);
float& MaxRef(float& a, float& b);

}  // namespace korro::PixelBlends
