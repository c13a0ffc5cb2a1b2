/*
 * Merges a small stack of layers into one image in a single pass, run by run, instead of layer by
 * layer over the whole image. It first checks the arrays and places every layer, and returns false
 * before writing a pixel if anything does not fit, so the caller can still merge another way. Then
 * it cuts each image row into short runs, collects the layer parts that cross a run, and blends
 * them in layer order through the target's kernel or the checked scalar path.
 */
#include "Editor/Tasks/Kernels/Kernels.MergeLayersTogether.h"

#include "Editor/Tasks/BlendModes.h"
#include "Editor/Tasks/Kernels/Kernels.CheckedBatch.h"
#include "Editor/Tasks/PixelBlends.h"

namespace korro::Kernels {

namespace {


struct PlacedLayer {
    const Color32* block;
    int32_t mode;
    int32_t left, top;  // position in the image: exact, 0 <= left, left + width <= cw
    int32_t width, height;
};

// Mode numbers outside the table blend as Normal, matching what the kernels promise for them.
PixelBlends::BlendFunction ScalarBlend(int32_t mode) {
    switch (BlendModes(mode)) {
        case BlendModes::Multiply: return &PixelBlends::Multiply;
        case BlendModes::Screen: return &PixelBlends::Screen;
        case BlendModes::Overlay: return &PixelBlends::Overlay;
        case BlendModes::Darken: return &PixelBlends::Darken;
        case BlendModes::Lighten: return &PixelBlends::Lighten;
        case BlendModes::ColorDodge: return &PixelBlends::ColorDodge;
        case BlendModes::ColorBurn: return &PixelBlends::ColorBurn;
        case BlendModes::HardLight: return &PixelBlends::HardLight;
        case BlendModes::SoftLight: return &PixelBlends::SoftLight;
        case BlendModes::Difference: return &PixelBlends::Difference;
        case BlendModes::Exclusion: return &PixelBlends::Exclusion;
        case BlendModes::Hue: return &PixelBlends::Hue;
        case BlendModes::Saturation: return &PixelBlends::Saturation;
        case BlendModes::ColorBlend: return &PixelBlends::ColorBlend;
        case BlendModes::Luminosity: return &PixelBlends::Luminosity;
        case BlendModes::Addition: return &PixelBlends::Addition;
        case BlendModes::Subtract: return &PixelBlends::Subtract;
        case BlendModes::Divide: return &PixelBlends::Divide;
        case BlendModes::Normal:
        default: return &PixelBlends::Normal;
    }
}

// The per-element path for one run, with every check and the scalar blend.
void ExactRun(int32_t mode, const Color32* source, const NativeArray& merged, int32_t firstIndex, int32_t count) {
    const PixelBlends::BlendFunction blend = ScalarBlend(mode);
    Color32 outColor{};
    for (int32_t k = 0; k < count; ++k) {
        const Color32 inColor = source[k];
        // The backdrop is what the layer before left in merged, so the segments of a run must come
        // through here in layer order.
        const Color32 prevOutColor = ReadElement<Color32>(merged, firstIndex + k);
        blend(prevOutColor, inColor, outColor);
        WriteElement<Color32>(merged, firstIndex + k, outColor);
    }
}

}  // namespace

bool MergeLayersTogether(const TargetKernels& kernels, const NativeArray& textures, const NativeArray& textureSizes,
                         const NativeArray& blendModes, const NativeArray& merged, const RectInt& combined) {
    const int32_t layerCount = Length(textures);
    // The kernel pointer is null for the Scalar target. The upper limit on layers protects the
    // fixed arrays below.
    if (!kernels.blendLayersOverRun || layerCount <= 0 || layerCount > kMaxTogether) return false;
    if (!BatchReadable(textures, 0, layerCount) || !BatchReadable(blendModes, 0, layerCount) ||
        !BatchReadable(textureSizes, 0, layerCount))
        return false;
    const int32_t cw = combined.width, ch = combined.height;
    // The product is taken in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and could match
    // an empty array.
    if (cw <= 0 || ch <= 0 || int64_t(cw) * ch != int64_t(Length(merged))) return false;
    if (!BatchReadableAndWritable(merged, 0, int64_t(cw) * ch)) return false;

    PlacedLayer layers[kMaxTogether];
    int32_t placedCount = 0;
    for (int32_t i = 0; i < layerCount; ++i) {
        const RectInt rect = *ElementAddress<RectInt>(textureSizes, i);
        // Skipped before the bounds test, so an empty rectangle lying outside the image does not
        // turn the whole merge down.
        if (rect.width <= 0 || rect.height <= 0) continue;  // adds nothing, as in the merge
        // Widened first, since the difference of two 32-bit positions can overflow. With
        // combined.x -10 and rect.x -4, left is 6; a width of 20 then ends at 26, which an image
        // 24 wide refuses. Once the test passes, the narrowing to int32_t below is exact.
        const int64_t left = int64_t(rect.x) - combined.x;
        const int64_t top = int64_t(rect.y) - combined.y;
        if (left < 0 || top < 0 || left + rect.width > cw || top + rect.height > ch) return false;
        layers[placedCount++] = PlacedLayer{*ElementAddress<const Color32*>(textures, i),
                                            int32_t(*ElementAddress<BlendModes>(blendModes, i)),
                                            int32_t(left), int32_t(top), rect.width, rect.height};
    }

    Color32* image = ElementAddress<Color32>(merged, 0);
    LayerSegment segments[kMaxTogether];
    bool exact = false;
    for (int32_t row = 0; row < ch; ++row) {
        // Looked at again for each row, so access withdrawn during the merge is noticed at the
        // next row. From then on every row takes the checked path, even if access comes back.
        if (!exact && !(ReadTestPasses(merged.safety) && WriteTestPasses(merged.safety))) exact = true;
        // Cannot overflow: cw times ch equals the array's 32-bit length.
        const int32_t rowStart = row * cw;
        for (int32_t runStart = 0; runStart < cw; runStart += kLayersRunPixels) {
            // The last run takes what is left: a width of 1200 gives runs of 512, 512 and 176
            // pixels.
            const int32_t runEnd = cw - runStart > kLayersRunPixels ? runStart + kLayersRunPixels : cw;
            int32_t segmentCount = 0;
            for (int32_t i = 0; i < placedCount; ++i) {
                const PlacedLayer& layer = layers[i];
                // Counted from the layer's lowest y, while its block starts at the highest: in a
                // layer 4 high, layerRow 0 reads block row 3.
                const int32_t layerRow = row - layer.top;
                if (layerRow < 0 || layerRow >= layer.height) continue;
                // Clips the layer to the run. A layer at left 500, 100 wide, gives the first run
                // 12 pixels at offset 500 and the second 88 pixels at offset 0, read from the
                // layer's column 12.
                const int32_t from = layer.left > runStart ? layer.left : runStart;
                const int32_t to = layer.left + layer.width < runEnd ? layer.left + layer.width : runEnd;
                if (to <= from) continue;
                // Block rows run from the highest y down.
                const Color32* source =
                    layer.block + ptrdiff_t(layer.height - 1 - layerRow) * layer.width + (from - layer.left);
                segments[segmentCount++] = LayerSegment{source, layer.mode, from - runStart, to - from};
                // The same run one image row up is the block row below, in another page, where
                // the processor's own prefetcher would start over.
                if (layerRow + 1 < layer.height) PrefetchForRead(source - layer.width, to - from);
            }
            // Pixels that no layer covers keep what merged already held.
            if (segmentCount == 0) continue;
            if (!exact) {
                kernels.blendLayersOverRun(segments, segmentCount, image + rowStart + runStart, runEnd - runStart);
                continue;
            }
            for (int32_t i = 0; i < segmentCount; ++i)
                ExactRun(segments[i].mode, segments[i].source, merged, rowStart + runStart + segments[i].offset,
                         segments[i].count);
        }
    }
    return true;
}

}  // namespace korro::Kernels
