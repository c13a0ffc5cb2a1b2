/*
 * Serialises a DocumentSpec into the bytes of an .aseprite file. Each *Body helper builds one
 * chunk's payload, PutChunk frames it with size and type, and Write gathers a frame's chunks in a
 * buffer of their own, so that the frame header, which states their size and count, can go out
 * before them. Field widths and order are the format itself: a call moved or dropped from a chain
 * shifts whatever follows it.
 */
#include "asefile/writer/AseWriter.h"

#include "asefile/Inflate.h"

namespace asefile::writer {

namespace {

// The size field counts itself and the type, hence 4 + 2 = 6 bytes over the body: a 10-byte body
// states 16. An override changes only the stated number; the body still goes out whole and still
// counts as a chunk.
void PutChunk(ByteWriter& frame, uint32_t& chunks, uint16_t type, const std::vector<uint8_t>& body,
              std::optional<uint32_t> sizeOverride = {}) {
    frame.U32(sizeOverride ? *sizeOverride : uint32_t(body.size() + 6)).U16(type).Append(body);
    ++chunks;
}

// Needs at least one colour, since the last index is size - 1; Write skips the chunk for an empty
// palette. Four colours give 4, 0, 3, then 6 bytes each.
std::vector<uint8_t> PaletteBody(const DocumentSpec& d) {
    ByteWriter w;
    w.U32(uint32_t(d.palette.size())).U32(0).U32(uint32_t(d.palette.size() - 1)).Zeros(8);
    for (const Rgba& c : d.palette) w.U16(0).U8(c.r).U8(c.g).U8(c.b).U8(c.a);
    return w.bytes;
}

// A single packet that skips no entries. Its count is one byte, in which 0 means 256, so a full
// palette is written as 0 and 255 colours as 255.
std::vector<uint8_t> OldPaletteBody(const DocumentSpec& d) {
    ByteWriter w;
    w.U16(1).U8(0).U8(uint8_t(d.palette.size() == 256 ? 0 : d.palette.size()));
    for (const Rgba& c : d.palette) w.U8(c.r).U8(c.g).U8(c.b);
    return w.bytes;
}

// The two optional tails depend on different things: the tileset index on this layer's type, the
// 16 UUID bytes on the document's flags. When both are present the index comes first.
std::vector<uint8_t> LayerBody(const DocumentSpec& d, const LayerSpec& l) {
    ByteWriter w;
    w.U16(l.flags).U16(uint16_t(l.type)).U16(l.childLevel).U16(0).U16(0).U16(l.blendMode).U8(l.opacity).Zeros(3).String(l.name);
    if (l.type == LayerType::Tilemap) w.U32(l.tilesetIndex);
    if (d.flags & kLayersHaveUuid) w.Zeros(16);
    return w.bytes;
}

// The stated type and the body can disagree: with a bodyOverride the switch is skipped, so neither
// the size fields nor any compression is added.
std::vector<uint8_t> CelBody(const CelSpec& c) {
    ByteWriter w;
    w.U16(c.layer).I16(c.x).I16(c.y).U8(c.opacity).U16(uint16_t(c.type)).I16(c.zIndex).Zeros(5);
    if (c.bodyOverride) return w.Append(*c.bodyOverride).bytes;
    switch (c.type) {
        case CelType::Raw: w.U16(c.width).U16(c.height).Append(c.pixels); break;
        case CelType::Linked: w.U16(c.linkedFrame); break;
        case CelType::CompressedImage: w.U16(c.width).U16(c.height).Append(Deflate(c.pixels.data(), c.pixels.size())); break;
        case CelType::CompressedTilemap: {
            // The four masks share no bits and together cover all 32 of a tile value.
            w.U16(c.width).U16(c.height).U16(32).U32(0x1fffffff).U32(0x20000000).U32(0x40000000).U32(0x80000000).Zeros(10);
            ByteWriter tiles;
            // Tiles pass through a ByteWriter before Deflate so that the stream is little-endian
            // whatever the host's byte order.
            for (uint32_t t : c.tiles) tiles.U32(t);
            w.Append(Deflate(tiles.bytes.data(), tiles.bytes.size()));
            break;
        }
    }
    return w.bytes;
}

std::vector<uint8_t> TilesetBody(const TilesetSpec& t) {
    ByteWriter w;
    w.U32(t.id).U32(t.flags).U32(t.tileCount).U16(t.tileWidth).U16(t.tileHeight).I16(1).Zeros(14).String(t.name);
    if (t.flags & kTilesetExternal) w.U32(0).U32(0);
    if (t.flags & kTilesetEmbedded) {
        // Deflated first because the stream's length is written ahead of it.
        std::vector<uint8_t> z = Deflate(t.pixels.data(), t.pixels.size());
        w.U32(uint32_t(z.size())).Append(z);
    }
    return w.bytes;
}

std::vector<uint8_t> TagsBody(const DocumentSpec& d) {
    ByteWriter w;
    w.U16(uint16_t(d.tags.size())).Zeros(8);
    for (const TagSpec& t : d.tags)
        w.U16(t.from)
            .U16(t.to)
            .U8(t.direction)
            .U16(t.repeat)
            .Zeros(6)
            .U8(t.color.r)
            .U8(t.color.g)
            .U8(t.color.b)
            .U8(0)
            .String(t.name);
    return w.bytes;
}

// The body names no tag, so only position ties it to one: Write puts these right after the tags
// chunk, one per tag in the same order. Alpha is written here alone, as TagsBody has just red,
// green and blue.
std::vector<uint8_t> TagColorBody(const TagSpec& t) {
    ByteWriter w;
    w.U32(2).U8(t.color.r).U8(t.color.g).U8(t.color.b).U8(t.color.a);
    return w.bytes;
}

}  // namespace

std::vector<uint8_t> Write(const DocumentSpec& d) {
    ByteWriter file;
    // The header is 128 bytes; its first four, the file size, stay 0 until the end.
    file.U32(0)
        .U16(kFileMagic)
        .U16(uint16_t(d.frames.size()))
        .U16(d.width)
        .U16(d.height)
        .U16(d.depth)
        .U32(d.flags)
        .U16(d.speed)
        .U32(0)
        .U32(0)
        .U8(d.transparentIndex)
        .Zeros(3)
        .U16(uint16_t(d.palette.empty() ? 0 : d.palette.size()))
        .U8(1)
        .U8(1)
        .I16(0)
        .I16(0)
        .U16(d.gridWidth)
        .U16(d.gridHeight)
        .Zeros(84);
    for (size_t f = 0; f < d.frames.size(); ++f) {
        const FrameSpec& spec = d.frames[f];
        ByteWriter body;
        uint32_t chunks = 0;
        // Palette, tilesets and layers go into frame 0 ahead of its cels, which refer to layers by
        // index. A document without frames therefore gets none of them.
        if (f == 0) {
            if (!d.palette.empty())
                PutChunk(body, chunks, d.oldPaletteChunk ? 0x0004 : 0x2019,
                         d.oldPaletteChunk ? OldPaletteBody(d) : PaletteBody(d));
            for (const TilesetSpec& t : d.tilesets) PutChunk(body, chunks, 0x2023, TilesetBody(t));
            for (const LayerSpec& l : d.layers) PutChunk(body, chunks, 0x2004, LayerBody(d, l));
        }
        for (const CelSpec& c : spec.cels) PutChunk(body, chunks, 0x2005, CelBody(c));
        if (f == 0 && !d.tags.empty()) {
            PutChunk(body, chunks, 0x2018, TagsBody(d));
            for (const TagSpec& t : d.tags) PutChunk(body, chunks, 0x2020, TagColorBody(t));
        }
        for (const ChunkSpec& c : spec.extraChunks) PutChunk(body, chunks, c.type, c.body, c.sizeOverride);
        // The frame header is 16 bytes, counted in its own size. The 16-bit count stops at 0xFFFF
        // while the 32-bit one is exact: 70000 chunks give 65535 and 70000.
        file.U32(uint32_t(body.bytes.size() + 16))
            .U16(kFrameMagic)
            .U16(uint16_t(chunks < 0xFFFF ? chunks : 0xFFFF))
            .U16(spec.duration)
            .Zeros(2)
            .U32(chunks)
            .Append(body.bytes);
    }
    uint32_t size = uint32_t(file.bytes.size());
    // Patches the size in, low byte first: 300 becomes 2C 01 00 00.
    for (int i = 0; i < 4; ++i) file.bytes[size_t(i)] = uint8_t(size >> (8 * i));
    return file.bytes;
}

// Four bytes per pixel, so it suits cels of a 32-bit sprite.
std::vector<uint8_t> Fill(size_t count, Rgba pixel) {
    std::vector<uint8_t> out;
    out.reserve(count * 4);
    for (size_t i = 0; i < count; ++i) out.insert(out.end(), {pixel.r, pixel.g, pixel.b, pixel.a});
    return out;
}

}  // namespace asefile::writer
