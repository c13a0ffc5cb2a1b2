// Crafted files against the reader's limits: zlib bombs, sizes at the format's maximum and
// chunk sizes and counts that lie. Each must be refused with a message, and the refusal must
// come before the memory the file asks for is committed: this executable counts every byte
// allocated through operator new and checks the peak while the file is read.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "asefile/DecodeCel.h"
#include "flatten/plan/LayerSelection.h"
#include "flatten/plan/WorkEstimate.h"
#include "asefile/Inflate.h"
#include "asefile/ReadAseFile.h"
#include "asefile/writer/AseWriter.h"

namespace {

std::atomic<size_t> liveBytes{0};
std::atomic<size_t> peakBytes{0};

void* Allocate(size_t size) {
    // The size sits in front of the block so that delete can count it back.
    auto* block = static_cast<size_t*>(std::malloc(size + 16));
    if (!block) throw std::bad_alloc();
    *block = size;
    size_t now = liveBytes.fetch_add(size) + size;
    size_t peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return reinterpret_cast<char*>(block) + 16;
}

void Release(void* pointer) {
    if (!pointer) return;
    auto* block = reinterpret_cast<size_t*>(static_cast<char*>(pointer) - 16);
    liveBytes.fetch_sub(*block);
    std::free(block);
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* pointer) noexcept { Release(pointer); }
void operator delete[](void* pointer) noexcept { Release(pointer); }
void operator delete(void* pointer, size_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, size_t) noexcept { Release(pointer); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }

namespace {

using namespace asefile;
using namespace asefile::writer;

constexpr size_t kMiB = size_t(1) << 20;

// What reading the file did: the refusal's text (empty when it was read) and the most memory
// held at once while reading, above what was held before.
struct ReadResult {
    std::string error;
    bool limitError = false;
    size_t peakGrowth = 0;
};

ReadResult Read(const std::vector<uint8_t>& file, const Limits& limits = {}) {
    ReadResult result;
    size_t before = liveBytes.load();
    peakBytes.store(before);
    try {
        // The reader keeps the streams; each is inflated (and dropped) as a frame would.
        const Document document = ReadAseFile(file, limits);
        for (const Frame& frame : document.frames)
            for (const Cel& cel : frame.cels) DecodeCel(document, document.layers[cel.layer], *cel.content);
        for (const Tileset& tileset : document.tilesets)
            if (tileset.hasImage) DecodeTilesetImage(document, tileset);
    } catch (const LimitError& e) {
        result.error = e.what();
        result.limitError = true;
    } catch (const ReadError& e) {
        result.error = e.what();
    }
    result.peakGrowth = peakBytes.load() - before;
    return result;
}

DocumentSpec OneLayer(uint16_t width = 16, uint16_t height = 16) {
    DocumentSpec d;
    d.width = width;
    d.height = height;
    d.layers = {{.name = "layer"}};
    d.frames = {FrameSpec{}};
    return d;
}

CelSpec CompressedCel(uint16_t width, uint16_t height, std::vector<uint8_t> stream) {
    ByteWriter body;
    body.U16(width).U16(height).Append(stream);
    CelSpec cel;
    cel.bodyOverride = body.bytes;
    return cel;
}

std::vector<uint8_t> ZlibZeros(size_t count) {
    std::vector<uint8_t> zeros(count);
    return Deflate(zeros.data(), zeros.size());
}

std::vector<uint8_t> WithChunk(uint16_t type, std::vector<uint8_t> body, std::optional<uint32_t> size = {}) {
    DocumentSpec d = OneLayer();
    d.frames = {FrameSpec{.extraChunks = {{type, std::move(body), size}}}};
    return Write(d);
}

void Put16(std::vector<uint8_t>& file, size_t at, uint16_t v) {
    file[at] = uint8_t(v);
    file[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& file, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + size_t(i)] = uint8_t(v >> (8 * i));
}

struct Hostile {
    const char* name;
    std::function<std::vector<uint8_t>()> make;
    std::string message;  // part of the refusal's text
    size_t claimed;       // bytes the file asks for, at least
    Limits limits{};
    size_t allowed = 4 * kMiB;  // working memory the reader may hold at most
};
// By name: the default print shows the bytes of the record, pointers included.
void PrintTo(const Hostile& hostile, std::ostream* os) { *os << hostile.name; }

// Limits raised so far that only the decompressed-bytes limit stands in the way.
Limits OnlyDecompressedLimit(uint64_t bytes) {
    Limits limits;
    limits.maxCanvasPixels = limits.maxCelPixels = uint64_t(1) << 40;
    limits.maxDecompressedBytes = bytes;
    return limits;
}

std::vector<Hostile> HostileFiles() {
    return {
        // A 4x4 cel whose stream would inflate to 64 MiB.
        {"ZlibBombInASmallCel",
         [] {
             DocumentSpec d = OneLayer();
             d.frames = {FrameSpec{.cels = {CompressedCel(4, 4, ZlibZeros(64 * kMiB))}}};
             return Write(d);
         },
         "inflates to more than the expected 64 bytes", 64 * kMiB},
        // A 8160x8160 cel (254 MiB) over a stream of a few bytes: refused before its buffer
        // is made, since no stream that short can hold it.
        {"StatedSizeFarBeyondTheStream",
         [] {
             DocumentSpec d = OneLayer(8192, 8192);
             d.frames = {FrameSpec{.cels = {CompressedCel(8160, 8160, ZlibZeros(4096))}}};
             return Write(d);
         },
         "zlib stream ends early, 4096 of 266342400 bytes", 254 * kMiB},
        {"CanvasAtTheFormatsMaximum",
         [] {
             auto file = Write(OneLayer());
             Put16(file, 8, 65535);
             Put16(file, 10, 65535);
             return file;
         },
         "canvas 65535x65535", size_t(65535) * 65535 * 4},
        {"RawCelAtTheFormatsMaximumWithoutItsPixels",
         [] {
             DocumentSpec d = OneLayer();
             CelSpec cel;
             cel.type = CelType::Raw;
             ByteWriter body;
             body.U16(65535).U16(65535).Zeros(16);
             cel.bodyOverride = body.bytes;
             d.frames = {FrameSpec{.cels = {cel}}};
             return Write(d);
         },
         "65535x65535", size_t(65535) * 65535 * 4, OnlyDecompressedLimit(uint64_t(1) << 40)},
        // With the pixel limits out of the way, the decompressed-bytes limit still refuses
        // before the 16 GiB buffer would be allocated.
        {"CompressedCelAtTheFormatsMaximum",
         [] {
             DocumentSpec d = OneLayer();
             d.frames = {FrameSpec{.cels = {CompressedCel(65535, 65535, ZlibZeros(64))}}};
             return Write(d);
         },
         "decompressed bytes", size_t(65535) * 65535 * 4, OnlyDecompressedLimit(uint64_t(1) << 31)},
        {"TilesetOfFourBillionHugeTiles",
         [] {
             ByteWriter body;
             body.U32(1).U32(kTilesetEmbedded).U32(0xffffffffu).U16(65535).U16(65535).I16(1).Zeros(14).String("t");
             std::vector<uint8_t> stream = ZlibZeros(64);
             body.U32(uint32_t(stream.size())).Append(stream);
             return WithChunk(0x2023, body.bytes);
         },
         "tileset", size_t(1) << 40},
        {"TilemapCelAtTheFormatsMaximum",
         [] {
             DocumentSpec d = OneLayer();
             d.layers[0].type = LayerType::Tilemap;
             d.tilesets = {
                 TilesetSpec{.id = 0, .tileWidth = 1, .tileHeight = 1, .tileCount = 1, .pixels = {1, 2, 3, 4}, .name = "t"}};
             ByteWriter body;
             body.U16(65535).U16(65535).U16(32).U32(0x1fffffff).U32(0x20000000).U32(0x40000000).U32(0x80000000).Zeros(10);
             body.Append(ZlibZeros(64));
             CelSpec cel;
             cel.type = CelType::CompressedTilemap;
             cel.bodyOverride = body.bytes;
             d.frames = {FrameSpec{.cels = {cel}}};
             return Write(d);
         },
         "65535x65535", size_t(65535) * 65535 * 4},
        {"PaletteClaimingFourBillionEntries",
         [] {
             ByteWriter body;
             body.U32(0xffffffffu).U32(0).U32(0xfffffffeu).Zeros(8).U16(0).U8(1).U8(2).U8(3).U8(4);
             return WithChunk(0x2019, body.bytes);
         },
         "palette", size_t(0xffffffffu) * 4},
        {"OldPaletteWithPacketsPastTheChunk",
         [] {
             ByteWriter body;
             body.U16(65535).U8(0).U8(0);
             return WithChunk(0x0004, body.bytes);
         },
         "", 65535u * 768},
        {"TagsClaimingMoreThanTheChunkHolds",
         [] {
             ByteWriter body;
             body.U16(65535).Zeros(8);
             return WithChunk(0x2018, body.bytes);
         },
         "", 65535u * 40},
        {"SliceWithFourBillionKeys",
         [] {
             ByteWriter body;
             body.U32(0xffffffffu).U32(3).U32(0).String("s").U32(0);
             return WithChunk(0x2022, body.bytes);
         },
         "", size_t(0xffffffffu) * 40},
        {"ChunkSizeAtItsMaximum",
         [] {
             return WithChunk(0x2222, {1, 2, 3}, 0xffffffffu);
         },
         "runs past the end of its frame", 0xffffffffu},
        {"FrameSizeAtItsMaximum",
         [] {
             auto file = Write(OneLayer());
             Put32(file, 128, 0xffffffffu);
             return file;
         },
         "runs past the end of the file", 0xffffffffu},
        {"FrameCountAtItsMaximum",
         [] {
             auto file = Write(OneLayer());
             Put16(file, 6, 65535);
             return file;
         },
         // The frame records a count of 65535 may reserve are bounded (2 MiB); their pixels are not.
         "past the end of the file", 65535u * 64},
    };
}

class HostileInput : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileInput, RefusedWithAMessageBeforeTheMemoryIsCommitted) {
    const Hostile& hostile = GetParam();
    std::vector<uint8_t> file = hostile.make();
    ReadResult result = Read(file, hostile.limits);
    ASSERT_FALSE(result.error.empty()) << "read without error";
    EXPECT_EQ(result.error.find('\n'), std::string::npos) << result.error;
    EXPECT_NE(result.error.find(hostile.message), std::string::npos) << result.error;
    // A few MiB of working memory at most, far below what the file claims.
    EXPECT_LE(result.peakGrowth, hostile.allowed) << result.error;
    EXPECT_LT(result.peakGrowth, hostile.claimed) << result.error;
}

// A chunk count past the frame's bytes is read up to the frame's end, as the format allows,
// without reserving room for the count.
TEST(HostileCounts, ChunkCountAtItsMaximumStopsAtTheFrameEnd) {
    DocumentSpec d = OneLayer();
    d.frames = {FrameSpec{.cels = {CompressedCel(4, 4, ZlibZeros(64))}}};
    std::vector<uint8_t> file = Write(d);
    Put16(file, 128 + 6, 0xffff);
    Put32(file, 128 + 12, 0xffffffffu);
    ReadResult result = Read(file);
    EXPECT_EQ(result.error, "");
    EXPECT_LE(result.peakGrowth, kMiB);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileInput, ::testing::ValuesIn(HostileFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

// Reading is cheap (every frame links one cel) but flattening would push billions of pixels
// through the library: the work estimate exceeds the default limit, so the tool refuses
// before rendering anything.
TEST(HostileWork, ThousandsOfFramesLinkingOneFullCanvasCelExceedTheWorkLimit) {
    DocumentSpec d = OneLayer(2048, 2048);
    d.frames = {FrameSpec{.cels = {CompressedCel(2048, 2048, ZlibZeros(size_t(2048) * 2048 * 4))}}};
    for (int f = 1; f < 3000; ++f) {
        CelSpec linked;
        linked.type = CelType::Linked;
        linked.linkedFrame = 0;
        d.frames.push_back(FrameSpec{.cels = {linked}});
    }
    Document document = ReadAseFile(Write(d));
    std::vector<size_t> frames;
    for (size_t f = 0; f < document.frames.size(); ++f) frames.push_back(f);
    EXPECT_GT(flatten::EstimateWork(document, frames, flatten::SelectLayers(document, {})), Limits{}.maxWorkPixels);
}

}  // namespace
