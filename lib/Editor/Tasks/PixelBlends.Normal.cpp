/*
 * Exported source-over blend that forwards to the inline definition, with the backdrop as first
 * argument.
 */
#include "Editor/Tasks/PixelBlends.h"
#include "Editor/Tasks/PixelBlendsInline/Normal.h"

namespace korro {

void PixelBlends::Normal(const Color32& prevOutColor, const Color32& inColor, Color32& outColor) {
    Inline::Normal(prevOutColor, inColor, outColor);
}

}  // namespace korro
