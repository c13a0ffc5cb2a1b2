#include "flatten/png/Png.h"

#include "flatten/png/PngBands.h"
#include "flatten/png/PngDeflate.h"
#include "flatten/png/PngFilterChoice.h"

#include <png.h>

#include <csetjmp>
#include <exception>
#include <stdexcept>

namespace flatten {

const char* PngCompressionName(PngCompression compression) {
    switch (compression) {
        case PngCompression::Fast: return "fast";
        case PngCompression::Best: return "best";
        default: return "default";
    }
}

namespace {

// libpng reports errors by longjmp; nothing may throw through its frames, so failures are
// kept here and raised once the encoder has returned.
struct WriteState {
    const ByteSink* sink = nullptr;
    std::exception_ptr sinkError;
    std::string message;
};

void OnError(png_structp png, png_const_charp message) {
    static_cast<WriteState*>(png_get_error_ptr(png))->message = message;
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void OnWrite(png_structp png, png_bytep data, size_t size) {
    auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        (*state->sink)(data, size);
    } catch (...) {
        state->sinkError = std::current_exception();
        failed = true;
    }
    if (failed) png_error(png, "output refused");
}

void OnFlush(png_structp) {}

// How one encoding runs; the zeros keep libpng's own defaults (adaptive filtering, zlib
// level 6), which give the default setting's bytes with IDAT chunks of 8192 bytes.
struct Settings {
    int filters = 0;
    int level = 0;
    int memoryLevel = 0;
};

// Images beyond 2048² (large sheets) are deflated in bands by zlib, on several threads:
// libdeflate takes the filtered image and its compressed copy whole, two more image-sized
// buffers, and cannot end a stream where another is to follow.
constexpr uint64_t kMostPixelsDeflatedWhole = 2048 * 2048;
constexpr Settings kStreamedFast{PNG_FILTER_SUB, 1, 0};
// The highest zlib level with adaptive filters (gradients, photos) and with none (pixel art),
// and the default too, so that best never comes out larger.
constexpr Settings kStreamedBestCandidates[] = {{PNG_ALL_FILTERS, 9, 9}, {PNG_FILTER_NONE, 9, 9}, {}};

PngPixels Rgba(uint32_t width, uint32_t height, const asefile::Rgba* pixels) {
    return PngPixels{width, height, reinterpret_cast<const uint8_t*>(pixels), 4, nullptr};
}
// libdeflate's fastest level; Up keeps most of the gain of per-row filters on
// gradients and noise at the cost of one subtraction, and loses little on flat pixel art.
constexpr int kFastLevel = 1;
constexpr RowFilter kFastFilter = RowFilter::Up;
// Small images (most sprites): fast keeps zlib's level 1, whose set-up costs less than
// libdeflate's and whose file is often a few bytes smaller there; best tries zlib's files
// too, which can win by a few bytes where an image is only a few blocks.
constexpr uint64_t kMostPixelsTryingZlib = 128 * 128;

// libpng's flag for each RowFilter.
constexpr int kLibpngFilters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH};

bool Encode(png_structp png, png_infop info, uint32_t width, uint32_t height, const asefile::Rgba* pixels,
            const Settings& settings) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (settings.filters) png_set_filter(png, PNG_FILTER_TYPE_BASE, settings.filters);
    if (settings.level) png_set_compression_level(png, settings.level);
    if (settings.memoryLevel) png_set_compression_mem_level(png, settings.memoryLevel);
    png_write_info(png, info);
    // libpng's adaptive filters (the default) are chosen in one pass of vectors and named to
    // it row by row, so it filters each row once. The first row keeps libpng's own choice: it
    // settles the zlib strategy on the filters it was given then. Images one pixel wide or
    // high have fewer filters to choose from, and keep libpng's choice throughout.
    const bool choose = !settings.filters && width > 1 && height > 1;
    const auto* bytes = reinterpret_cast<const uint8_t*>(pixels);
    const size_t n = size_t(width) * 4;
    for (uint32_t y = 0; y < height; ++y) {
        if (choose && y > 0)
            png_set_filter(png, PNG_FILTER_TYPE_BASE,
                           kLibpngFilters[size_t(ChooseRowFilter(bytes + y * n, bytes + (y - 1) * n, n, 4))]);
        png_write_row(png, bytes + y * n);
    }
    png_write_end(png, nullptr);
    return true;
}


void WriteOnce(uint32_t width, uint32_t height, const asefile::Rgba* pixels, const Settings& settings, const ByteSink& sink) {
    WriteState state;
    state.sink = &sink;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("cannot encode PNG: out of memory");
    }
    png_set_write_fn(png, &state, OnWrite, OnFlush);
    const bool done = Encode(png, info, width, height, pixels, settings);
    png_destroy_write_struct(&png, &info);
    if (state.sinkError) std::rethrow_exception(state.sinkError);
    if (!done) throw std::runtime_error("cannot encode PNG: " + state.message);
}

std::vector<uint8_t> Gathered(uint32_t width, uint32_t height, const asefile::Rgba* pixels, const Settings& settings) {
    std::vector<uint8_t> bytes;
    WriteOnce(width, height, pixels, settings,
              [&](const uint8_t* data, size_t size) { bytes.insert(bytes.end(), data, data + size); });
    return bytes;
}

}  // namespace

void WritePng(uint32_t width, uint32_t height, const asefile::Rgba* pixels, PngCompression compression, const ByteSink& sink,
              unsigned threads) {
    switch (compression) {
        case PngCompression::Default: return WriteOnce(width, height, pixels, Settings{}, sink);
        case PngCompression::Fast: {
            const uint64_t count = uint64_t(width) * height;
            if (count > kMostPixelsDeflatedWhole) return WriteBandedPng(Rgba(width, height, pixels), {false, threads, 0}, sink);
            if (count <= kMostPixelsTryingZlib) return WriteOnce(width, height, pixels, kStreamedFast, sink);
            thread_local std::vector<uint8_t> bytes;  // frame-sized, and the next frame needs as much
            WriteDeflatedPng(width, height, pixels, kFastFilter, kFastLevel, bytes);
            return sink(bytes.data(), bytes.size());
        }
        case PngCompression::Best: {
            const uint64_t count = uint64_t(width) * height;
            std::vector<uint8_t> smallest, bytes;
            auto keep = [&] {
                if (smallest.empty() || bytes.size() < smallest.size()) smallest.swap(bytes);
            };
            if (count > kMostPixelsDeflatedWhole) {
                WriteBandedPng(Rgba(width, height, pixels), {true, threads, 0},
                               [&](const uint8_t* data, size_t size) { bytes.insert(bytes.end(), data, data + size); });
                keep();
                // Each band starts its own blocks, some 30 bytes; where the image packs beyond
                // 256:1 (flat or scaled-up art) that is a share worth the one-thread files,
                // which are quick to make there.
                if (smallest.size() * 256 < count * 4)
                    for (const Settings& candidate : kStreamedBestCandidates) {
                        bytes = Gathered(width, height, pixels, candidate);
                        keep();
                    }
                return sink(smallest.data(), smallest.size());
            }
            if (count <= kMostPixelsTryingZlib)
                for (const Settings& candidate : kStreamedBestCandidates) {
                    bytes = Gathered(width, height, pixels, candidate);
                    keep();
                }
            WriteSmallestDeflatedPng(Rgba(width, height, pixels), bytes);
            keep();
            sink(smallest.data(), smallest.size());
        }
    }
}

std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, const std::vector<asefile::Rgba>& pixels,
                               PngCompression compression) {
    std::vector<uint8_t> bytes;
    WritePng(width, height, pixels.data(), compression,
             [&](const uint8_t* data, size_t size) { bytes.insert(bytes.end(), data, data + size); });
    return bytes;
}

asefile::RgbaImage ReadPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        throw std::runtime_error(path + ": cannot read PNG: " + image.message);
    image.format = PNG_FORMAT_RGBA;
    asefile::RgbaImage out;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(size_t(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        throw std::runtime_error(path + ": cannot decode PNG: " + image.message);
    }
    return out;
}

}  // namespace flatten
