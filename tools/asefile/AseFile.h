#pragma once
// In-memory model of an .aseprite file: what flattening, listing and sheets need.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "asefile/ReadError.h"

namespace asefile {

inline constexpr uint16_t kFileMagic = 0xA5E0;
inline constexpr uint16_t kFrameMagic = 0xF1FA;

enum HeaderFlags : uint32_t {
    kLayerOpacityValid = 1,
    kGroupBlendValid = 2,
    kLayersHaveUuid = 4,
};

enum LayerFlags : uint16_t {
    kLayerVisible = 1,
    kLayerEditable = 2,
    kLayerLocked = 4,
    kLayerBackground = 8,
    kLayerPrefersLinkedCels = 16,
    kLayerCollapsed = 32,
    kLayerReference = 64,
};

enum class LayerType : uint16_t { Image = 0, Group = 1, Tilemap = 2 };

enum class CelType : uint16_t { Raw = 0, Linked = 1, CompressedImage = 2, CompressedTilemap = 3 };

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// An image in straight 8-bit RGBA, rows top to bottom: what is decoded, flattened, laid
// out and encoded.
struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<Rgba> pixels;  // rows top to bottom
};

struct Header {
    uint32_t fileSize = 0;
    uint16_t frameCount = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t depth = 32;  // bits per pixel: 32 RGBA, 16 grayscale, 8 indexed
    uint32_t flags = 0;
    uint16_t speed = 0;  // deprecated frame delay in ms
    uint8_t transparentIndex = 0;
    uint16_t colorCount = 0;
    uint8_t pixelWidth = 0;
    uint8_t pixelHeight = 0;
    int16_t gridX = 0;
    int16_t gridY = 0;
    uint16_t gridWidth = 0;
    uint16_t gridHeight = 0;
};

struct UserData {
    bool hasText = false;
    std::string text;
    bool hasColor = false;
    Rgba color;
    // The property maps as stored (from their block size on), in the document's source
    // bytes; flattening never reads them, the JSON lists decode them.
    std::span<const uint8_t> properties;
};

struct Layer {
    uint16_t flags = 0;
    LayerType type = LayerType::Image;
    uint16_t childLevel = 0;
    uint16_t blendMode = 0;  // as stored; values above 18 are drawn as Normal by the library
    uint8_t opacity = 255;   // as stored; see EffectiveLayerOpacity
    std::string name;
    uint32_t tilesetIndex = 0;  // tilemap layers
    int parent = -1;            // index of the enclosing group, -1 at the top level
    UserData userData;

    bool Visible() const { return flags & kLayerVisible; }
    bool IsBackground() const { return flags & kLayerBackground; }
    bool IsReference() const { return flags & kLayerReference; }
    bool IsGroup() const { return type == LayerType::Group; }
};

// Pixels in the sprite's depth (4, 2 or 1 bytes each), rows top to bottom.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

struct Tilemap {
    uint32_t columns = 0;
    uint32_t rows = 0;
    uint16_t bitsPerTile = 32;
    uint32_t idMask = 0x1fffffff;
    uint32_t xFlipMask = 0x20000000;
    uint32_t yFlipMask = 0x40000000;
    uint32_t diagonalFlipMask = 0x80000000;
    std::vector<uint32_t> tiles;  // widened to 32 bits, row by row
};

// The pixels of a cel; linked cels share their target's. The reader keeps a compressed
// cel's sizes and zlib stream only; DecodeCel inflates it when a frame needs its pixels.
struct CelContent {
    bool isTilemap = false;
    Image image;                    // sizes always; pixels once decoded (raw cels are read decoded)
    Tilemap tilemap;                // sizes and masks always; tiles once decoded
    bool compressed = false;        // the pixels are still in `zlib`
    std::span<const uint8_t> zlib;  // the stream, in the document's source bytes
    std::string where;              // where the stream is in the file, for error messages
};

struct Cel {
    uint16_t layer = 0;
    int16_t x = 0;
    int16_t y = 0;
    uint8_t opacity = 255;
    CelType type = CelType::CompressedImage;
    int16_t zIndex = 0;
    uint16_t linkedFrame = 0;  // for linked cels: the frame the content comes from
    std::shared_ptr<const CelContent> content;
    UserData userData;
};

struct Frame {
    uint16_t duration = 0;  // ms, after applying the header default
    std::vector<Cel> cels;
};

struct Tag {
    uint16_t from = 0;
    uint16_t to = 0;
    uint8_t direction = 0;  // 0 forward, 1 reverse, 2 ping-pong, 3 reverse ping-pong
    uint16_t repeat = 0;
    std::string name;
    UserData userData;
};

struct SliceKey {
    uint32_t frame = 0;
    int32_t x = 0, y = 0;
    uint32_t width = 0, height = 0;
    bool hasCenter = false;
    int32_t centerX = 0, centerY = 0;
    uint32_t centerWidth = 0, centerHeight = 0;
    bool hasPivot = false;
    int32_t pivotX = 0, pivotY = 0;
};

struct Slice {
    std::string name;
    uint32_t flags = 0;
    std::vector<SliceKey> keys;
    UserData userData;
};

enum TilesetFlags : uint32_t {
    kTilesetExternal = 1,
    kTilesetEmbedded = 2,
    kTilesetZeroIsEmpty = 4,
};

struct Tileset {
    uint32_t id = 0;
    uint32_t flags = 0;
    uint32_t tileCount = 0;
    uint16_t tileWidth = 0;
    uint16_t tileHeight = 0;
    int16_t baseIndex = 1;
    std::string name;
    Image image;  // tileWidth wide, tileHeight × tileCount tall, in the sprite's depth; pixels
                  // only once decoded (DecodeTilesetImage)
    bool hasImage = false;
    std::span<const uint8_t> zlib;  // the embedded image's stream, in the document's source bytes
    std::string where;              // where the stream is in the file, for error messages
};

struct Document {
    Header header;
    std::vector<Layer> layers;
    std::vector<Frame> frames;
    std::vector<Rgba> palette;
    std::vector<Tileset> tilesets;
    std::vector<Tag> tags;
    std::vector<Slice> slices;
    UserData spriteUserData;
    // The file's bytes, which the zlib streams of cels and tilesets point into.
    std::shared_ptr<const std::vector<uint8_t>> source;
    // Limits the file passes, when read for listing only (refused otherwise).
    std::vector<LimitError> limitNotes;

    int BytesPerPixel() const { return header.depth / 8; }
};

// Layer opacity as rendering uses it: the stored value only when the header says it is valid.
inline uint8_t EffectiveLayerOpacity(const Document& document, const Layer& layer) {
    return (document.header.flags & kLayerOpacityValid) ? layer.opacity : uint8_t(255);
}

const Tileset* FindTileset(const Document& document, uint32_t id);

}  // namespace asefile
