/*
 * Builds one frame of a sprite as RGBA pixels from the cels of its drawn layers. ComposeFrame has
 * DrawOrder turn the cels into a bottom-to-top list of items, then picks a pixel type by colour
 * depth and hands Compose a factory for the row function that blends or copies pixels. Compose
 * loads the contents, fills a canvas and sends each item through DrawImage or DrawTilemap, which
 * clip to the canvas and call that row function. Grey and indexed canvases are turned into RGBA
 * only after the last item, so their blending and index tests work on the stored values.
 */
#include "editorpixels/EditorFrame.h"

#include <algorithm>
#include <string>
#include <utility>

#include "asefile/OutOfMemory.h"
#include "editorpixels/BlendRow.h"

namespace editorpixels {

namespace {

using asefile::Cel;
using asefile::Document;
using asefile::Layer;

// One cel to draw, with its mode and opacity already settled. The pointers lead into the Document,
// which has to outlive the list.
struct Item {
    const Cel* cel = nullptr;
    const Layer* layer = nullptr;
    int mode = 0;
    int opacity = 255;
};

// Layer order (the tree walked bottom up, which is the layers' order in the file), then by
// layer index + z-index when any cel has one, ties by the smaller z-index; Background
// layers are drawn in a pass of their own before the others.
std::vector<Item> DrawOrder(const Document& document, size_t frame, const std::vector<bool>& drawn) {
    // Pointers are sorted rather than cels, so the document keeps its own order.
    std::vector<const Cel*> cels;
    for (const Cel& cel : document.frames[frame].cels)
        if (drawn[cel.layer] && !document.layers[cel.layer].IsGroup()) cels.push_back(&cel);
    // Stable, so cels that compare equal stay in the order the frame lists them; the z-index sort
    // below relies on the same property.
    std::stable_sort(cels.begin(), cels.end(), [](const Cel* a, const Cel* b) { return a->layer < b->layer; });
    if (std::any_of(cels.begin(), cels.end(), [](const Cel* c) { return c->zIndex != 0; }))
        std::stable_sort(cels.begin(), cels.end(), [](const Cel* a, const Cel* b) {
            // A cel on layer 0 with z-index 2 and one on layer 2 with z-index 0 both get key 2;
            // the smaller z-index goes first, so the layer 0 cel is drawn on top.
            const int ka = a->layer + a->zIndex, kb = b->layer + b->zIndex;
            return ka != kb ? ka < kb : a->zIndex < b->zIndex;
        });
    std::vector<Item> items;
    // Both passes walk the same sorted list, so order holds within each, and no z-index can put a
    // cel beneath a Background one.
    for (bool backgroundPass : {true, false})
        for (const Cel* cel : cels) {
            const Layer& layer = document.layers[cel->layer];
            if (layer.IsBackground() != backgroundPass) continue;
            const int layerOpacity = layer.IsBackground() ? 255 : asefile::EffectiveLayerOpacity(document, layer);
            // A Background cel is forced to mode 0 and layer opacity 255, whatever its layer
            // stores, but the cel's own opacity still counts.
            items.push_back({cel, &layer, layer.IsBackground() ? 0 : layer.blendMode, CelOpacity(cel->opacity, layerOpacity)});
        }
    return items;
}

// Draws `width` x `height` pixels, `stride` apart from row to row, from `pixels` with the
// top-left corner at (x0, y0) of the canvas, clipped to it, through
// `rows(target, targetStride, source, sourceStride, count, rowCount)`.
template <class Pixel, class Rows>
void DrawImage(Pixel* canvas, int64_t canvasWidth, int64_t canvasHeight, int64_t x0, int64_t y0, int64_t width, int64_t height,
               const Pixel* pixels, int64_t stride, Rows&& rows) {
    // The clipped range is in canvas coordinates. An image 10 wide at x0 = -3 on a canvas 8 wide
    // covers columns 0 to 6, and reading starts at its column 3.
    const int64_t left = std::max<int64_t>(x0, 0), right = std::min<int64_t>(x0 + width, canvasWidth);
    const int64_t top = std::max<int64_t>(y0, 0), bottom = std::min<int64_t>(y0 + height, canvasHeight);
    // An image wholly outside the canvas, or one without area, stops here, before the differences
    // below could turn negative and wrap in size_t.
    if (left >= right || top >= bottom) return;
    rows(canvas + top * canvasWidth + left, size_t(canvasWidth), pixels + (top - y0) * stride + (left - x0), size_t(stride),
         size_t(right - left), size_t(bottom - top));
}

// The bits of the mask must all be set, not just one of them; a mask of 0 therefore matches any
// value.
bool FlagSet(uint32_t value, uint32_t mask) { return (value & mask) == mask; }

// Each tile is its own image at its place in the grid. Flipped tiles are read pixel by
// pixel; a diagonal flip of a tile that is not square reads a square of the shorter side and
// clears the canvas pixels outside it.
template <class Pixel, class Row>
void DrawTilemap(Pixel* canvas, int64_t canvasWidth, int64_t canvasHeight, const Cel& cel, const asefile::Tilemap& map,
                 const asefile::Tileset& tileset, const asefile::Image& tiles, Row&& row) {
    const int64_t tw = tileset.tileWidth, th = tileset.tileHeight;
    const Pixel* base = reinterpret_cast<const Pixel*>(tiles.pixels.data());
    const bool zeroIsEmpty = tileset.flags & asefile::kTilesetZeroIsEmpty;
    for (uint32_t v = 0; v < map.rows; ++v)
        for (uint32_t u = 0; u < map.columns; ++u) {
            const uint32_t value = map.tiles[size_t(v) * map.columns + u];
            const uint32_t id = value & map.idMask;
            // The whole value is compared, flip bits included: with zeroIsEmpty, id 0 plus a flip
            // bit is not empty and draws tile 0.
            if (zeroIsEmpty ? value == 0 : value == 0xFFFFFFFFu) continue;
            // Keeps the tile pointer below within the tileset's tiles; such an entry leaves the
            // canvas as it was.
            if (id >= tileset.tileCount) continue;
            // Tiles lie one after another in the image, tw * th pixels each, so a tile's rows are
            // tw apart.
            const Pixel* tile = base + size_t(id) * size_t(tw * th);
            const bool flipX = FlagSet(value, map.xFlipMask), flipY = FlagSet(value, map.yFlipMask);
            const bool diagonal = FlagSet(value, map.diagonalFlipMask);
            const int64_t x0 = cel.x + int64_t(u) * tw, y0 = cel.y + int64_t(v) * th;
            if (!flipX && !flipY && !diagonal) {
                DrawImage(canvas, canvasWidth, canvasHeight, x0, y0, tw, th, tile, tw, row);
                continue;
            }
            const int64_t side = std::min(tw, th);
            for (int64_t y = 0; y < th; ++y) {
                const int64_t cy = y0 + y;
                if (cy < 0 || cy >= canvasHeight) continue;
                for (int64_t x = 0; x < tw; ++x) {
                    const int64_t cx = x0 + x;
                    if (cx < 0 || cx >= canvasWidth) continue;
                    // Mirroring comes before the diagonal swap, and the order matters. In a 16x16
                    // tile with flipX and diagonal, target (2, 5) becomes (13, 5) and then reads
                    // source (5, 13).
                    int64_t sx = flipX ? tw - 1 - x : x, sy = flipY ? th - 1 - y : y;
                    Pixel* target = canvas + cy * canvasWidth + cx;
                    if (diagonal) {
                        std::swap(sx, sy);
                        // After the swap sy can exceed the tile's height: in a 16x8 tile, target
                        // (10, 3) asks for row 10 of 8. The bound keeps the read inside the tile.
                        if (sx >= side || sy >= side) {
                            *target = Pixel{};
                            continue;
                        }
                    }
                    // A single pixel goes through the same row function as whole images, so
                    // blending is identical; with one row the strides are not needed and are 0.
                    row(target, 0, tile + sy * tw + sx, 0, 1, 1);
                }
            }
        }
}

// Pixel has to match the sprite's stored format, since image bytes are reinterpreted as Pixel
// without conversion. Items are drawn in list order, each over the result of those before it.
template <class Pixel, class MakeRow>
std::vector<Pixel> Compose(const Document& document, const std::vector<Item>& items, const CelSource& cels, Pixel clear,
                           MakeRow&& makeRow) {
    const int64_t W = document.header.width, H = document.header.height;
    // Cels first: a broken stream is found before the canvas is made.
    std::vector<std::shared_ptr<const asefile::CelContent>> contents;
    // contents runs parallel to items, and its shared pointers keep the pixels alive until drawing
    // ends.
    for (const Item& item : items) contents.push_back(cels.content(*item.cel));
    std::vector<Pixel> canvas = asefile::Making("the " + std::to_string(W) + "x" + std::to_string(H) + " canvas",
                                                uint64_t(W * H) * sizeof(Pixel),
                                                [&] { return std::vector<Pixel>(size_t(W * H), clear); });
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        const asefile::CelContent* content = contents[i].get();
        // Made once per item, so its mode and opacity are bound before any pixel is touched.
        auto row = makeRow(item);
        if (content->isTilemap) {
            const asefile::Tileset& tileset = *asefile::FindTileset(document, item.layer->tilesetIndex);
            // Held for the whole call because DrawTilemap works through a raw pointer into these
            // pixels.
            const std::shared_ptr<const asefile::Image> tiles = cels.tilesetImage(tileset);
            DrawTilemap(canvas.data(), W, H, *item.cel, content->tilemap, tileset, *tiles, row);
        } else {
            const asefile::Image& image = content->image;
            DrawImage(canvas.data(), W, H, item.cel->x, item.cel->y, image.width, image.height,
                      reinterpret_cast<const Pixel*>(image.pixels.data()), int64_t(image.width), row);
        }
    }
    return canvas;
}

// Calls convert once per pixel index, in canvas order; the result has the same row layout as the
// canvas.
std::vector<asefile::Rgba> Expand(size_t count, const auto& convert) {
    std::vector<asefile::Rgba> out = asefile::Making("the frame image", uint64_t(count) * 4,
                                                     [&] { return std::vector<asefile::Rgba>(count); });
    for (size_t i = 0; i < count; ++i) out[i] = convert(i);
    return out;
}

}  // namespace

std::vector<asefile::Rgba> ComposeFrame(const Document& document, size_t frame, const std::vector<bool>& drawnLayers,
                                        const CelSource& cels, const FrameOptions& options) {
    const std::vector<Item> items = DrawOrder(document, frame, drawnLayers);
    switch (document.header.depth) {
        case 32:
            // The canvas starts fully transparent, so the first item over a pixel meets a backdrop
            // of alpha 0.
            return Compose(document, items, cels, Rgba{}, [&](const Item& item) {
                return [&, mode = item.mode, opacity = item.opacity](Rgba* target, size_t targetStride, const Rgba* source,
                                                                     size_t sourceStride, size_t count, size_t rows) {
                    BlendRows(mode, target, targetStride, source, sourceStride, count, rows, opacity, options.saturation);
                };
            });
        case 16: {
            const std::vector<Grey> grey = Compose(document, items, cels, Grey{}, [&](const Item& item) {
                return [mode = item.mode, opacity = item.opacity](Grey* target, size_t targetStride, const Grey* source,
                                                                  size_t sourceStride, size_t count, size_t rows) {
                    for (size_t y = 0; y < rows; ++y)
                        BlendRowGrey(mode, target + y * targetStride, source + y * sourceStride, count, opacity);
                };
            });
            return Expand(grey.size(), [&](size_t i) { return Rgba{grey[i].v, grey[i].v, grey[i].v, grey[i].a}; });
        }
        default: {
            // Indices replace one another; opacity and mode play no part.
            const std::vector<Rgba>& palette = document.palette;
            const uint8_t transparent = document.header.transparentIndex;
            // The canvas is filled with the transparent index, so a pixel that nothing covers is
            // resolved like a transparent one.
            const std::vector<uint8_t> indices = Compose(document, items, cels, transparent, [&](const Item&) {
                return [&](uint8_t* target, size_t targetStride, const uint8_t* source, size_t sourceStride, size_t count,
                           size_t rows) {
                    for (size_t y = 0; y < rows; ++y)
                        for (size_t i = 0; i < count; ++i) {
                            const uint8_t index = source[y * sourceStride + i];
                            // Skipped pixels keep what lies below. With transparent index 0 and 16
                            // palette entries, both 0 and 20 leave the target alone.
                            if (index != transparent && index < palette.size()) target[y * targetStride + i] = index;
                        }
                };
            });
            // The transparent index keeps its palette alpha only under a drawn Background layer.
            bool background = false;
            // Depends on the drawn layers alone: a Background layer counts even when it has no cel
            // in this frame.
            for (size_t l = 0; l < document.layers.size(); ++l) background |= drawnLayers[l] && document.layers[l].IsBackground();
            return Expand(indices.size(), [&](size_t i) {
                const uint8_t index = indices[i];
                // Drawn indices were checked against the palette, but the fill value was not, and
                // it may lie beyond the last entry.
                if (index >= palette.size()) return Rgba{};
                Rgba p = palette[index];
                // Only alpha is cleared; the pixel keeps the palette's colour.
                if (index == transparent && !background) p.a = 0;
                return p;
            });
        }
    }
}

}  // namespace editorpixels
