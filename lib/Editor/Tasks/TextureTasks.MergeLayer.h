#pragma once
// Blending one layer into the merged image.
#include <cstdint>

#include "Editor/Tasks/BlendModes.h"
#include "Runtime/Export/Math/Color32.h"
#include "Runtime/Export/Math/RectInt.h"
#include "Runtime/Export/NativeArray/NativeArray.h"

namespace korro::TextureTasks {

// One layer as read from the merge's three input arrays.
struct MergeLayerInput {
    const Color32* block;  // rows from the highest y down to the lowest
    BlendModes mode;
    RectInt rect;
};

// merged covers combined and holds combined.width * combined.height pixels (wrapped).
// outColor is the blend result carried through the whole merge.
void MergeLayer(const NativeArray& merged, const RectInt& combined, const MergeLayerInput& layer,
                Color32& outColor);

}  // namespace korro::TextureTasks
