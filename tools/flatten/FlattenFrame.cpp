#include "flatten/FlattenFrame.h"

#include <algorithm>
#include <cstring>

#include "asefile/CelPixels.h"
#include "asefile/FramePlan.h"
#include "host/Host.h"

namespace flatten {

namespace {

using asefile::DrawItem;
using korro::Color32;
using korro::RectInt;
using Pixels = host::HostArray<Color32>;

// Hands an array the library created back to the host as the editor disposes it: the
// safety handle released, then the block freed under the label it was created with.
struct HandedBack {
    korro::NativeArray record{};
    HandedBack() = default;
    explicit HandedBack(const korro::NativeArray& r) : record(r) {}
    HandedBack(const HandedBack&) = delete;
    HandedBack& operator=(const HandedBack&) = delete;
    ~HandedBack() { Dispose(); }
    void Dispose() {
        if (!record.buffer) return;
        host::ReleaseInjected(&record.safety);
        host::FreeTracked(record.buffer, record.allocator);
        record = korro::NativeArray{};
    }
};

template <class Call>
void CallLibrary(const char* entry, Call&& call) {
    try {
        call();
    } catch (const host::AbortException& e) {
        throw RenderError(std::string(entry) + " refused: " + e.typeName + ": " + e.message);
    } catch (const host::HostSafetyException& e) {
        throw RenderError(std::string(entry) + " was refused access by the host: " + e.what());
    }
}

struct MergeLayer {
    Pixels block;  // rows as stored: the first holds the layer's highest y
    RectInt rect{};
    int32_t mode = 0;
};

void ScaleAlpha(const host::Library& library, Pixels& block, float factor) {
    if (factor == 1.0f || block.length() == 0) return;
    CallLibrary("AddOpacity", [&] { library.TextureTasks.AddOpacity(block.get(), factor); });
}

// Converts `rows` stored top-first into a y-up rectangle: the top row holds the highest y.
RectInt PlaceOnCanvas(int64_t x, int64_t top, int64_t width, int64_t height, int64_t canvasHeight) {
    return RectInt{int32_t(x), int32_t(canvasHeight - top - height), int32_t(width), int32_t(height)};
}

std::vector<Color32> Compose(const host::Library& library, const asefile::Document& document,
                             const std::vector<DrawItem>& items);

// The part of a cel that lies on the canvas, rows top first. Only canvas pixels are kept
// in the end, and a cel placed far outside would otherwise widen the merged image (and its
// allocation) to reach it. False when nothing of the cel is on the canvas.
bool ClipToCanvas(const Color32* pixels, int64_t x, int64_t top, int64_t width, int64_t height,
                  const asefile::Header& header, MergeLayer& out) {
    const int64_t left = std::max<int64_t>(x, 0), right = std::min<int64_t>(x + width, header.width);
    const int64_t upper = std::max<int64_t>(top, 0), lower = std::min<int64_t>(top + height, header.height);
    if (left >= right || upper >= lower) return false;
    const int64_t clippedWidth = right - left, clippedHeight = lower - upper;
    out.block = Pixels(int32_t(clippedWidth * clippedHeight));
    for (int64_t row = 0; row < clippedHeight; ++row)
        std::memcpy(out.block.data() + row * clippedWidth, pixels + (upper - top + row) * width + (left - x),
                    size_t(clippedWidth) * 4);
    out.rect = PlaceOnCanvas(left, upper, clippedWidth, clippedHeight, header.height);
    return true;
}

// False when the cel has no pixel on the canvas (it then adds nothing to the frame).
bool CelLayer(const host::Library& library, const asefile::Document& document, const DrawItem& item,
              MergeLayer& out) {
    const asefile::Layer& layer = document.layers[size_t(item.layer)];
    const asefile::CelContent& content = *item.cel->content;
    out.mode = item.blendMode;
    std::vector<Color32> rgba;
    int64_t width = 0, height = 0;
    if (content.isTilemap) {
        asefile::RgbaImage image = asefile::CelToRgba(document, layer, content);
        width = image.width;
        height = image.height;
        rgba.resize(image.pixels.size());
        if (!image.pixels.empty()) std::memcpy(rgba.data(), image.pixels.data(), image.pixels.size() * 4);
    } else {
        const asefile::Image& image = content.image;
        width = image.width;
        height = image.height;
        rgba.resize(size_t(width) * size_t(height));
        asefile::PixelsToRgba(document, layer.IsBackground(), image.pixels.data(), rgba.size(),
                              reinterpret_cast<asefile::Rgba*>(rgba.data()));
    }
    if (!ClipToCanvas(rgba.data(), item.cel->x, item.cel->y, width, height, document.header, out)) return false;
    ScaleAlpha(library, out.block, asefile::OpacityFactor(item.layerOpacity, item.celOpacity));
    return true;
}

MergeLayer GroupLayer(const host::Library& library, const asefile::Document& document, const DrawItem& item) {
    std::vector<Color32> pixels = Compose(library, document, item.children);
    MergeLayer out;
    out.mode = item.blendMode;
    out.block = Pixels(pixels);
    out.rect = RectInt{0, 0, document.header.width, document.header.height};
    ScaleAlpha(library, out.block, asefile::OpacityFactor(item.layerOpacity, 255));
    return out;
}

// The canvas of one list of items, rows top to bottom.
std::vector<Color32> Compose(const host::Library& library, const asefile::Document& document,
                             const std::vector<DrawItem>& items) {
    const int32_t W = document.header.width, H = document.header.height;
    std::vector<MergeLayer> layers;
    layers.reserve(items.size());
    for (const DrawItem& item : items) {
        if (item.IsGroup()) {
            layers.push_back(GroupLayer(library, document, item));
        } else {
            MergeLayer cel;
            if (CelLayer(library, document, item, cel)) layers.push_back(std::move(cel));
        }
    }

    const int32_t count = int32_t(layers.size());
    host::HostArray<uint64_t> textures(count);
    host::HostArray<RectInt> sizes(count + 1);
    host::HostArray<int32_t> modes(count);
    for (int32_t i = 0; i < count; ++i) {
        textures[i] = reinterpret_cast<uint64_t>(layers[size_t(i)].block.data());
        sizes[i] = layers[size_t(i)].rect;
        modes[i] = layers[size_t(i)].mode;
    }
    // The canvas itself, so the merged image covers it even where no cel reaches.
    const RectInt canvas{0, 0, W, H};
    sizes[count] = canvas;

    korro::MergeOutput output{};
    CallLibrary("MergeTextures",
                [&] { library.TextureTasks.MergeTextures(textures.get(), sizes.get(), modes.get(), &output); });
    HandedBack merged(output.texture);
    // Every cel was clipped to the canvas and groups are canvas-sized, so the merged image is
    // exactly the canvas; it only needs turning right way up.
    const RectInt c = output.rect;
    if (c.x != 0 || c.y != 0 || c.width != W || c.height != H)
        throw RenderError("MergeTextures returned a " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                          " image for a " + std::to_string(W) + "x" + std::to_string(H) + " canvas");
    korro::int2 size{W, H};
    CallLibrary("FlipTextureY", [&] { library.TextureTasks.FlipTextureY(&merged.record, &size); });
    // FlipTextureY disposed the array it was given and put its new one in the record.
    std::vector<Color32> result(size_t(W) * H);
    std::memcpy(result.data(), merged.record.buffer, result.size() * 4);
    return result;
}

}  // namespace

FrameImage FlattenFrame(const host::Library& library, const asefile::Document& document, size_t frame,
                        const std::vector<bool>& drawnLayers) {
    std::vector<DrawItem> items = asefile::PlanFrame(document, frame, drawnLayers);
    std::vector<Color32> pixels = Compose(library, document, items);
    FrameImage image;
    image.width = document.header.width;
    image.height = document.header.height;
    image.pixels.resize(pixels.size());
    std::memcpy(static_cast<void*>(image.pixels.data()), pixels.data(), pixels.size() * 4);
    return image;
}

}  // namespace flatten
