// Large images deflated in bands on several threads: one valid zlib stream (inflated whole,
// checksum and all) that decodes to the same pixels, with the same bytes on any thread count.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <random>

#include "flatten/png/Png.h"
#include "flatten/png/PngBands.h"

namespace flattener_test {
namespace {

using asefile::Rgba;

std::vector<Rgba> Noise(uint32_t w, uint32_t h) {
    std::mt19937 random(w * 31 + h);
    std::vector<Rgba> pixels(size_t(w) * h);
    for (Rgba& p : pixels) p = {uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(random())};
    return pixels;
}

// Flat blocks with clear gaps, rows repeating: what sheets of sprites look like.
std::vector<Rgba> PixelArt(uint32_t w, uint32_t h) {
    std::vector<Rgba> pixels(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            if ((x / 12 + y / 7) % 3) pixels[size_t(y) * w + x] = {uint8_t(x / 12 * 9), uint8_t(y / 7 * 5), 40, 255};
    return pixels;
}

// The IDAT data inflated in one go: it must be one zlib stream, exactly used up, holding a
// type byte and the row bytes for each row.
void ExpectOneZlibStream(const std::vector<uint8_t>& file, uint32_t w, uint32_t h, const std::string& what) {
    std::vector<uint8_t> data;
    for (size_t at = 8; at + 12 <= file.size();) {
        const size_t length = size_t(file[at]) << 24 | size_t(file[at + 1]) << 16 | size_t(file[at + 2]) << 8 | file[at + 3];
        ASSERT_LE(at + 12 + length, file.size()) << what;
        if (std::string(reinterpret_cast<const char*>(&file[at + 4]), 4) == "IDAT")
            data.insert(data.end(), file.begin() + long(at + 8), file.begin() + long(at + 8 + length));
        at += 12 + length;
    }
    std::vector<uint8_t> rows((size_t(w) * 4 + 1) * h + 1);
    z_stream z{};
    ASSERT_EQ(inflateInit(&z), Z_OK);
    z.next_in = data.data();
    z.avail_in = uInt(data.size());
    z.next_out = rows.data();
    z.avail_out = uInt(rows.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END) << what << ": " << (z.msg ? z.msg : "");
    EXPECT_EQ(z.avail_in, 0u) << what;
    EXPECT_EQ(z.total_out, rows.size() - 1) << what;
    inflateEnd(&z);
}

void ExpectPixels(const std::vector<uint8_t>& file, uint32_t w, uint32_t h, const std::vector<Rgba>& pixels,
                  const std::string& what) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size())) << what << ": " << image.message;
    ASSERT_EQ(image.width, w) << what;
    ASSERT_EQ(image.height, h) << what;
    image.format = PNG_FORMAT_RGBA;
    std::vector<Rgba> decoded(size_t(w) * h);
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr)) << what << ": " << image.message;
    EXPECT_TRUE(decoded == pixels) << what;
}

std::vector<uint8_t> Banded(uint32_t w, uint32_t h, const std::vector<Rgba>& pixels, bool best, unsigned threads,
                            uint32_t bandRows) {
    std::vector<uint8_t> bytes;
    flatten::WriteBandedPng(flatten::PngPixels{w, h, reinterpret_cast<const uint8_t*>(pixels.data()), 4, nullptr},
                            {best, threads, bandRows},
                            [&](const uint8_t* data, size_t size) { bytes.insert(bytes.end(), data, data + size); });
    return bytes;
}

TEST(PngBands, OneValidStreamWithThePixelsAndTheSameBytesOnAnyThreadCount) {
    struct Case {
        uint32_t w, h, bandRows;  // bands: 1, 2, or many with a short last one
        bool noise;
    };
    for (const Case& c : std::vector<Case>{
             {37, 5, 8, true}, {64, 16, 8, false}, {33, 17, 8, true}, {300, 97, 4, false}, {129, 61, 1, true}, {5, 1, 3, false}}) {
        const std::vector<Rgba> pixels = c.noise ? Noise(c.w, c.h) : PixelArt(c.w, c.h);
        for (bool best : {false, true}) {
            const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " bands of " + std::to_string(c.bandRows) +
                                     (best ? " best" : " fast");
            const std::vector<uint8_t> one = Banded(c.w, c.h, pixels, best, 1, c.bandRows);
            ExpectOneZlibStream(one, c.w, c.h, what);
            ExpectPixels(one, c.w, c.h, pixels, what);
            for (unsigned threads : {2u, 5u}) EXPECT_EQ(Banded(c.w, c.h, pixels, best, threads, c.bandRows), one) << what;
        }
    }
}

TEST(PngBands, ImagesAroundTheThresholdKeepTheirPixels) {
    // 2048² is deflated whole; one row more goes in bands of 128 rows of 8 KiB, the last short.
    for (uint32_t h : {2048u, 2049u, 2111u}) {
        for (bool noise : {true, false}) {
            const std::vector<Rgba> pixels = noise ? Noise(2048, h) : PixelArt(2048, h);
            for (flatten::PngCompression c : {flatten::PngCompression::Fast, flatten::PngCompression::Best}) {
                if (noise && c == flatten::PngCompression::Best && h != 2049) continue;  // level 9 on noise is slow
                const std::string what = "2048x" + std::to_string(h) + (noise ? " noise " : " art ") +
                                         flatten::PngCompressionName(c);
                std::vector<uint8_t> bytes;
                flatten::WritePng(
                    2048, h, pixels.data(), c,
                    [&](const uint8_t* data, size_t size) { bytes.insert(bytes.end(), data, data + size); }, 4);
                ExpectOneZlibStream(bytes, 2048, h, what);
                ExpectPixels(bytes, 2048, h, pixels, what);
            }
        }
    }
}

TEST(PngBands, BestOfScaledUpArtIsNoLargerThanTheDefault) {
    // Packed this far, the bands' own block headers would count: the one-thread files are tried too.
    // Art scaled up 12 times: rows repeat, runs are long.
    std::vector<Rgba> pixels(size_t(2048) * 2100);
    for (uint32_t y = 0; y < 2100; ++y)
        for (uint32_t x = 0; x < 2048; ++x)
            if ((x / 12 * 7 + y / 12 * 3) % 5) pixels[size_t(y) * 2048 + x] = {uint8_t(x / 12 * 5), uint8_t(y / 12), 90, 255};
    const std::vector<uint8_t> best = flatten::EncodePng(2048, 2100, pixels, flatten::PngCompression::Best);
    ExpectPixels(best, 2048, 2100, pixels, "scaled-up art best");
    EXPECT_LE(best.size(), flatten::EncodePng(2048, 2100, pixels).size());
}

}  // namespace
}  // namespace flattener_test
