#pragma once
// Blending one layer into the merged image.
#include <cstdint>

#include "korro/BlendModes.h"
#include "Editor/Tasks/Kernels/Kernels.h"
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
// outColor is the blend result carried through the whole merge. vectorRun (may be null) is
// the vector kernel for rows that lie wholly inside the merged image.
void MergeLayer(const NativeArray& merged, const RectInt& combined, const MergeLayerInput& layer, Color32& outColor,
                Kernels::BlendRunFunction& vectorRun);

}  // namespace korro::TextureTasks
