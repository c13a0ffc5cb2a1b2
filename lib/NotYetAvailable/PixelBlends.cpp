/*
 * Defines the blend functions, the byte channel helpers and the float colour helpers so that each
 * raises an invalid-operation error instead of computing a pixel. Two macros stamp out the
 * functions that share a signature; the float helpers differ among themselves and are written out.
 * Because NotAvailable is noreturn, no body here writes its reference parameters or needs a return
 * statement.
 */
#include "Editor/Tasks/PixelBlends.h"
#include "NotYetAvailable/NotYetAvailable.h"

namespace korro {

// The stringised name only marks the call site: NotAvailable leaves its parameter unnamed, so each
// function raises the same message.
#define KORRO_NOT_YET_BLEND(name) \
    void PixelBlends::name(const Color32&, const Color32&, Color32&) { NotAvailable(#name); }
KORRO_NOT_YET_BLEND(Normal)
KORRO_NOT_YET_BLEND(Multiply)
KORRO_NOT_YET_BLEND(Screen)
KORRO_NOT_YET_BLEND(Overlay)
KORRO_NOT_YET_BLEND(Darken)
KORRO_NOT_YET_BLEND(Lighten)
KORRO_NOT_YET_BLEND(ColorDodge)
KORRO_NOT_YET_BLEND(ColorBurn)
KORRO_NOT_YET_BLEND(HardLight)
KORRO_NOT_YET_BLEND(SoftLight)
KORRO_NOT_YET_BLEND(Difference)
KORRO_NOT_YET_BLEND(Exclusion)
KORRO_NOT_YET_BLEND(Hue)
KORRO_NOT_YET_BLEND(Saturation)
KORRO_NOT_YET_BLEND(ColorBlend)
KORRO_NOT_YET_BLEND(Luminosity)
KORRO_NOT_YET_BLEND(Addition)
KORRO_NOT_YET_BLEND(Subtract)
KORRO_NOT_YET_BLEND(Divide)

#define KORRO_NOT_YET_BYTE(name) \
    uint8_t PixelBlends::name(uint8_t, uint8_t) { NotAvailable(#name); }
KORRO_NOT_YET_BYTE(MultiplyUnsignedByte)
KORRO_NOT_YET_BYTE(ScreenUnsignedByte)
KORRO_NOT_YET_BYTE(DivideUnsignedByte)
KORRO_NOT_YET_BYTE(HardLightChannel)
KORRO_NOT_YET_BYTE(SoftLightChannel)
KORRO_NOT_YET_BYTE(DodgeChannel)
KORRO_NOT_YET_BYTE(BurnChannel)
KORRO_NOT_YET_BYTE(DifferenceChannel)
KORRO_NOT_YET_BYTE(ExclusionChannel)
KORRO_NOT_YET_BYTE(DivideChannel)

float PixelBlends::GetLuminosity(float, float, float) { NotAvailable("GetLuminosity"); }
float PixelBlends::GetSaturation(float, float, float) { NotAvailable("GetSaturation"); }
void PixelBlends::SetLuminosity(float&, float&, float&, float) { NotAvailable("SetLuminosity"); }
void PixelBlends::SetSaturation(float&, float&, float&, float) { NotAvailable("SetSaturation"); }
void PixelBlends::ClipColor(float&, float&, float&) { NotAvailable("ClipColor"); }
// Returning a reference without a return statement is sound only because control never gets past
// NotAvailable.
float& PixelBlends::MinRef(float&, float&) { NotAvailable("MinRef"); }
float& PixelBlends::MaxRef(float&, float&) { NotAvailable("MaxRef"); }

}  // namespace korro
