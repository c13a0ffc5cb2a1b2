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

#include "LibpngWrite.h"
#include "flatten/png/Png.h"

namespace {

// WritePng hands the encoded bytes to the callback in pieces. Appending each piece as it arrives
// rebuilds the whole PNG, so the timed figure includes the cost of growing this vector.
std::vector<uint8_t> Gathered(uint32_t w, uint32_t h, const asefile::Rgba* pixels, flatten::PngCompression c, unsigned threads) {
    std::vector<uint8_t> bytes;
    flatten::WritePng(
        w, h, pixels, c, [&](const uint8_t* d, size_t n) { bytes.insert(bytes.end(), d, d + n); }, threads);
    return bytes;
}

// Best of three rounds, in seconds, and the bytes.
std::pair<double, size_t> Time(const std::function<std::vector<uint8_t>()>& encode) {
    // The start value is larger than a real round's time, so the first round replaces it. The
    // minimum is kept because outside load can only make a round slower.
    double best = 1e30;
    size_t size = 0;
    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        // The encoder's result is a temporary that dies at the end of this statement, so freeing
        // it is timed too. The size kept is that of the last round.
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
    // x and y are the top left corner of the next image, and shelf is the tallest image placed on
    // the current row of images.
    uint32_t x = 0, y = 0, shelf = 0;
    for (int round = 0; y < kSide; ++round)
        for (int i = 2; i < argc && y < kSide; ++i) {
            const asefile::RgbaImage png = flatten::ReadPng(argv[i]);
            if (png.width > kSide) continue;
            // An image that would cross the right edge starts a new shelf. With x at 4000 and a
            // width of 200, 4200 exceeds 4096, so x returns to 0 and y moves down by the tallest
            // height so far.
            if (x + png.width > kSide) x = 0, y += shelf, shelf = 0;
            // Rows past the bottom edge are cut off here, and the width was checked above, so the
            // copy stays inside the sheet.
            for (uint32_t r = 0; r < png.height && y + r < kSide; ++r)
                std::copy_n(png.pixels.begin() + long(size_t(r) * png.width), png.width,
                            sheet.begin() + long(size_t(y + r) * kSide + x));
            x += png.width;
            shelf = std::max(shelf, png.height);
        }
    const asefile::Rgba* p = sheet.data();
    const auto fastBefore = Time([&] { return LibpngWrite(kSide, kSide, p, {PNG_FILTER_SUB, 1, 0}); });
    // All three settings are encoded and the smallest result is kept, so the time is the sum of
    // three encodings while the size is that of one.
    const auto bestBefore = Time([&] {
        std::vector<uint8_t> smallest;
        for (LibpngSetting s :
             {LibpngSetting{PNG_ALL_FILTERS, 9, 9}, LibpngSetting{PNG_FILTER_NONE, 9, 9}, LibpngSetting{0, 0, 0}}) {
            std::vector<uint8_t> bytes = LibpngWrite(kSide, kSide, p, s);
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
        // Speed-ups divide the earlier time by the new one: 3.0 s against 0.5 s prints 6.00x. The
        // size ratio is the other way up, so a figure below 1 means the banded file is smaller.
        std::printf(
            "%s: before %.3f s %zu B | bands, 1 thread %.3f s %zu B | bands, %u threads %.3f s %zu B | "
            "speed-up %.2fx (1 thread %.2fx), size %.4f of before\n",
            name, before.first, before.second, one.first, one.second, threads, many.first, many.second, before.first / many.first,
            before.first / one.first, double(many.second) / double(before.second));
    }
}
