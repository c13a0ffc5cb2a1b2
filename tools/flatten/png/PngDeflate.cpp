#include "flatten/png/PngDeflate.h"

#include "flatten/png/PngFilterChoice.h"

#include <libdeflate.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

namespace flatten {

namespace {

inline uint8_t Paeth(uint8_t a, uint8_t b, uint8_t c) {
    const int p = int(a) + int(b) - int(c);
    const int pa = std::abs(p - int(a)), pb = std::abs(p - int(b)), pc = std::abs(p - int(c));
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// One row with one filter into `out` (row bytes, without the type byte); `up` is the row
// above, or zeros for the first.
void FilterRow(RowFilter filter, const uint8_t* row, const uint8_t* up, size_t n, size_t kBpp, uint8_t* out) {
    switch (filter) {
        case RowFilter::Sub:
            for (size_t i = 0; i < kBpp && i < n; ++i) out[i] = row[i];
            for (size_t i = kBpp; i < n; ++i) out[i] = uint8_t(row[i] - row[i - kBpp]);
            return;
        case RowFilter::Up:
            for (size_t i = 0; i < n; ++i) out[i] = uint8_t(row[i] - up[i]);
            return;
        case RowFilter::Average:
            for (size_t i = 0; i < kBpp && i < n; ++i) out[i] = uint8_t(row[i] - (up[i] >> 1));
            for (size_t i = kBpp; i < n; ++i) out[i] = uint8_t(row[i] - ((unsigned(row[i - kBpp]) + up[i]) >> 1));
            return;
        case RowFilter::Paeth:
            for (size_t i = 0; i < kBpp && i < n; ++i) out[i] = uint8_t(row[i] - up[i]);
            for (size_t i = kBpp; i < n; ++i) out[i] = uint8_t(row[i] - Paeth(row[i - kBpp], up[i], up[i - kBpp]));
            return;
        default: std::memcpy(out, row, n);
    }
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    out.insert(out.end(), b, b + 4);
}

// A chunk whose data already sits at the end of `out` after its length and type.
void CloseChunk(std::vector<uint8_t>& out, size_t start) {
    const size_t length = out.size() - start - 8;
    for (int i = 0; i < 4; ++i) out[start + size_t(i)] = uint8_t(length >> (24 - 8 * i));
    PutU32(out, uint32_t(libdeflate_crc32(0, out.data() + start + 4, length + 4)));
}

size_t OpenChunk(std::vector<uint8_t>& out, const char* type) {
    const size_t start = out.size();
    PutU32(out, 0);
    out.insert(out.end(), type, type + 4);
    return start;
}

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// One compressor per level and thread, made once: the high levels' tables are large, and a
// run encodes many images on the same threads.
libdeflate_compressor* Compressor(int level) {
    thread_local std::array<std::unique_ptr<libdeflate_compressor, CompressorFree>, 13> compressors;
    auto& c = compressors[size_t(level)];
    if (!c) c.reset(libdeflate_alloc_compressor(level));
    if (!c) throw std::bad_alloc();
    return c.get();
}

}  // namespace

void FilterRows(const PngPixels& image, RowFilter filter, std::vector<uint8_t>& out, const uint8_t* above) {
    const size_t bpp = image.channels, n = size_t(image.width) * bpp;
    out.resize((n + 1) * image.height);
    std::vector<uint8_t> zeros(filter == RowFilter::None ? 0 : n, 0);
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = image.bytes + size_t(y) * n;
        const uint8_t* up = y ? row - n : above ? above : zeros.data();
        uint8_t* target = out.data() + size_t(y) * (n + 1);
        // Per row: the same heuristic the default setting hands to libpng.
        const RowFilter rowFilter = filter == RowFilter::Adaptive ? ChooseRowFilter(row, up, n, bpp) : filter;
        target[0] = uint8_t(rowFilter);
        FilterRow(rowFilter, row, up, n, bpp, target + 1);
    }
}

void WriteDeflatedPng(const PngPixels& image, RowFilter filter, int level, std::vector<uint8_t>& out) {
    // Kept per thread: the filtered rows are frame-sized, and the thread's next frame needs
    // as much again (a fresh block would be faulted in page by page).
    thread_local std::vector<uint8_t> rows;
    FilterRows(image, filter, rows);
    libdeflate_compressor* compressor = Compressor(level);

    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.assign(kSignature, kSignature + 8);
    size_t chunk = OpenChunk(out, "IHDR");
    PutU32(out, image.width);
    PutU32(out, image.height);
    const uint8_t colorType = image.channels == 4 ? 6 : image.channels == 2 ? 4 : 3;
    const uint8_t header[5] = {8, colorType, 0, 0, 0};  // depth, colour type, deflate, adaptive filtering, no interlace
    out.insert(out.end(), header, header + 5);
    CloseChunk(out, chunk);
    chunk = OpenChunk(out, "sRGB");
    out.push_back(0);  // perceptual
    CloseChunk(out, chunk);
    if (image.palette) {
        chunk = OpenChunk(out, "PLTE");
        size_t alphas = 0;  // entries up to the last that is not opaque; the rest default to opaque
        for (size_t i = 0; i < image.palette->size(); ++i) {
            const asefile::Rgba c = (*image.palette)[i];
            out.insert(out.end(), {c.r, c.g, c.b});
            if (c.a != 255) alphas = i + 1;
        }
        CloseChunk(out, chunk);
        if (alphas) {
            chunk = OpenChunk(out, "tRNS");
            for (size_t i = 0; i < alphas; ++i) out.push_back((*image.palette)[i].a);
            CloseChunk(out, chunk);
        }
    }

    // One IDAT (a chunk holds up to 2^31 - 1 bytes; a frame within the canvas limit
    // compresses to far less), compressed straight into place.
    chunk = OpenChunk(out, "IDAT");
    const size_t bound = libdeflate_zlib_compress_bound(compressor, rows.size());
    if (bound > 0x7fffffffu - 64) throw std::runtime_error("cannot encode PNG: the image is too large");
    const size_t at = out.size();
    out.resize(at + bound);
    const size_t size = libdeflate_zlib_compress(compressor, rows.data(), rows.size(), out.data() + at, bound);
    if (size == 0) throw std::runtime_error("cannot encode PNG: compression failed");
    out.resize(at + size);
    CloseChunk(out, chunk);
    chunk = OpenChunk(out, "IEND");
    CloseChunk(out, chunk);
}

void WriteSmallestDeflatedPng(const PngPixels& image, std::vector<uint8_t>& out) {
    std::vector<uint8_t> bytes;
    out.clear();
    RowFilter chosen = RowFilter::None;
    for (RowFilter filter : {RowFilter::None, RowFilter::Up, RowFilter::Adaptive}) {
        WriteDeflatedPng(image, filter, 9, bytes);
        if (out.empty() || bytes.size() < out.size()) {
            out.swap(bytes);
            chosen = filter;
        }
    }
    WriteDeflatedPng(image, chosen, 12, bytes);
    if (bytes.size() < out.size()) out.swap(bytes);
}

}  // namespace flatten
