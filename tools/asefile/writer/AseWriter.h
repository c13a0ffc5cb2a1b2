#pragma once
// Builds .aseprite files from a plain description, for tests, fuzz seeds and the bundled
// sample. Fields default to what the editor writes; the raw overrides make malformed files.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "asefile/AseFile.h"

namespace asefile::writer {

// Little-endian byte building.
struct ByteWriter {
    std::vector<uint8_t> bytes;
    ByteWriter& U8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    ByteWriter& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
    ByteWriter& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
    ByteWriter& I16(int16_t v) { return U16(uint16_t(v)); }
    ByteWriter& I32(int32_t v) { return U32(uint32_t(v)); }
    ByteWriter& Zeros(size_t n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    ByteWriter& String(const std::string& s) {
        U16(uint16_t(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    ByteWriter& Append(const std::vector<uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
};

struct LayerSpec {
    std::string name;
    uint16_t flags = kLayerVisible | kLayerEditable;
    LayerType type = LayerType::Image;
    uint16_t childLevel = 0;
    uint16_t blendMode = 0;
    uint8_t opacity = 255;
    uint32_t tilesetIndex = 0;
};

struct CelSpec {
    uint16_t layer = 0;
    int16_t x = 0, y = 0;
    uint8_t opacity = 255;
    int16_t zIndex = 0;
    CelType type = CelType::CompressedImage;
    // Images: width × height pixels in the sprite's depth, rows top to bottom.
    uint16_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    uint16_t linkedFrame = 0;
    // Tilemaps: columns × rows tile values (written with 32 bits per tile).
    std::vector<uint32_t> tiles;
    // Replaces everything after the 16-byte common part (e.g. a lying zlib stream).
    std::optional<std::vector<uint8_t>> bodyOverride;
};

// An image cel of width × height pixels at (x, y), compressed.
inline CelSpec ImageCel(uint16_t layer, int16_t x, int16_t y, uint16_t width, uint16_t height, std::vector<uint8_t> pixels) {
    CelSpec c;
    c.layer = layer;
    c.x = x;
    c.y = y;
    c.width = width;
    c.height = height;
    c.pixels = std::move(pixels);
    return c;
}

struct ChunkSpec {
    uint16_t type = 0;
    std::vector<uint8_t> body;
    std::optional<uint32_t> sizeOverride;  // written instead of the true size
};

struct FrameSpec {
    uint16_t duration = 100;
    std::vector<CelSpec> cels{};
    std::vector<ChunkSpec> extraChunks{};  // after the cels
};

struct TagSpec {
    uint16_t from = 0, to = 0;
    uint8_t direction = 0;
    std::string name;
    Rgba color{0, 0, 0, 255};
    uint16_t repeat = 0;  // plays of the tag; 0 for ever
};

struct TilesetSpec {
    uint32_t id = 0;
    uint32_t flags = kTilesetEmbedded | kTilesetZeroIsEmpty;
    uint16_t tileWidth = 0, tileHeight = 0;
    uint32_t tileCount = 0;
    std::vector<uint8_t> pixels;  // tileWidth × (tileHeight × tileCount), sprite depth
    std::string name;
};

struct DocumentSpec {
    uint16_t width = 0, height = 0;
    uint16_t depth = 32;
    uint32_t flags = kLayerOpacityValid;
    uint8_t transparentIndex = 0;
    uint16_t speed = 100;
    uint16_t gridWidth = 16, gridHeight = 16;  // the grid starts at 0, 0
    std::vector<LayerSpec> layers;
    std::vector<FrameSpec> frames;
    std::vector<Rgba> palette;     // written when not empty
    bool oldPaletteChunk = false;  // write the palette as chunk 0x0004 (no alpha) instead
    std::vector<TagSpec> tags;
    std::vector<TilesetSpec> tilesets;
};

std::vector<uint8_t> Write(const DocumentSpec& document);

// RGBA bytes of `count` copies of one pixel, for building cels.
std::vector<uint8_t> Fill(size_t count, Rgba pixel);

}  // namespace asefile::writer
