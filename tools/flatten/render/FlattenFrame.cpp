#include "flatten/render/FlattenFrame.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "asefile/CelPixels.h"
#include "flatten/render/DrawOrder.h"
#include "asefile/OutOfMemory.h"
#include "host/Embedding.h"

namespace flatten {

namespace {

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

// What a library call makes, for the message when the host has no memory for it.
struct Product {
    const char* what;
    int64_t width, height;
};

template <class Call>
void CallLibrary(const char* entry, const Product* making, Call&& call) {
    try {
        call();
    } catch (const host::AbortException& e) {
        // The library refuses a null from the host's allocator this way.
        if (making && e.typeName == std::string("System.ArgumentNullException") && e.message == std::string("destination"))
            asefile::ThrowOutOfMemory(std::string("the ") + std::to_string(making->width) + "x" + std::to_string(making->height) +
                                          " " + making->what + " in " + entry,
                                      uint64_t(making->width) * uint64_t(making->height) * 4);
        throw RenderError(std::string(entry) + " refused: " + e.typeName + ": " + e.message);
    } catch (const host::HostSafetyException& e) {
        throw RenderError(std::string(entry) + " was refused access by the host: " + e.what());
    }
}

// One layer of a merge, rows as stored: the first holds the layer's highest y. A cel is a
// host array; a group is the library's own merged image, handed back only once its
// parent's merge has used it.
struct MergeLayer {
    Pixels block;
    std::unique_ptr<HandedBack> image;
    RectInt rect{};
    int32_t mode = 0;
    korro::NativeArray* Record() { return image ? &image->record : block.get(); }
    uint64_t Address() {
        return image ? reinterpret_cast<uint64_t>(image->record.buffer) : reinterpret_cast<uint64_t>(block.data());
    }
};

Pixels NewPixels(int64_t width, int64_t height, const char* what) {
    return asefile::Making(std::string("the ") + std::to_string(width) + "x" + std::to_string(height) + " " + what,
                           uint64_t(width) * uint64_t(height) * 4, [&] { return Pixels(int32_t(width * height)); });
}

void ScaleAlpha(const host::Library& library, MergeLayer& layer, float factor) {
    if (factor == 1.0f || layer.rect.width == 0 || layer.rect.height == 0) return;
    CallLibrary("AddOpacity", nullptr, [&] { library.TextureTasks.AddOpacity(layer.Record(), factor); });
}

// Converts `rows` stored top-first into a y-up rectangle: the top row holds the highest y.
RectInt PlaceOnCanvas(int64_t x, int64_t top, int64_t width, int64_t height, int64_t canvasHeight) {
    return RectInt{int32_t(x), int32_t(canvasHeight - top - height), int32_t(width), int32_t(height)};
}

std::unique_ptr<HandedBack> Compose(const host::Library& library, const asefile::Document& document, DecodedCels& cels,
                                    const std::vector<DrawItem>& items);

// The part of a cel that lies on the canvas, rows top first, made by `copyRow(row, column,
// count, target)` from the cel's own rows. Only canvas pixels are kept in the end, and a cel
// placed far outside would otherwise widen the merged image (and its allocation) to reach
// it. False when nothing of the cel is on the canvas.
template <class CopyRow>
bool ClipToCanvas(int64_t x, int64_t top, int64_t width, int64_t height, const asefile::Header& header, MergeLayer& out,
                  CopyRow&& copyRow) {
    const int64_t left = std::max<int64_t>(x, 0), right = std::min<int64_t>(x + width, header.width);
    const int64_t upper = std::max<int64_t>(top, 0), lower = std::min<int64_t>(top + height, header.height);
    if (left >= right || upper >= lower) return false;
    const int64_t clippedWidth = right - left, clippedHeight = lower - upper;
    out.block = NewPixels(clippedWidth, clippedHeight, "cel");
    for (int64_t row = 0; row < clippedHeight; ++row)
        copyRow(upper - top + row, left - x, clippedWidth, out.block.data() + row * clippedWidth);
    out.rect = PlaceOnCanvas(left, upper, clippedWidth, clippedHeight, header.height);
    return true;
}

// False when the cel has no pixel on the canvas (it then adds nothing to the frame).
bool CelLayer(const host::Library& library, const asefile::Document& document, DecodedCels& cels, const DrawItem& item,
              MergeLayer& out) {
    const asefile::Layer& layer = document.layers[size_t(item.layer)];
    const std::shared_ptr<const asefile::CelContent> content = cels.Get(*item.cel);
    out.mode = item.blendMode;
    bool onCanvas;
    if (content->isTilemap) {
        const asefile::Tileset& tileset = *asefile::FindTileset(document, layer.tilesetIndex);
        const asefile::RgbaImage image = asefile::ExpandTilemap(document, layer, content->tilemap, *cels.TilesetImage(tileset));
        onCanvas = ClipToCanvas(item.cel->x, item.cel->y, image.width, image.height, document.header, out,
                                [&](int64_t row, int64_t column, int64_t count, Color32* target) {
                                    std::memcpy(target, &image.pixels[size_t(row * image.width + column)], size_t(count) * 4);
                                });
    } else {
        // Straight from the sprite's depth into the clipped block: no full-size copy.
        const asefile::Image& image = content->image;
        const size_t bpp = size_t(document.BytesPerPixel());
        onCanvas = ClipToCanvas(item.cel->x, item.cel->y, image.width, image.height, document.header, out,
                                [&](int64_t row, int64_t column, int64_t count, Color32* target) {
                                    asefile::PixelsToRgba(document, layer.IsBackground(),
                                                          image.pixels.data() + size_t(row * image.width + column) * bpp,
                                                          size_t(count), reinterpret_cast<asefile::Rgba*>(target));
                                });
    }
    if (!onCanvas) return false;
    ScaleAlpha(library, out, flatten::OpacityFactor(item.layerOpacity, item.celOpacity));
    return true;
}

MergeLayer GroupLayer(const host::Library& library, const asefile::Document& document, DecodedCels& cels, const DrawItem& item) {
    MergeLayer out;
    out.mode = item.blendMode;
    out.image = Compose(library, document, cels, item.children);
    out.rect = RectInt{0, 0, document.header.width, document.header.height};
    ScaleAlpha(library, out, flatten::OpacityFactor(item.layerOpacity, 255));
    return out;
}

// The canvas of one list of items, rows top to bottom, as the library's array.
std::unique_ptr<HandedBack> Compose(const host::Library& library, const asefile::Document& document, DecodedCels& cels,
                                    const std::vector<DrawItem>& items) {
    const int32_t W = document.header.width, H = document.header.height;
    std::vector<MergeLayer> layers;
    layers.reserve(items.size());
    for (const DrawItem& item : items) {
        if (item.IsGroup()) {
            layers.push_back(GroupLayer(library, document, cels, item));
        } else {
            MergeLayer cel;
            if (CelLayer(library, document, cels, item, cel)) layers.push_back(std::move(cel));
        }
    }

    const int32_t count = int32_t(layers.size());
    host::HostArray<uint64_t> textures(count);
    host::HostArray<RectInt> sizes(count + 1);
    host::HostArray<int32_t> modes(count);
    for (int32_t i = 0; i < count; ++i) {
        textures[i] = layers[size_t(i)].Address();
        sizes[i] = layers[size_t(i)].rect;
        modes[i] = layers[size_t(i)].mode;
    }
    // The canvas itself, so the merged image covers it even where no cel reaches.
    const RectInt canvas{0, 0, W, H};
    sizes[count] = canvas;

    korro::MergeOutput output{};
    const Product merged{"merged image", W, H}, flipped{"flipped image", W, H};
    CallLibrary("MergeTextures", &merged,
                [&] { library.TextureTasks.MergeTextures(textures.get(), sizes.get(), modes.get(), &output); });
    auto result = std::make_unique<HandedBack>(output.texture);
    layers.clear();  // the blocks are merged: let them go before the flip's copy is made
    // Every cel was clipped to the canvas and groups are canvas-sized, so the merged image is
    // exactly the canvas; it only needs turning right way up.
    const RectInt c = output.rect;
    if (c.x != 0 || c.y != 0 || c.width != W || c.height != H)
        throw RenderError("MergeTextures returned a " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                          " image for a " + std::to_string(W) + "x" + std::to_string(H) + " canvas");
    korro::int2 size{W, H};
    CallLibrary("FlipTextureY", &flipped, [&] { library.TextureTasks.FlipTextureY(&result->record, &size); });
    // FlipTextureY disposed the array it was given and put its new one in the record.
    return result;
}

}  // namespace

asefile::RgbaImage FlattenFrame(const host::Library& library, const asefile::Document& document, size_t frame,
                                const std::vector<bool>& drawnLayers, DecodedCels& cels) {
    std::vector<DrawItem> items = flatten::DrawOrder(document, frame, drawnLayers);
    // Cels first: a broken stream is found before the canvas-sized images are made.
    const std::unique_ptr<HandedBack> canvas = Compose(library, document, cels, items);
    asefile::RgbaImage image;
    image.width = document.header.width;
    image.height = document.header.height;
    image.pixels = asefile::Making("the " + std::to_string(image.width) + "x" + std::to_string(image.height) + " frame image",
                                   uint64_t(image.width) * image.height * 4,
                                   [&] { return std::vector<asefile::Rgba>(size_t(image.width) * image.height); });
    std::memcpy(static_cast<void*>(image.pixels.data()), canvas->record.buffer, image.pixels.size() * 4);
    return image;
}

asefile::RgbaImage FlattenFrame(const host::Library& library, const asefile::Document& document, size_t frame,
                                const std::vector<bool>& drawnLayers) {
    DecodedCels cels(document, {frame}, drawnLayers);
    return FlattenFrame(library, document, frame, drawnLayers, cels);
}

}  // namespace flatten
