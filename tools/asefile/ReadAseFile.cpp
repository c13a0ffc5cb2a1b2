/*
 * Turns the bytes of an .aseprite file into a Document, and loads those bytes from a path or
 * standard input. The parser walks the header, then the frames and their chunks in file order.
 * That order matters: a cel names a layer already read, a linked cel names an earlier frame, and
 * user data attaches to an object read before it. Compressed pixels are not inflated here; the
 * Document keeps spans into the file's bytes, so ReadAseFile stores the shared buffer in it.
 * Checks of tilemaps against their tilesets wait until all chunks are read.
 */
#include "asefile/ReadAseFile.h"

#include "asefile/Counted.h"
#include "asefile/QuotedName.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "asefile/ByteReader.h"
#include "asefile/OutOfMemory.h"

namespace asefile {

namespace {

// Type words as they stand in a chunk's header. Types that ReadChunk passes over are listed too,
// so that its switch can name them.
enum ChunkType : uint16_t {
    kOldPalette = 0x0004,
    kOldPalette64 = 0x0011,
    kLayerChunk = 0x2004,
    kCelChunk = 0x2005,
    kCelExtraChunk = 0x2006,
    kColorProfileChunk = 0x2007,
    kExternalFilesChunk = 0x2008,
    kMaskChunk = 0x2016,
    kPathChunk = 0x2017,
    kTagsChunk = 0x2018,
    kPaletteChunk = 0x2019,
    kUserDataChunk = 0x2020,
    kSliceChunk = 0x2022,
    kTilesetChunk = 0x2023,
};

// Pads to at least four digits, so 5 prints as 0x0005. The longest 32-bit value takes ten
// characters and a terminator, which fits the buffer.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

std::string Dimensions(uint64_t w, uint64_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// Which object the next user-data chunk belongs to.
enum class UserDataTarget { None, Sprite, Layer, Cel, Tag, Slice, Tileset };

// Reads one document and is then spent, since Run moves the result out. Its methods share state
// across chunks: the last layer at each level, the cels found per layer, the old palette and the
// target of the next user data.
class Parser {
public:
    // Borrows `data` and `limits`: both must outlive the parser, and `data` must also outlive the
    // spans left in the document.
    Parser(const uint8_t* data, size_t size, const Limits& limits, OverLimit overLimit)
        : data_(data), size_(size), limits_(limits), overLimit_(overLimit) {}

    Document Run() {
        ReadHeader();
        size_t position = 128;
        // Sized once, before any chunk is read, so references and pointers into `frames` stay
        // valid while the frames are parsed.
        document_.frames.resize(document_.header.frameCount);
        for (uint32_t f = 0; f < document_.header.frameCount; ++f) position = ReadFrame(f, position);
        Finish();
        return std::move(document_);
    }

private:
    // A limit passed: refused, or noted once per limit for a listing.
    enum Limit { kCanvas, kCelPixels, kDecompressed, kGroupDepth, kLimitCount };
    // When the caller asked for a listing, this returns and parsing goes on with the value over
    // the limit. The flag per limit keeps `limitNotes` at four entries or fewer, however many cels
    // or layers break the same one.
    void Exceeded(Limit limit, const LimitError& error) {
        if (overLimit_ == OverLimit::Refuse) throw error;
        if (!noted_[limit]) document_.limitNotes.push_back(error);
        noted_[limit] = true;
    }

    // Fills the header and sets `end_`, which ReadFrame depends on. The fields are read in stored
    // order, so each read or skip fixes the offset of the next; the bytes from offset 44 on are
    // left unread.
    void ReadHeader() {
        if (size_ < 128) throw ReadError("file is too short for the 128-byte header (" + Counted(size_, "byte") + ")");
        ByteReader r(data_, 128, "header");
        Header& h = document_.header;
        h.fileSize = r.U32();
        uint16_t magic = r.U16();
        if (magic != kFileMagic) throw ReadError("not an .aseprite file (header magic " + Hex(magic) + ", expected 0xa5e0)");
        h.frameCount = r.U16();
        h.width = r.U16();
        h.height = r.U16();
        h.depth = r.U16();
        h.flags = r.U32();
        h.speed = r.U16();
        r.Skip(8);
        h.transparentIndex = r.U8();
        r.Skip(3);
        h.colorCount = r.U16();
        h.pixelWidth = r.U8();
        h.pixelHeight = r.U8();
        h.gridX = r.I16();
        h.gridY = r.I16();
        h.gridWidth = r.U16();
        h.gridHeight = r.U16();
        if (h.fileSize < 128)
            throw ReadError("header gives a file size of " + std::to_string(h.fileSize) + " bytes, below the header's 128");
        if (h.fileSize > size_)
            throw ReadError("file is truncated: the header says " + std::to_string(h.fileSize) + " bytes, the file has " +
                            std::to_string(size_));
        // Parsing is bounded by the stated size, not the real one: with 1000 bytes stated in a
        // file of 1200, the last 200 are ignored.
        end_ = h.fileSize;
        if (h.depth != 32 && h.depth != 16 && h.depth != 8)
            throw ReadError("unsupported colour depth " + std::to_string(h.depth) + " (expected 32, 16 or 8)");
        if (h.width == 0 || h.height == 0) throw ReadError("canvas size " + Dimensions(h.width, h.height) + " is empty");
        // Widened before multiplying, because two 16-bit sides can give a product beyond the range
        // of int.
        uint64_t pixels = uint64_t(h.width) * h.height;
        if (pixels > limits_.maxCanvasPixels)
            Exceeded(kCanvas, LimitError(LimitKind::CanvasPixels, "canvas " + Dimensions(h.width, h.height) + " is", pixels,
                                         limits_.maxCanvasPixels));
        if (h.frameCount == 0) throw ReadError("header says the file has no frames");
    }

    // Parses the frame at `position` and returns the offset just past it. That offset comes from
    // the stated frame size and not from the last chunk read, so spare bytes at the end of a frame
    // are stepped over.
    size_t ReadFrame(uint32_t frameIndex, size_t position) {
        std::string where = "frame " + std::to_string(frameIndex) + " at offset " + std::to_string(position);
        // `position` is at most `end_`, since it starts at 128 and each frame is checked to end
        // within the file. The subtraction therefore cannot wrap, here or in the frame size test
        // below.
        if (end_ - position < 16)
            throw ReadError(where + ": frame header is past the end of the file (" + std::to_string(end_) + " bytes)");
        ByteReader r(data_ + position, 16, where);
        uint32_t frameBytes = r.U32();
        uint16_t magic = r.U16();
        uint16_t oldCount = r.U16();
        uint16_t duration = r.U16();
        r.Skip(2);
        uint32_t newCount = r.U32();
        if (magic != kFrameMagic) throw ReadError(where + ": bad frame magic " + Hex(magic) + " (expected 0xf1fa)");
        if (frameBytes < 16)
            throw ReadError(where + ": frame size " + std::to_string(frameBytes) + " is below its 16-byte header");
        if (frameBytes > end_ - position)
            throw ReadError(where + ": frame size " + std::to_string(frameBytes) + " runs past the end of the file (" +
                            Counted(end_, "byte") + ")");
        Frame& frame = document_.frames[frameIndex];
        // A frame with no duration of its own takes the header's speed.
        frame.duration = duration ? duration : document_.header.speed;
        // The 32-bit count wins unless it is zero; then the older 16-bit one applies.
        uint32_t chunkCount = newCount ? newCount : oldCount;
        size_t frameEnd = position + frameBytes;
        size_t chunkPosition = position + 16;
        // User data at the start of a frame must not land on the last object of the frame before.
        userDataTarget_ = UserDataTarget::None;
        // Ends at the stated count or at the frame's last byte, whichever comes first, so a count
        // that is too high is not an error in itself.
        for (uint32_t c = 0; c < chunkCount && chunkPosition < frameEnd; ++c) {
            std::string chunkWhere = "frame " + std::to_string(frameIndex) + ", chunk " + std::to_string(c) + " at offset " +
                                     std::to_string(chunkPosition);
            if (frameEnd - chunkPosition < 6) throw ReadError(chunkWhere + ": chunk header runs past the end of its frame");
            ByteReader head(data_ + chunkPosition, 6, chunkWhere);
            uint32_t chunkBytes = head.U32();
            uint16_t type = head.U16();
            chunkWhere += " (type " + Hex(type) + ")";
            // A size of zero would leave `chunkPosition` in place and read the same chunk again,
            // and one from 1 to 5 would make the body length below wrap.
            if (chunkBytes < 6) throw ReadError(chunkWhere + ": chunk size " + std::to_string(chunkBytes) + " is below 6");
            if (chunkBytes > frameEnd - chunkPosition)
                throw ReadError(chunkWhere + ": chunk size " + std::to_string(chunkBytes) +
                                " runs past the end of its frame at offset " + std::to_string(frameEnd));
            // The body reader is given this chunk's payload alone, so what it reports as remaining
            // ends where the chunk does. KeepStream relies on that.
            ByteReader body(data_ + chunkPosition + 6, chunkBytes - 6, chunkWhere);
            ReadChunk(frameIndex, type, body);
            chunkPosition += chunkBytes;
        }
        return frameEnd;
    }

    // Types that are skipped leave `userDataTarget_` as it was, so user data after a cel-extra
    // chunk still goes to the cel before it.
    void ReadChunk(uint32_t frameIndex, uint16_t type, ByteReader& r) {
        switch (type) {
            case kLayerChunk: ReadLayer(r); break;
            case kCelChunk: ReadCel(frameIndex, r); break;
            case kPaletteChunk: ReadPalette(r); break;
            case kOldPalette:
            case kOldPalette64: ReadOldPalette(r, type == kOldPalette64); break;
            case kTagsChunk: ReadTags(r); break;
            case kUserDataChunk: ReadUserData(r); break;
            case kSliceChunk: ReadSlice(r); break;
            case kTilesetChunk: ReadTileset(r); break;
            case kCelExtraChunk:
            case kColorProfileChunk:
            case kExternalFilesChunk:
            case kMaskChunk:
            case kPathChunk:
            default: break;  // not needed for pixels; skipped by size
        }
    }

    // Reads a layer and finds its parent from the child level. Layers at levels 0, 1, 1, 0 leave
    // `lastAtLevel_` as [0], [0, 1], [0, 2] and [3]; a level-1 layer after those gets parent 3.
    void ReadLayer(ByteReader& r) {
        Layer layer;
        layer.flags = r.U16("layer flags");
        uint16_t type = r.U16("layer type");
        layer.childLevel = r.U16("child level");
        r.Skip(4, "default size");
        layer.blendMode = r.U16("blend mode");
        layer.opacity = r.U8("opacity");
        r.Skip(3);
        layer.name = r.String("layer name");
        // Tested once the name is known, so the message can quote it, and before the cast to
        // LayerType.
        if (type > 2)
            throw ReadError(r.What() + ": layer " + QuotedName(layer.name) + " has unknown type " + std::to_string(type));
        layer.type = LayerType(type);
        // This field exists for tilemap layers alone and comes before the optional UUID. The
        // tileset itself may not have been read yet, so Finish looks it up.
        if (layer.type == LayerType::Tilemap) layer.tilesetIndex = r.U32("tileset index");
        if (document_.header.flags & kLayersHaveUuid) r.Skip(16, "layer UUID");
        int index = int(document_.layers.size());
        // The nearest earlier layer one level up is the parent, and it must be a group.
        if (layer.childLevel > lastAtLevel_.size())
            throw ReadError(r.What() + ": layer " + QuotedName(layer.name) + " has child level " +
                            std::to_string(layer.childLevel) + ", more than one below the layer before it");
        if (layer.childLevel > limits_.maxGroupDepth)
            Exceeded(kGroupDepth, LimitError(LimitKind::GroupDepth, r.What() + ": layer " + QuotedName(layer.name) + " is nested",
                                             layer.childLevel, limits_.maxGroupDepth));
        if (layer.childLevel > 0) {
            int parent = lastAtLevel_[layer.childLevel - 1];
            if (!document_.layers[size_t(parent)].IsGroup())
                throw ReadError(r.What() + ": layer " + QuotedName(layer.name) + " is nested in layer " +
                                QuotedName(document_.layers[size_t(parent)].name) + ", which is not a group");
            layer.parent = parent;
        }
        // Drops the deeper levels, so a later layer cannot attach to a group that has already
        // ended. The size is then `childLevel` + 1, which is also the deepest level the next layer
        // may have.
        lastAtLevel_.resize(layer.childLevel);
        lastAtLevel_.push_back(index);
        document_.layers.push_back(std::move(layer));
        userDataTarget_ = UserDataTarget::Layer;
        // An index and not a pointer, because `layers` may reallocate as it grows.
        userDataIndex_ = size_t(index);
    }

    // The unit is the caller's: pixels for cels and tileset images, but tiles for a tilemap, whose
    // expanded size is checked in Finish.
    void CheckCelPixels(const ByteReader& r, uint64_t width, uint64_t height, const char* what) {
        uint64_t pixels = width * height;
        if (pixels > limits_.maxCelPixels)
            Exceeded(kCelPixels,
                     LimitError(LimitKind::CelPixels, r.What() + ": " + what + " " + Dimensions(width, height) + " is", pixels,
                                limits_.maxCelPixels));
    }

    // One stream that alone inflates past what may be held at once can never be drawn; what
    // the selected frames hold together is counted when they are planned.
    void CheckInflated(const ByteReader& r, uint64_t bytes) {
        // `bytes` is worked out from the stated dimensions; the stream itself is not opened here.
        if (bytes > limits_.maxDecompressedBytes)
            Exceeded(kDecompressed, LimitError(LimitKind::DecompressedBytes, r.What() + ": one stream inflates to", bytes,
                                               limits_.maxDecompressedBytes));
    }

    // Takes the whole rest of the chunk as the stream, without copying it, so it must be called
    // after the last field has been read. `where` keeps the description of the place once the
    // reader is gone.
    static void KeepStream(CelContent& content, const ByteReader& r, std::string where) {
        content.compressed = true;
        content.zlib = std::span<const uint8_t>(r.Here(), r.Remaining());
        content.where = std::move(where);
    }

    // Reads a cel and appends it to its frame. Each successful path also enters the cel in
    // `celsByLayer_` and makes it the user-data target; a linked cel does so in its own branch,
    // because it shares content where the others get a new one.
    void ReadCel(uint32_t frameIndex, ByteReader& r) {
        Cel cel;
        cel.layer = r.U16("layer index");
        cel.x = r.I16("cel x");
        cel.y = r.I16("cel y");
        cel.opacity = r.U8("cel opacity");
        uint16_t type = r.U16("cel type");
        cel.zIndex = r.I16("z-index");
        r.Skip(5);
        // Layers must come before the cels that use them. This test also makes the index into
        // `layers` below valid.
        if (cel.layer >= document_.layers.size())
            throw ReadError(r.What() + ": cel refers to layer " + std::to_string(cel.layer) + ", but only " +
                            std::to_string(document_.layers.size()) + " layers are defined before it");
        const Layer& layer = document_.layers[cel.layer];
        if (layer.IsGroup()) throw ReadError(r.What() + ": cel on layer " + QuotedName(layer.name) + ", which is a group");
        Frame& frame = document_.frames[frameIndex];
        // Per layer, the frames holding a cel, in increasing order: constant-time duplicate
        // test and logarithmic link lookup, whatever the number of cels.
        if (celsByLayer_.size() <= cel.layer) celsByLayer_.resize(size_t(cel.layer) + 1);
        std::vector<CelAt>& onLayer = celsByLayer_[cel.layer];
        // Frames are parsed in order, so if this frame already has a cel on the layer, it is the
        // last entry.
        if (!onLayer.empty() && onLayer.back().frame == frameIndex)
            throw ReadError(r.What() + ": second cel for layer " + QuotedName(layer.name) + " in frame " +
                            std::to_string(frameIndex));
        if (type > 3) throw ReadError(r.What() + ": unknown cel type " + std::to_string(type));
        cel.type = CelType(type);
        bool tilemapLayer = layer.type == LayerType::Tilemap;
        // Tilemap cels belong on tilemap layers and image cels on image layers. A linked cel is
        // exempt: it takes its content from a cel of the same layer, and that content passed this
        // test when it was read.
        if ((cel.type == CelType::CompressedTilemap) != tilemapLayer && cel.type != CelType::Linked)
            throw ReadError(r.What() + (tilemapLayer ? ": image cel on tilemap layer " : ": tilemap cel on image layer ") +
                            QuotedName(layer.name));
        const int bpp = document_.BytesPerPixel();
        auto content = std::make_shared<CelContent>();
        switch (cel.type) {
            case CelType::Raw: {
                uint32_t w = r.U16("cel width"), h = r.U16("cel height");
                CheckCelPixels(r, w, h, "cel");
                // A 16x16 cel at 4 bytes per pixel needs 1024 bytes. Fewer in the chunk is an
                // error, while surplus bytes are ignored.
                uint64_t bytes = uint64_t(w) * h * bpp;
                if (bytes > r.Remaining())
                    throw ReadError(r.What() + ": raw cel " + Dimensions(w, h) + " needs " + std::to_string(bytes) +
                                    " bytes, the chunk holds " + std::to_string(r.Remaining()));
                const uint8_t* p = r.Bytes(size_t(bytes), "raw pixels");
                // Raw pixels are copied into the image, unlike zlib streams, which stay in the
                // file's bytes.
                content->image = Image{w, h, std::vector<uint8_t>(p, p + bytes)};
                break;
            }
            case CelType::Linked: {
                cel.linkedFrame = r.U16("linked frame");
                const Cel* target = nullptr;
                // Finds the first entry at or after the wanted frame, so equality still has to be
                // tested. With cels in frames 0, 3 and 7, a link to 3 matches, while a link to 5
                // lands on 7 and is refused.
                auto found = std::lower_bound(onLayer.begin(), onLayer.end(), uint32_t(cel.linkedFrame),
                                              [](const CelAt& at, uint32_t frame) { return at.frame < frame; });
                // Requiring an earlier frame rules out a cel that links to itself and links that
                // form a circle.
                if (cel.linkedFrame < frameIndex && found != onLayer.end() && found->frame == cel.linkedFrame)
                    target = &document_.frames[cel.linkedFrame].cels[found->index];
                if (!target)
                    throw ReadError(
                        r.What() + ": cel of layer " + QuotedName(layer.name) + " links to frame " +
                        std::to_string(cel.linkedFrame) +
                        (cel.linkedFrame < frameIndex ? ", which has no cel on that layer" : ", which is not an earlier frame"));
                // Shares the target's content, so a link to another linked cel reaches the same
                // pixels with no chain to follow. Position, opacity and z-index remain those read
                // for this cel.
                cel.content = target->content;
                onLayer.push_back({frameIndex, frame.cels.size()});
                frame.cels.push_back(std::move(cel));
                userDataTarget_ = UserDataTarget::Cel;
                userDataCel_ = &frame.cels.back();
                return;
            }
            case CelType::CompressedImage: {
                uint32_t w = r.U16("cel width"), h = r.U16("cel height");
                CheckCelPixels(r, w, h, "cel");
                uint64_t bytes = uint64_t(w) * h * bpp;
                CheckInflated(r, bytes);
                // The size is recorded now, but the pixel buffer stays empty while the data is
                // still compressed.
                content->image = Image{w, h, {}};
                KeepStream(*content, r, r.What() + ", cel " + Dimensions(w, h));
                break;
            }
            case CelType::CompressedTilemap: {
                Tilemap& map = content->tilemap;
                content->isTilemap = true;
                map.columns = r.U16("tilemap width");
                map.rows = r.U16("tilemap height");
                map.bitsPerTile = r.U16("bits per tile");
                map.idMask = r.U32("tile id mask");
                map.xFlipMask = r.U32("x-flip mask");
                map.yFlipMask = r.U32("y-flip mask");
                map.diagonalFlipMask = r.U32("diagonal-flip mask");
                r.Skip(10);
                // Tested before the division by 8 below, which then gives exactly 1, 2 or 4 bytes
                // per tile.
                if (map.bitsPerTile != 8 && map.bitsPerTile != 16 && map.bitsPerTile != 32)
                    throw ReadError(r.What() + ": tilemap with " + std::to_string(map.bitsPerTile) +
                                    " bits per tile (expected 8, 16 or 32)");
                CheckCelPixels(r, map.columns, map.rows, "tilemap");
                // A 40x30 map with 32-bit tiles inflates to 40 * 30 * 4 = 4800 bytes.
                uint64_t bytes = uint64_t(map.columns) * map.rows * (map.bitsPerTile / 8);
                CheckInflated(r, bytes);
                KeepStream(*content, r, r.What() + ", tilemap " + Dimensions(map.columns, map.rows));
                break;
            }
        }
        cel.content = std::move(content);
        // The size before the push is the index the cel is about to take, so this line must come
        // before the push.
        onLayer.push_back({frameIndex, frame.cels.size()});
        frame.cels.push_back(std::move(cel));
        userDataTarget_ = UserDataTarget::Cel;
        // The pointer holds until another cel is pushed into this frame, and that push is followed
        // by setting it anew.
        userDataCel_ = &frame.cels.back();
    }

    // Updates entries `first` to `last`. The palette is shared by all palette chunks and grows but
    // does not shrink: size 4 with range 2..3 on an empty palette leaves entries 0 and 1 opaque
    // black.
    void ReadPalette(ByteReader& r) {
        uint32_t size = r.U32("palette size");
        uint32_t first = r.U32("first index");
        uint32_t last = r.U32("last index");
        r.Skip(8);
        if (size > 65536) throw ReadError(r.What() + ": palette of " + std::to_string(size) + " entries (at most 65536)");
        // This also bounds the loop below: `last` is under 65536, so the counter cannot wrap and
        // each index lies within the palette.
        if (first > last || last >= size)
            throw ReadError(r.What() + ": palette range " + std::to_string(first) + ".." + std::to_string(last) +
                            " does not fit a palette of " + std::to_string(size));
        std::vector<Rgba>& palette = document_.palette;
        if (palette.size() < size) palette.resize(size, Rgba{0, 0, 0, 255});
        for (uint32_t i = first; i <= last; ++i) {
            uint16_t flags = r.U16("palette entry flags");
            Rgba& e = palette[i];
            e.r = r.U8("red");
            e.g = r.U8("green");
            e.b = r.U8("blue");
            e.a = r.U8("alpha");
            // The name is not kept, but it has to be read because the next entry starts after it.
            if (flags & 1) r.String("colour name");
        }
        sawNewPalette_ = true;
        userDataTarget_ = UserDataTarget::Sprite;
    }

    // Reads packets, each a gap followed by a run of colours. `index` carries over between
    // packets: skip 2 and count 3 fill entries 2 to 4, and a following skip of 1 starts at entry
    // 6.
    void ReadOldPalette(ByteReader& r, bool sixBit) {
        uint16_t packets = r.U16("packet count");
        uint32_t index = 0;
        for (uint16_t p = 0; p < packets; ++p) {
            index += r.U8("entries to skip");
            uint32_t count = r.U8("colour count");
            // A byte cannot hold 256, so zero stands for a full run.
            if (count == 0) count = 256;
            if (index + count > 256)
                throw ReadError(r.What() + ": old palette packet reaches index " + std::to_string(index + count - 1) +
                                " (at most 255)");
            if (oldPalette_.size() < index + count) oldPalette_.resize(index + count, Rgba{0, 0, 0, 255});
            for (uint32_t i = 0; i < count; ++i, ++index) {
                uint8_t rgb[3];
                for (uint8_t& v : rgb) {
                    v = r.U8("palette colour");
                    // Clamps and then scales 0..63 to 0..255 in whole numbers: 63 gives 255 and 32
                    // gives 129.
                    if (sixBit) v = uint8_t(std::min<unsigned>(v, 63) * 255 / 63);
                }
                oldPalette_[index] = Rgba{rgb[0], rgb[1], rgb[2], 255};
            }
        }
        userDataTarget_ = UserDataTarget::Sprite;
    }

    // Appends the chunk's tags to those already read and points user data at the first new one.
    void ReadTags(ByteReader& r) {
        uint16_t count = r.U16("tag count");
        r.Skip(8);
        firstTagOfChunk_ = document_.tags.size();
        for (uint16_t i = 0; i < count; ++i) {
            Tag tag;
            tag.from = r.U16("tag first frame");
            tag.to = r.U16("tag last frame");
            tag.direction = r.U8("tag direction");
            tag.repeat = r.U16("tag repeat");
            r.Skip(6);
            const uint8_t* rgb = r.Bytes(3, "tag colour");
            // Kept in the tag's user data, where a later user-data chunk may replace it with a
            // colour of its own.
            tag.userData.color = Rgba{rgb[0], rgb[1], rgb[2], 255};
            r.Skip(1);
            tag.name = r.String("tag name");
            // Tags that get past this test satisfy `from` <= `to` < frame count, so both ends are
            // valid frame indices.
            if (tag.from > tag.to || tag.to >= document_.header.frameCount)
                throw ReadError(r.What() + ": tag " + QuotedName(tag.name) + " spans frames " + std::to_string(tag.from) + ".." +
                                std::to_string(tag.to) + " of a file with " + std::to_string(document_.header.frameCount));
            document_.tags.push_back(std::move(tag));
        }
        userDataTarget_ = UserDataTarget::Tag;
        // After a chunk with no tags this equals `tags.size()`, and ReadUserData then drops what
        // follows.
        userDataIndex_ = firstTagOfChunk_;
    }

    // Reads text, colour and properties in that stored order, each present when its flag bit is
    // set, then hands the record to the current target. A sprite, layer, cel or slice takes one
    // record and the target is cleared, so a second one in a row is dropped.
    void ReadUserData(ByteReader& r) {
        UserData data;
        uint32_t flags = r.U32("user data flags");
        if (flags & 1) {
            data.hasText = true;
            data.text = r.String("user data text");
        }
        if (flags & 2) {
            data.hasColor = true;
            const uint8_t* c = r.Bytes(4, "user data colour");
            data.color = Rgba{c[0], c[1], c[2], c[3]};
        }
        // Property maps: kept as stored, for the lists to decode.
        if (flags & 4) data.properties = std::span<const uint8_t>(r.Here(), r.Remaining());
        switch (userDataTarget_) {
            case UserDataTarget::Sprite:
                document_.spriteUserData = std::move(data);
                userDataTarget_ = UserDataTarget::None;
                break;
            case UserDataTarget::Layer:
                document_.layers[userDataIndex_].userData = std::move(data);
                userDataTarget_ = UserDataTarget::None;
                break;
            case UserDataTarget::Cel:
                userDataCel_->userData = std::move(data);
                userDataTarget_ = UserDataTarget::None;
                break;
            case UserDataTarget::Tag:
                // One per tag of the last tags chunk, in order.
                if (userDataIndex_ < document_.tags.size()) {
                    // The target stays on tags and the index moves on, so three tags take the next
                    // three user-data chunks.
                    Tag& tag = document_.tags[userDataIndex_++];
                    // Without this, moving the record in would lose the colour from the tags
                    // chunk. `hasColor` remains false in that case.
                    if (!data.hasColor) data.color = tag.userData.color;
                    tag.userData = std::move(data);
                }
                break;
            case UserDataTarget::Slice:
                document_.slices[userDataIndex_].userData = std::move(data);
                userDataTarget_ = UserDataTarget::None;
                break;
            case UserDataTarget::Tileset:
            // User data after a tileset is read and dropped; having a target of its own keeps it
            // off the layer or cel that came earlier.
            case UserDataTarget::None: break;
        }
    }

    // The slice's flags apply to all its keys: bit 1 adds a centre rectangle to each key record
    // and bit 2 a pivot, in that order. Keys are appended as they are read, so the stated count
    // reserves no memory by itself.
    void ReadSlice(ByteReader& r) {
        Slice slice;
        uint32_t keys = r.U32("slice key count");
        slice.flags = r.U32("slice flags");
        r.Skip(4);
        slice.name = r.String("slice name");
        for (uint32_t k = 0; k < keys; ++k) {
            SliceKey key;
            key.frame = r.U32("slice key frame");
            key.x = r.I32("slice x");
            key.y = r.I32("slice y");
            key.width = r.U32("slice width");
            key.height = r.U32("slice height");
            if (slice.flags & 1) {
                key.hasCenter = true;
                key.centerX = r.I32("centre x");
                key.centerY = r.I32("centre y");
                key.centerWidth = r.U32("centre width");
                key.centerHeight = r.U32("centre height");
            }
            if (slice.flags & 2) {
                key.hasPivot = true;
                key.pivotX = r.I32("pivot x");
                key.pivotY = r.I32("pivot y");
            }
            slice.keys.push_back(key);
        }
        document_.slices.push_back(std::move(slice));
        userDataTarget_ = UserDataTarget::Slice;
        userDataIndex_ = document_.slices.size() - 1;
    }

    // Reads a tileset's description and, when its image is embedded, notes the size and where the
    // stream lies. A tileset without an image is accepted here; Finish refuses it if a tilemap cel
    // uses it.
    void ReadTileset(ByteReader& r) {
        Tileset tileset;
        tileset.id = r.U32("tileset id");
        tileset.flags = r.U32("tileset flags");
        tileset.tileCount = r.U32("tile count");
        tileset.tileWidth = r.U16("tile width");
        tileset.tileHeight = r.U16("tile height");
        tileset.baseIndex = r.I16("base index");
        r.Skip(14);
        tileset.name = r.String("tileset name");
        // These bytes come before the embedded image's fields, so they must be passed over even
        // though nothing in them is kept.
        if (tileset.flags & kTilesetExternal) r.Skip(8, "external tileset reference");
        if (tileset.flags & kTilesetEmbedded) {
            uint32_t compressed = r.U32("tileset data length");
            // The length comes from the file and a span checks nothing, so this has to precede the
            // span made below.
            r.Need(compressed, "tileset image");
            // The tiles are stacked in one column: 10 tiles of 16x16 make an image 16 wide and 160
            // high.
            uint64_t h = uint64_t(tileset.tileHeight) * tileset.tileCount;
            CheckCelPixels(r, tileset.tileWidth, h, "tileset image");
            uint64_t bytes = uint64_t(tileset.tileWidth) * h * document_.BytesPerPixel();
            CheckInflated(r, bytes);
            tileset.image = Image{tileset.tileWidth, uint32_t(h), {}};
            tileset.zlib = std::span<const uint8_t>(r.Here(), compressed);
            tileset.where = r.What() + ", tileset " + QuotedName(tileset.name);
            tileset.hasImage = true;
            r.Skip(compressed);
        }
        // Layers refer to tilesets by id and FindTileset returns the first match, so a repeated id
        // would hide the later one.
        for (const Tileset& other : document_.tilesets)
            if (other.id == tileset.id) throw ReadError(r.What() + ": second tileset with id " + std::to_string(tileset.id));
        document_.tilesets.push_back(std::move(tileset));
        userDataTarget_ = UserDataTarget::Tileset;
    }

    // Settles what depends on the whole file: which palette counts, and whether each tilemap cel
    // has a usable tileset. Tileset chunks may come after the cels that need them, so this cannot
    // be done in ReadCel.
    void Finish() {
        // The old palette is used when no new palette chunk appeared anywhere in the file,
        // whichever kind came first.
        if (!sawNewPalette_ && !oldPalette_.empty()) document_.palette = std::move(oldPalette_);
        for (size_t f = 0; f < document_.frames.size(); ++f)
            for (const Cel& cel : document_.frames[f].cels) {
                // Linked cels share their target's content, so linked tilemaps are checked here as
                // well.
                if (!cel.content->isTilemap) continue;
                const Layer& layer = document_.layers[cel.layer];
                std::string where = "frame " + std::to_string(f) + ", tilemap cel of layer " + QuotedName(layer.name);
                const Tileset* tileset = FindTileset(document_, layer.tilesetIndex);
                if (!tileset) throw ReadError(where + ": tileset " + std::to_string(layer.tilesetIndex) + " is missing");
                if (!tileset->hasImage)
                    throw ReadError(where + ": tileset " + QuotedName(tileset->name) + " is not stored in this file");
                const Tilemap& map = cel.content->tilemap;
                // The four factors are 16-bit values, so `w * h` fits in 64 bits. A 40x30 map of
                // 16x16 tiles expands to 640x480, or 307200 pixels.
                uint64_t w = uint64_t(map.columns) * tileset->tileWidth, h = uint64_t(map.rows) * tileset->tileHeight;
                if (w * h > limits_.maxCelPixels)
                    Exceeded(kCelPixels,
                             LimitError(LimitKind::CelPixels, where + ": tilemap expanded to " + Dimensions(w, h) + " is", w * h,
                                        limits_.maxCelPixels));
            }
    }

    const uint8_t* data_;
    size_t size_;
    // Where the document ends by the header's stated size; at most `size_` once ReadHeader has
    // succeeded.
    size_t end_ = 0;
    const Limits& limits_;
    OverLimit overLimit_;
    bool noted_[kLimitCount] = {};
    Document document_;
    std::vector<int> lastAtLevel_;  // last layer seen at each child level
    struct CelAt {
        uint32_t frame;
        // A position and not a pointer, because the vector of cels may reallocate while its frame
        // is being read.
        size_t index;  // in that frame's cels
    };
    std::vector<std::vector<CelAt>> celsByLayer_;
    // Kept apart from the document's palette, so that Finish can choose once both kinds have had
    // their chance to appear.
    std::vector<Rgba> oldPalette_;
    bool sawNewPalette_ = false;
    UserDataTarget userDataTarget_ = UserDataTarget::None;
    Cel* userDataCel_ = nullptr;  // the cel just read: user data right after it is its own
    // Index into layers, tags or slices, as `userDataTarget_` says; cels use the pointer above.
    size_t userDataIndex_ = 0;
    size_t firstTagOfChunk_ = 0;
};

}  // namespace

// Returns null when no tileset has the id. The pointer leads into `document.tilesets`, so it holds
// as long as that vector is left unchanged.
const Tileset* FindTileset(const Document& document, uint32_t id) {
    for (const Tileset& tileset : document.tilesets)
        if (tileset.id == id) return &tileset;
    return nullptr;
}

// `bytes` must not be null. Moving the shared pointer after parsing leaves the buffer where it is,
// so the document's spans stay valid while `source` holds it.
Document ReadAseFile(std::shared_ptr<const std::vector<uint8_t>> bytes, const Limits& limits, OverLimit overLimit) {
    Document document = Parser(bytes->data(), bytes->size(), limits, overLimit).Run();
    document.source = std::move(bytes);
    return document;
}

// Copies the input, so the caller may release `data` as soon as this returns.
Document ReadAseFile(const uint8_t* data, size_t size, const Limits& limits, OverLimit overLimit) {
    return ReadAseFile(std::make_shared<const std::vector<uint8_t>>(data, data + size), limits, overLimit);
}

namespace {

// A pipe or device has no size to check first: it is read in pieces, and refused as soon as
// it passes the limit.
std::vector<uint8_t> ReadStream(int fd, const Limits& limits) {
    std::vector<uint8_t> bytes;
    for (;;) {
        uint8_t piece[1 << 16];
        const ssize_t n = ::read(fd, piece, sizeof piece);
        // A signal interrupted the call before anything was read, so it is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ReadError(std::string("cannot read: ") + std::strerror(errno));
        if (n == 0) return bytes;
        // Tested before the piece is appended, so `bytes` itself does not grow past the limit; the
        // excess is at most the one 64 KiB piece on the stack.
        if (bytes.size() + size_t(n) > limits.maxFileBytes)
            throw LimitError(LimitKind::FileBytes, "file has at least", bytes.size() + size_t(n), limits.maxFileBytes);
        bytes.insert(bytes.end(), piece, piece + n);
    }
}

}  // namespace

// Loads a whole file, or standard input for "-". A regular file is measured first, so one that is
// too large is refused before any memory is set aside for it.
std::vector<uint8_t> ReadFileBytes(const std::string& path, const Limits& limits) {
    if (path == "-") return ReadStream(STDIN_FILENO, limits);
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) throw ReadError(std::string("cannot open: ") + std::strerror(errno));
    struct stat st {};
    // Nothing has been read through `file` yet, so reading its descriptor directly misses no
    // buffered bytes. If fstat fails, the code goes on as for a regular file.
    if (fstat(fileno(file.get()), &st) == 0 && !S_ISREG(st.st_mode)) return ReadStream(fileno(file.get()), limits);
    if (std::fseek(file.get(), 0, SEEK_END) != 0) throw ReadError(std::string("cannot seek: ") + std::strerror(errno));
    long length = std::ftell(file.get());
    if (length < 0) throw ReadError(std::string("cannot read: ") + std::strerror(errno));
    if (uint64_t(length) > limits.maxFileBytes)
        throw LimitError(LimitKind::FileBytes, "file has", uint64_t(length), limits.maxFileBytes);
    std::rewind(file.get());
    std::vector<uint8_t> bytes = Making("room for the file's bytes", uint64_t(length),
                                        [&] { return std::vector<uint8_t>(static_cast<size_t>(length)); });
    // An empty file skips the read and gives an empty vector, which ReadHeader later refuses as
    // too short.
    if (length && std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        throw ReadError(std::string("cannot read: ") + std::strerror(errno));
    return bytes;
}

}  // namespace asefile
