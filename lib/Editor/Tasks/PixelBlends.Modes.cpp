/*
 * Turns each row of the mode table into an out-of-line blend function that forwards to the inline
 * code.
 */
#include "Editor/Tasks/PixelBlendsInline/Modes.h"

namespace korro {

// The qualified name needs a prior declaration, which PixelBlends.h generates from the same table.
#define KORRO_BLEND_MODE(number, name, kind, ...)                                                    \
    void PixelBlends::name(const Color32& prevOutColor, const Color32& inColor, Color32& outColor) { \
        KORRO_INLINE_MODE(name, kind)(prevOutColor, inColor, outColor);                              \
    }
#include "korro/BlendModeTable.def"
#undef KORRO_BLEND_MODE

}  // namespace korro
