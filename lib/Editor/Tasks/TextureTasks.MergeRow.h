#pragma once
// One run of layer pixels blended onto consecutive pixels of the merged image: the innermost
// loop of the merge, instantiated once per blend function so the call is direct.
#include <cstdint>

#include "Editor/Tasks/PixelBlends.h"
#include "Runtime/Export/NativeArray/NativeArray.h"

namespace korro::TextureTasks {

// source: the layer pixels, read plainly; merged[firstIndex ...]: read and written through
// the checked element access. inColor, prevOutColor and outColor never share storage.
template <PixelBlends::BlendFunction Blend>
inline void MergeRow(const NativeArray& merged, int32_t firstIndex, const Color32* source, int32_t count,
                     Color32& outColor) {
    for (int32_t k = 0; k < count; ++k) {
        const Color32 inColor = source[k];
        const int32_t index = firstIndex + k;
        const Color32 prevOutColor = ReadElement<Color32>(merged, index);
        Blend(prevOutColor, inColor, outColor);
        WriteElement<Color32>(merged, index, outColor);
    }
}

}  // namespace korro::TextureTasks
