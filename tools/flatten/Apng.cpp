/*
 * Encodes a list of equally sized RGBA frames as one animated PNG held in memory. EncodeApng
 * writes the signature and header chunks, then for each frame a control chunk followed by its
 * pixels. The first frame covers the whole canvas; later ones carry only the rectangle that
 * differs from the frame before, which ImageData filters and deflates. Chunk frames every piece
 * with its length and checksum, and one sequence counter runs through the control and later data
 * chunks, so the order of writing matters.
 */
#include "flatten/Apng.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace flatten {

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
// Big-endian like Put32; bits above the low 16 are dropped, so callers pass at most 0xffff. 1000
// becomes 03 E8.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// The length counts the data alone, while the CRC covers type and data but not the length; hence
// `start` is taken after the length is written.
void Chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    Put32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// Picks whichever of left, above and upper left is nearest to a + b - c. Ties go to a, then b, an
// order decoders repeat, so it must not change. With a=10, b=20, c=12, p is 18, the distances are
// 8, 2 and 6, and b wins.
uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// The box's rows, each filtered the way whose bytes sum smallest (as signed), deflated.
std::vector<uint8_t> ImageData(const std::vector<asefile::Rgba>& pixels, uint32_t width, const Box& box) {
    const size_t stride = size_t(box.width) * 4;
    // `previous` starts as zeros because the row above the box's first row counts as zero, even
    // when the canvas has pixels there.
    std::vector<uint8_t> raw, previous(stride, 0), row(stride), best, candidate(stride);
    raw.reserve((stride + 1) * box.height);
    for (uint32_t y = 0; y < box.height; ++y) {
        std::memcpy(row.data(), pixels.data() + size_t(box.y + y) * width + box.x, stride);
        uint64_t bestScore = UINT64_MAX;
        uint8_t bestFilter = 0;
        for (uint8_t filter = 0; filter < 5; ++filter) {
            uint64_t score = 0;
            for (size_t i = 0; i < stride; ++i) {
                const int a = i >= 4 ? row[i - 4] : 0, b = previous[i], c = i >= 4 ? previous[i - 4] : 0;
                const int predicted = filter == 0 ? 0 : filter == 1 ? a : filter == 2 ? b : filter == 3 ? (a + b) / 2 : Paeth(a, b, c);
                candidate[i] = uint8_t(row[i] - predicted);
                // A byte of 250 stands for -6 and adds 6 to the score.
                score += candidate[i] < 128 ? candidate[i] : 256 - candidate[i];
            }
            // On a tie the lower filter number stays.
            if (score < bestScore) bestScore = score, bestFilter = filter, best = candidate;
        }
        raw.push_back(bestFilter);
        raw.insert(raw.end(), best.begin(), best.end());
        // Prediction needs the unfiltered row above, so `row` is kept, not `best`; the old buffer
        // is overwritten by the next copy.
        previous.swap(row);
    }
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
    // The first frame sets the size for all: later images are indexed with this width and must
    // match it.
    const uint32_t width = frames[0].image->width, height = frames[0].image->height;
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}, data;
    Put32(data, width), Put32(data, height);
    data.insert(data.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, adaptive filters, not interlaced
    Chunk(out, "IHDR", data);
    data.clear();
    Put32(data, uint32_t(frames.size())), Put32(data, options.plays);
    Chunk(out, "acTL", data);

    uint32_t sequence = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const std::vector<asefile::Rgba>& pixels = frames[i].image->pixels;
        Box box{0, 0, width, height};
        if (i > 0) {
            box = ChangedBox(frames[i - 1].image->pixels, pixels, width, height);
            // A frame equal to the one before still needs a rectangle to carry its delay, so one
            // pixel is sent again.
            if (box.width == 0) box = {0, 0, 1, 1};
        }
        data.clear();
        // Three frames of one piece each number their chunks fcTL 0, fcTL 1, fdAT 2, fcTL 3, fdAT
        // 4; IDAT takes no number.
        Put32(data, sequence++);
        Put32(data, box.width), Put32(data, box.height), Put32(data, box.x), Put32(data, box.y);
        // The delay is a fraction of a second: milliseconds over 1000, or over 100 when the
        // count is too large for 16 bits (durations are at most 65535 ms, so 655.35 s).
        const uint32_t ms = frames[i].durationMs;
        if (ms <= 0xffff) Put16(data, ms), Put16(data, 1000);
        else Put16(data, std::min<uint32_t>(ms / 10, 0xffff)), Put16(data, 100);
        // The next box holds only differences from this frame, so its pixels must still be on the
        // canvas.
        data.push_back(0);  // leave the frame in place
        data.push_back(0);  // replace the rectangle's pixels, alpha included
        Chunk(out, "fcTL", data);
        const std::vector<uint8_t> image = ImageData(pixels, width, box);
        // Chunks stay well under the 2^31 limit; large frames are split.
        constexpr size_t kPiece = size_t(1) << 30;
        for (size_t at = 0; at < image.size() || at == 0; at += kPiece) {
            const size_t n = std::min(kPiece, image.size() - at);
            data.clear();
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
