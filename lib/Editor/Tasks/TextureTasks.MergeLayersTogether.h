#pragma once
// The layer merge with all layers over one short run of the image at a time, so the run of
// the merged image stays in L1 while every layer passes over it. Taken only where it gives
// exactly what the layer-by-layer merge gives and the host would see no call from either.
#include <cstdint>

#include "Editor/Tasks/Kernels/Kernels.h"
#include "Runtime/Export/Math/RectInt.h"
#include "Runtime/Export/NativeArray/NativeArray.h"

namespace korro::TextureTasks {

// merged: the new image of combined.width × combined.height pixels, not yet cleared.
// Returns false, having read only the three input arrays' fast tests and written nothing
// (the caller clears the image for its own merge), unless: every
// layer's three entries pass their element checks as one batch per array, there are at
// most kMaxTogether layers, every layer of positive size lies wholly inside the combined
// rectangle without any wrapped index, and the image passes its read and write tests.
// Then blends every layer onto clear pixels, clearing each run where it merges it, and
// returns true. The version word of the image is loaded afresh
// for each image row; should the host change it during the merge, that row and the rest go
// through the checked per-element accesses and the scalar blend functions. Unless kernels
// already come from asking the processor (asked), a layer of a mode other than Normal, or
// else the first run whose full blends make wider vectors pay (WiderVectorsPay), asks for the widest target (SelectTarget with the
// layer pixels left and kMergeWorkWorthAsking) and the rest of the merge takes its kernels:
// every target gives the same bytes.
inline constexpr int32_t kMaxTogether = 64;
bool MergeLayersTogether(Kernels::TargetKernels kernels, bool asked, const NativeArray& textures, const NativeArray& textureSizes,
                         const NativeArray& blendModes, const NativeArray& merged, const RectInt& combined);

}  // namespace korro::TextureTasks
