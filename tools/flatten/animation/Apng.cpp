/*
 * Writes an animated PNG into memory. One palette is sought across all frames, and if they hold
 * too many colours the whole file is RGBA instead. The first frame is stored whole; each later one
 * stores only the rectangle that differs from the frame before, which works because every frame is
 * left in place for the next to draw over. Rows are filtered, deflated with zlib and wrapped in
 * checksummed chunks, with one sequence counter running through the animation chunks.
 */
#include "flatten/animation/Apng.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace flatten {

namespace {

// PNG numbers are big-endian, so the high byte goes first.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void Chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    Put32(out, uint32_t(data.size()));
    // Taken after the length is written, because the checksum covers the type and data but not the
    // length.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// Ties go to a, then b, then c. Decoders repeat this exact choice, so changing the order would
// corrupt the rows.
uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Alpha sits in the low byte, where FindPalette's sort picks it out with & 0xff.
uint32_t Key(const asefile::Rgba& c) { return uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | c.a; }

// Up to 256 colours of every frame, translucent ones first (so the alpha table is short),
// with their indices; empty when there are more.
struct Palette {
    // A colour's position is its index. An empty list also tells the encoder to write RGBA.
    std::vector<asefile::Rgba> colours;
    std::unordered_map<uint32_t, uint8_t> index;
};
// Works in two passes: the first collects distinct keys with 0 as a placeholder index, the second
// numbers them once sorted.
Palette FindPalette(const std::vector<AnimationFrame>& frames) {
    Palette p;
    std::vector<uint32_t> keys;
    uint32_t last = 0;
    bool any = false;
    for (const AnimationFrame& f : frames)
        for (const asefile::Rgba& c : f.image->pixels) {
            const uint32_t key = Key(c);
            // any is needed because transparent black has key 0, the starting value of last, and
            // would otherwise be skipped as a repeat.
            if (any && key == last) continue;  // runs of one colour are common
            any = true, last = key;
            if (p.index.emplace(key, 0).second) {
                keys.push_back(key);
                if (keys.size() > 256) return {};
            }
        }
    // Sorts by alpha, then by the whole key, so the palette does not depend on the order pixels
    // were met or on hash order.
    std::sort(keys.begin(), keys.end(), [](uint32_t a, uint32_t b) { return std::pair(a & 0xff, a) < std::pair(b & 0xff, b); });
    for (uint32_t key : keys) {
        p.index[key] = uint8_t(p.colours.size());
        p.colours.push_back({uint8_t(key >> 24), uint8_t(key >> 16), uint8_t(key >> 8), uint8_t(key)});
    }
    return p;
}

// The box's rows (palette indices, or RGBA), each filtered the way whose bytes sum smallest
// (as signed), deflated.
std::vector<uint8_t> ImageData(const std::vector<asefile::Rgba>& pixels, uint32_t width, const Box& box, const Palette& palette) {
    // Filters compare whole pixels, so their left neighbour is 4 bytes back in RGBA and 1 in
    // palette rows.
    const size_t bpp = palette.colours.empty() ? 4 : 1, stride = size_t(box.width) * bpp;
    // previous starts as zeros because PNG treats the row above the first as zero.
    std::vector<uint8_t> raw, previous(stride, 0), row(stride), best, candidate(stride);
    raw.reserve((stride + 1) * box.height);
    for (uint32_t y = 0; y < box.height; ++y) {
        const asefile::Rgba* source = pixels.data() + size_t(box.y + y) * width + box.x;
        if (bpp == 4) std::memcpy(row.data(), source, stride);
        else
            for (uint32_t x = 0; x < box.width; ++x) row[x] = palette.index.at(Key(source[x]));
        uint64_t bestScore = UINT64_MAX;
        uint8_t bestFilter = 0;
        for (uint8_t filter = 0; filter < 5; ++filter) {
            uint64_t score = 0;
            for (size_t i = 0; i < stride; ++i) {
                const int a = i >= bpp ? row[i - bpp] : 0, b = previous[i], c = i >= bpp ? previous[i - bpp] : 0;
                const int predicted = filter == 0   ? 0
                                      : filter == 1 ? a
                                      : filter == 2 ? b
                                      : filter == 3 ? (a + b) / 2
                                                    : Paeth(a, b, c);
                candidate[i] = uint8_t(row[i] - predicted);
                // Counts a byte by its distance from 0 as a signed value: 255 is -1 and adds 1,
                // 128 adds 128.
                score += candidate[i] < 128 ? candidate[i] : 256 - candidate[i];
            }
            // A strict comparison, so on a tie the lower filter number wins.
            if (score < bestScore) bestScore = score, bestFilter = filter, best = candidate;
        }
        raw.push_back(bestFilter);
        raw.insert(raw.end(), best.begin(), best.end());
        // previous must hold the unfiltered row, which the next row is predicted from. The old
        // buffer left in row is fully overwritten on the next pass.
        previous.swap(row);
    }
    // The bound leaves room for the worst case; compress2 then sets size to the length really
    // used.
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(size);
    if (compress2(packed.data(), &size, raw.data(), uLong(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("APNG encoder: deflate failed");
    packed.resize(size);
    return packed;
}

}  // namespace

std::vector<uint8_t> EncodeApng(const std::vector<AnimationFrame>& frames, const AnimationOptions& options) {
    if (frames.empty()) throw std::runtime_error("APNG encoder: no frames");
    // The first frame sets the canvas, and every other frame is read with this width and height.
    const uint32_t width = frames[0].image->width, height = frames[0].image->height;
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}, data;
    const Palette palette = FindPalette(frames);
    Put32(data, width), Put32(data, height);
    // 8 bits a sample, palette or RGBA; deflate, adaptive filters, not interlaced.
    data.insert(data.end(), {8, uint8_t(palette.colours.empty() ? 6 : 3), 0, 0, 0});
    Chunk(out, "IHDR", data);
    if (!palette.colours.empty()) {
        std::vector<uint8_t> colours, alphas;
        for (const asefile::Rgba& c : palette.colours) {
            colours.insert(colours.end(), {c.r, c.g, c.b});
            // Opaque colours sort last, so the alphas line up with the first palette entries and
            // the rest count as opaque: 0, 128, 255, 255 needs just two bytes.
            if (c.a != 255) alphas.push_back(c.a);
        }
        Chunk(out, "PLTE", colours);
        if (!alphas.empty()) Chunk(out, "tRNS", alphas);
    }
    data.clear();
    Put32(data, uint32_t(frames.size())), Put32(data, options.plays);
    Chunk(out, "acTL", data);

    // Shared by fcTL and fdAT chunks and must have no gaps. With unsplit data, frame 0 uses 0,
    // frame 1 uses 1 and 2, frame 2 uses 3 and 4.
    uint32_t sequence = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const std::vector<asefile::Rgba>& pixels = frames[i].image->pixels;
        Box box{0, 0, width, height};
        if (i > 0) {
            box = ChangedBox(frames[i - 1].image->pixels, pixels, width, height);
            // A frame cannot have an empty rectangle, so an unchanged one redraws a single pixel
            // and still keeps its duration.
            if (box.width == 0) box = {0, 0, 1, 1};
        }
        data.clear();
        Put32(data, sequence++);
        Put32(data, box.width), Put32(data, box.height), Put32(data, box.x), Put32(data, box.y);
        // The delay is a fraction of a second: milliseconds over 1000, or over 100 when the
        // count is too large for 16 bits (durations are at most 65535 ms, so 655.35 s).
        const uint32_t ms = frames[i].durationMs;
        // 70 ms is written as 70/1000, while 70000 ms becomes 7000/100.
        if (ms <= 0xffff) Put16(data, ms), Put16(data, 1000);
        else Put16(data, std::min<uint32_t>(ms / 10, 0xffff)), Put16(data, 100);
        // ChangedBox compares with the previous full image, so that image must still be on the
        // canvas.
        data.push_back(0);  // leave the frame in place
        data.push_back(0);  // replace the rectangle's pixels, alpha included
        Chunk(out, "fcTL", data);
        const std::vector<uint8_t> image = ImageData(pixels, width, box, palette);
        // Chunks stay well under the 2^31 limit; large frames are split.
        constexpr size_t kPiece = size_t(1) << 30;
        // The at == 0 test lets the body run once even for empty data.
        for (size_t at = 0; at < image.size() || at == 0; at += kPiece) {
            const size_t n = std::min(kPiece, image.size() - at);
            data.clear();
            // Each fdAT piece takes its own sequence number; the first frame's IDAT chunks carry
            // none.
            if (i > 0) Put32(data, sequence++);
            data.insert(data.end(), image.begin() + long(at), image.begin() + long(at + n));
            Chunk(out, i == 0 ? "IDAT" : "fdAT", data);
            if (image.empty()) break;
        }
    }
    Chunk(out, "IEND", {});
    return out;
}

}  // namespace flatten
