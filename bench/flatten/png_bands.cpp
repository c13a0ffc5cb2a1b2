// Large sheets at the fast and best settings: one image deflated in bands on several threads,
// against one thread and against the former zlib-through-libpng paths, in one run.
//   png_bands THREADS FILE.png...   (the PNGs are packed in shelves into a 4096² sheet)
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "flatten/Png.h"

namespace {

struct Setting {
    int filters, level, memoryLevel;  // zeros: libpng's defaults
};

// What the large-image settings were: libpng and zlib, whole image on one thread.
std::vector<uint8_t> Libpng(uint32_t w, uint32_t h, const asefile::Rgba* pixels, Setting s) {
    std::vector<uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, size_t size) {
            auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            out->insert(out->end(), data, data + size);
        },
        nullptr);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (s.filters) png_set_filter(png, PNG_FILTER_TYPE_BASE, s.filters);
    if (s.level) png_set_compression_level(png, s.level);
    if (s.memoryLevel) png_set_compression_mem_level(png, s.memoryLevel);
    png_write_info(png, info);
    for (uint32_t y = 0; y < h; ++y) png_write_row(png, reinterpret_cast<png_const_bytep>(pixels + size_t(y) * w));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

std::vector<uint8_t> Gathered(uint32_t w, uint32_t h, const asefile::Rgba* pixels, flatten::PngCompression c, unsigned threads) {
    std::vector<uint8_t> bytes;
    flatten::WritePng(w, h, pixels, c, [&](const uint8_t* d, size_t n) { bytes.insert(bytes.end(), d, d + n); }, threads);
    return bytes;
}

// Best of three rounds, in seconds, and the bytes.
std::pair<double, size_t> Time(const std::function<std::vector<uint8_t>()>& encode) {
    double best = 1e30;
    size_t size = 0;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        size = encode().size();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return {best, size};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: png_bands THREADS FILE.png...\n");
        return 2;
    }
    const unsigned threads = unsigned(std::atoi(argv[1]));
    constexpr uint32_t kSide = 4096;
    std::vector<asefile::Rgba> sheet(size_t(kSide) * kSide);
    uint32_t x = 0, y = 0, shelf = 0;
    for (int round = 0; y < kSide; ++round)
        for (int i = 2; i < argc && y < kSide; ++i) {
            const flatten::DecodedPng png = flatten::ReadPng(argv[i]);
            if (png.width > kSide) continue;
            if (x + png.width > kSide) x = 0, y += shelf, shelf = 0;
            for (uint32_t r = 0; r < png.height && y + r < kSide; ++r)
                std::copy_n(png.pixels.begin() + long(size_t(r) * png.width), png.width, sheet.begin() + long(size_t(y + r) * kSide + x));
            x += png.width;
            shelf = std::max(shelf, png.height);
        }
    const asefile::Rgba* p = sheet.data();
    const auto fastBefore = Time([&] { return Libpng(kSide, kSide, p, {PNG_FILTER_SUB, 1, 0}); });
    const auto bestBefore = Time([&] {
        std::vector<uint8_t> smallest;
        for (Setting s : {Setting{PNG_ALL_FILTERS, 9, 9}, Setting{PNG_FILTER_NONE, 9, 9}, Setting{0, 0, 0}}) {
            std::vector<uint8_t> bytes = Libpng(kSide, kSide, p, s);
            if (smallest.empty() || bytes.size() < smallest.size()) smallest.swap(bytes);
        }
        return smallest;
    });
    std::printf("4096x4096 sheet of %d PNGs; before: libpng + zlib on one thread; bands: %u threads\n", argc - 2, threads);
    for (auto [name, setting, before] : {std::tuple{"fast", flatten::PngCompression::Fast, fastBefore},
                                         std::tuple{"best", flatten::PngCompression::Best, bestBefore}}) {
        const flatten::PngCompression c = setting;  // a local the lambdas can capture
        const auto one = Time([&] { return Gathered(kSide, kSide, p, c, 1); });
        const auto many = Time([&] { return Gathered(kSide, kSide, p, c, threads); });
        std::printf("%s: before %.3f s %zu B | bands, 1 thread %.3f s %zu B | bands, %u threads %.3f s %zu B | "
                    "speed-up %.2fx (1 thread %.2fx), size %.4f of before\n",
                    name, before.first, before.second, one.first, one.second, threads, many.first, many.second,
                    before.first / many.first, before.first / one.first, double(many.second) / double(before.second));
    }
}
