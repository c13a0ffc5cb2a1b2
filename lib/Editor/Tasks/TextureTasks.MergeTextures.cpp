#include "Editor/Tasks/TextureTasks.h"
#include "Editor/Tasks/TextureTasks.MergeLayer.h"
#include "Editor/Tasks/TextureTasks.MergeLayersTogether.h"
#include "Runtime/Memory.h"

namespace korro {

namespace {

// Block address, then mode, then the rectangle one field at a time: each field is its own
// checked read, so the host's read service may be asked four times for one rectangle.
TextureTasks::MergeLayerInput ReadLayer(const NativeArray& textures, const NativeArray& textureSizes,
                                        const NativeArray& blendModes, int32_t index) {
    TextureTasks::MergeLayerInput layer;
    layer.block = ReadElement<const Color32*>(textures, index);
    layer.mode = ReadElement<BlendModes>(blendModes, index);
    layer.rect.x = ReadElement<RectInt>(textureSizes, index).x;
    layer.rect.y = ReadElement<RectInt>(textureSizes, index).y;
    layer.rect.width = ReadElement<RectInt>(textureSizes, index).width;
    layer.rect.height = ReadElement<RectInt>(textureSizes, index).height;
    return layer;
}

}  // namespace

// Layers blend first to last onto a clear image covering all rectangles. output is written
// only once everything has succeeded; on an error the new image is abandoned, not freed.
// The image is cleared where it is merged, run by run, not in a pass of its own beforehand.
void TextureTasks::MergeTextures(const NativeArray& textures, const NativeArray& textureSizes, const NativeArray& blendModes,
                                 MergeOutput& output) {
    RectInt combined;
    GetCombinedRect(textureSizes, combined);
    const int32_t pixelCount = WrapMul(combined.width, combined.height);
    const NativeArray merged = CreateNativeArray(pixelCount, sizeof(Color32), NativeArrayOptions::UninitializedMemory);
    Color32 outColor{};
    const int32_t layerCount = Length(textures);
    // The processor's vector kernels, chosen for this call; null on the exact path. A merge of
    // this much work asks the processor at once and never again (a question is two cpuid
    // leaves, a hypervisor exit each); a smaller one starts on SSE2 and may ask once, later.
    const int64_t work = int64_t(pixelCount) * layerCount;  // both below 2^31: no overflow
    const bool askedAtOnce = work >= Kernels::kMergeWorkAskedAtOnce;
    const Kernels::TargetKernels first = Kernels::KernelsFor(Kernels::SelectTarget(work, Kernels::kMergeWorkAskedAtOnce));
    if (!TextureTasks::MergeLayersTogether(first, askedAtOnce, textures, textureSizes, blendModes, merged, combined)) {
        FillBytes(merged.buffer, 0, size_t(pixelCount) * sizeof(Color32));
        Kernels::BlendRunFunction vectorRun =
            askedAtOnce ? first.blendRun
                        : Kernels::KernelsFor(Kernels::SelectTarget(work, Kernels::kMergeWorkWorthAsking)).blendRun;
        for (int32_t i = 0; i < layerCount; ++i)
            MergeLayer(merged, combined, ReadLayer(textures, textureSizes, blendModes, i), outColor, vectorRun);
    }
    output = MergeOutput{combined, merged};
}

}  // namespace korro
