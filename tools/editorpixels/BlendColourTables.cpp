/*
 * Tabulates Soft Light for all 65536 byte pairs on the first call. The static is initialised once
 * even when threads race, and the returned pointer stays valid afterwards.
 */
#include "editorpixels/BlendColourTables.h"

#include <array>

#include "editorpixels/BlendRules.h"

namespace editorpixels {

const uint8_t* SoftLightTable() {
    static const std::array<uint8_t, 65536> table = [] {
        std::array<uint8_t, 65536> t{};
        for (int b = 0; b < 256; ++b)
            for (int s = 0; s < 256; ++s) t[size_t(b * 256 + s)] = uint8_t(SeparableColour(9, b, s));
        return t;
    }();
    return table.data();
}

}  // namespace editorpixels
