/*
 * Stamps out the exported functions of the fourteen separable modes, each a plain call to the
 * Inline function of the same name.
 */
#include "Editor/Tasks/PixelBlends.h"
#include "Editor/Tasks/PixelBlendsInline/SeparableModes.h"

namespace korro {

// One name serves the exported and the Inline function, so an entry compiles only if both are
// already declared by the headers.
#define KORRO_EXPORT_MODE(name)                                                                           \
    void PixelBlends::name(const Color32& prevOutColor, const Color32& inColor, Color32& outColor) { \
        Inline::name(prevOutColor, inColor, outColor);                                               \
    }
KORRO_EXPORT_MODE(Darken)
KORRO_EXPORT_MODE(Lighten)
KORRO_EXPORT_MODE(Multiply)
KORRO_EXPORT_MODE(Screen)
KORRO_EXPORT_MODE(Overlay)
KORRO_EXPORT_MODE(HardLight)
KORRO_EXPORT_MODE(SoftLight)
KORRO_EXPORT_MODE(ColorDodge)
KORRO_EXPORT_MODE(ColorBurn)
KORRO_EXPORT_MODE(Difference)
KORRO_EXPORT_MODE(Exclusion)
KORRO_EXPORT_MODE(Addition)
KORRO_EXPORT_MODE(Subtract)
KORRO_EXPORT_MODE(Divide)
#undef KORRO_EXPORT_MODE

}  // namespace korro
