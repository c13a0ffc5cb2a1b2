#pragma once
// Whole-image kernels: the layer merge, rectangle union, vertical flip and opacity.
#include "korro/BlendModes.h"
#include "Runtime/Export/Math/RectInt.h"
#include "Runtime/Export/Math/int2.h"
#include "Runtime/Export/NativeArray/NativeArray.h"
#include "korro/Records.h"  // MergeOutput

namespace korro::TextureTasks {

void MergeTextures(const NativeArray& textures, const NativeArray& textureSizes, const NativeArray& blendModes,
                   MergeOutput& output);
void GetCombinedRect(const NativeArray& rects, RectInt& combinedRect);
void FitRectInsideRect(RectInt& baseRect, const RectInt& rectToFitIn);
void FlipTextureY(NativeArray& texture, const int2& size);
void AddOpacity(NativeArray& texture, float opacity);

}  // namespace korro::TextureTasks
