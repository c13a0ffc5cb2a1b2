#pragma once
// One run of layer pixels blended onto consecutive pixels of the merged image: the innermost
// loop of the merge, instantiated once per blend function so the blend is inlined.
#include <cstdint>

#include "Editor/Tasks/Kernels/Kernels.h"
#include "Editor/Tasks/PixelBlends.h"
#include "Editor/Tasks/TextureTasks.CheckedBatch.h"
#include "Runtime/Export/NativeArray/NativeArray.h"

namespace korro::TextureTasks {

// The exact path: source, the layer pixels, read plainly; merged[firstIndex ...] read and
// written through the checked element access, one pixel at a time. inColor, prevOutColor
// and outColor never share storage.
template <PixelBlends::BlendFunction Blend>
inline void ExactRun(const NativeArray& merged, int32_t firstIndex, const Color32* source, int32_t count, Color32& outColor) {
    for (int32_t k = 0; k < count; ++k) {
        const Color32 inColor = source[k];
        const int32_t index = firstIndex + k;
        const Color32 prevOutColor = ReadElement<Color32>(merged, index);
        Blend(prevOutColor, inColor, outColor);
        WriteElement<Color32>(merged, index, outColor);
    }
}

// vectorRun, when not null, blends the whole run at once if the run passes the checks as one
// batch; after the first batch that fails it is null, and the rest of the merge is exact.
template <PixelBlends::BlendFunction Blend>
inline void MergeRow(const NativeArray& merged, int32_t firstIndex, const Color32* source, int32_t count, Color32& outColor,
                     Kernels::BlendRunFunction& vectorRun, int32_t mode) {
    if (vectorRun) {
        if (BatchReadableAndWritable(merged, firstIndex, count)) {
            vectorRun(mode, source, ElementAddress<Color32>(merged, firstIndex), count);
            return;
        }
        vectorRun = nullptr;
    }
    ExactRun<Blend>(merged, firstIndex, source, count, outColor);
}

}  // namespace korro::TextureTasks
