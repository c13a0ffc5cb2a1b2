#include "flatten/FlattenFrame.h"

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

MergeLayer CelLayer(const host::Library& library, const asefile::Document& document, const DrawItem& item) {
    const asefile::Layer& layer = document.layers[size_t(item.layer)];
    const asefile::CelContent& content = *item.cel->content;
    MergeLayer out;
    out.mode = item.blendMode;
    if (content.isTilemap) {
        asefile::RgbaImage image = asefile::CelToRgba(document, layer, content);
        out.block = Pixels(int32_t(image.pixels.size()));
        if (!image.pixels.empty()) std::memcpy(out.block.data(), image.pixels.data(), image.pixels.size() * 4);
        out.rect = PlaceOnCanvas(item.cel->x, item.cel->y, image.width, image.height, document.header.height);
    } else {
        const asefile::Image& image = content.image;
        size_t count = size_t(image.width) * image.height;
        out.block = Pixels(int32_t(count));
        asefile::PixelsToRgba(document, layer.IsBackground(), image.pixels.data(), count,
                              reinterpret_cast<asefile::Rgba*>(out.block.data()));
        out.rect = PlaceOnCanvas(item.cel->x, item.cel->y, image.width, image.height, document.header.height);
    }
    ScaleAlpha(library, out.block, asefile::OpacityFactor(item.layerOpacity, item.celOpacity));
    return out;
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
    for (const DrawItem& item : items)
        layers.push_back(item.IsGroup() ? GroupLayer(library, document, item) : CelLayer(library, document, item));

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
    const RectInt c = output.rect;

    // The canvas part of the merged image, still y-up.
    Pixels cropped;
    korro::NativeArray* toFlip = &merged.record;
    if (c.x != 0 || c.y != 0 || c.width != W || c.height != H) {
        cropped = Pixels(W * H);
        const Color32* source = static_cast<const Color32*>(merged.record.buffer);
        for (int32_t row = 0; row < H; ++row)
            std::memcpy(cropped.data() + size_t(row) * W,
                        source + (size_t(row - c.y) * size_t(c.width) + size_t(-c.x)), size_t(W) * 4);
        merged.Dispose();
        toFlip = cropped.get();
    }
    korro::int2 size{W, H};
    CallLibrary("FlipTextureY", [&] { library.TextureTasks.FlipTextureY(toFlip, &size); });
    // FlipTextureY disposed the array it was given and put its new one in the record.
    HandedBack flipped(*toFlip);
    *toFlip = korro::NativeArray{};
    if (toFlip == cropped.get()) cropped = Pixels();
    std::vector<Color32> result(size_t(W) * H);
    std::memcpy(result.data(), flipped.record.buffer, result.size() * 4);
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
