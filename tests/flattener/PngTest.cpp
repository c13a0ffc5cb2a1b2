// PNG encoding: one pass giving the bytes of libpng's simplified writer (so the RGBA files
// stay byte-identical to the editor's own exports of the shared files), the compression
// settings keeping the pixels, and an output failure reported rather than swallowed.
#include <gtest/gtest.h>
#include <png.h>

#include <random>

#include "FlattenerTestSupport.h"
#include "flatten/png/Png.h"
#include "flatten/png/PngDeflate.h"
#include "flatten/png/PngFilterChoice.h"

namespace flattener_test {
namespace {

using asefile::Rgba;

// What the encoder wrote before: libpng's simplified writer (here into a buffer large enough
// for any result, so one pass does).
std::vector<uint8_t> SimplifiedWriterBytes(const asefile::RgbaImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> bytes(image.pixels.size() * 5 + 4096);
    png_alloc_size_t size = bytes.size();
    EXPECT_TRUE(png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels.data(), 0, nullptr)) << png.message;
    bytes.resize(size);
    return bytes;
}

// Noise, flat areas with clear pixels, and shapes that stress row handling.
std::vector<asefile::RgbaImage> Images() {
    std::mt19937 random(11);
    std::vector<asefile::RgbaImage> images;
    for (auto [w, h] : {std::pair{1u, 1u}, std::pair{300u, 2u}, std::pair{3u, 200u}, std::pair{256u, 256u}}) {
        asefile::RgbaImage noise{w, h, std::vector<Rgba>(size_t(w) * h)};
        for (Rgba& p : noise.pixels) p = {uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(random())};
        images.push_back(noise);
    }
    asefile::RgbaImage sprite{512, 384, std::vector<Rgba>(512 * 384)};
    for (uint32_t y = 0; y < sprite.height; ++y)
        for (uint32_t x = 0; x < sprite.width; ++x)
            if ((x / 24 + y / 16) % 3) sprite.pixels[size_t(y) * 512 + x] = {uint8_t(x / 24 * 20), uint8_t(y), 90, 255};
    images.push_back(sprite);
    return images;
}

TEST(Png, EncodedOnceWithTheBytesOfTheSimplifiedWriterAndEverySettingKeepsThePixels) {
    ScratchDir dir;
    for (const asefile::RgbaImage& image : Images()) {
        const std::string shape = std::to_string(image.width) + "x" + std::to_string(image.height);
        const std::vector<uint8_t> defaults = flatten::EncodePng(image.width, image.height, image.pixels);
        EXPECT_EQ(defaults, SimplifiedWriterBytes(image)) << shape;
        for (flatten::PngCompression c :
             {flatten::PngCompression::Fast, flatten::PngCompression::Default, flatten::PngCompression::Best}) {
            const std::vector<uint8_t> bytes = flatten::EncodePng(image.width, image.height, image.pixels, c);
            const fs::path file = dir.Write(shape + "-" + flatten::PngCompressionName(c) + ".png", bytes);
            const asefile::RgbaImage decoded = flatten::ReadPng(file.string());
            EXPECT_EQ(decoded.width, image.width);
            EXPECT_TRUE(decoded.pixels == image.pixels) << shape << " " << flatten::PngCompressionName(c);
            if (c == flatten::PngCompression::Best) {
                EXPECT_LE(bytes.size(), defaults.size()) << shape;
            }
        }
    }
    // On drawn art each setting does what it says.
    const asefile::RgbaImage sprite = Images().back();
    const size_t fast = flatten::EncodePng(sprite.width, sprite.height, sprite.pixels, flatten::PngCompression::Fast).size();
    const size_t normal = flatten::EncodePng(sprite.width, sprite.height, sprite.pixels).size();
    const size_t best = flatten::EncodePng(sprite.width, sprite.height, sprite.pixels, flatten::PngCompression::Best).size();
    std::printf("[ figures  ] 512x384 flat shapes: fast %zu, default %zu, best %zu bytes\n", fast, normal, best);
    EXPECT_LT(best, normal * 9 / 10);
}

// The vectors choose the filter the byte-by-byte rule chooses: noise, bytes at the ends of
// the magnitude and Paeth ranges (ties and sums past a byte), flat and repeated rows, every
// length around the vector width and its tail.
TEST(Png, TheRowFilterChoiceIsTheByteByByteOne) {
    std::mt19937 random(5);
    const uint8_t edges[] = {0, 1, 2, 63, 64, 126, 127, 128, 129, 130, 191, 192, 253, 254, 255};
    size_t checked = 0;
    for (size_t bpp = 1; bpp <= 4; ++bpp)
        for (size_t n : {size_t(0), size_t(4), size_t(12), size_t(15), size_t(16), size_t(17), size_t(20), size_t(31), size_t(32),
                         size_t(36), size_t(44), size_t(64), size_t(68), size_t(1020), size_t(4096)})
            for (int kind = 0; kind < 5; ++kind)
                for (int trial = 0; trial < 40; ++trial) {
                    std::vector<uint8_t> row(n), up(n);
                    for (size_t i = 0; i < n; ++i) {
                        switch (kind) {
                            case 0: row[i] = uint8_t(random()), up[i] = uint8_t(random()); break;
                            case 1: row[i] = edges[random() % 15], up[i] = edges[random() % 15]; break;
                            case 2: row[i] = up[i] = uint8_t(i % bpp * 40 + trial); break;                       // repeated rows
                            case 3: row[i] = uint8_t(i / bpp * 3 + trial), up[i] = uint8_t(i / bpp * 3); break;  // gradients
                            default: row[i] = uint8_t(128 + int(random() % 5) - 2), up[i] = uint8_t(128 + int(random() % 5) - 2);
                        }
                    }
                    const flatten::RowFilter vector = flatten::ChooseRowFilter(row.data(), up.data(), n, bpp);
                    const flatten::RowFilter scalar = flatten::ChooseRowFilterScalar(row.data(), up.data(), n, bpp);
                    ASSERT_EQ(int(vector), int(scalar))
                        << "bpp " << bpp << ", " << n << " bytes, kind " << kind << ", trial " << trial;
                    ++checked;
                }
    EXPECT_GT(checked, 0u);
}

// The default setting names libpng a filter per row that it chose itself: the bytes are still
// those of libpng's own adaptive choice (its simplified writer), on noise of every width
// around the vector width, flat pixel art, gradients, repeated rows, and every shared frame.
TEST(Png, TheDefaultBytesAreLibpngsOwnChoiceOnManyImages) {
    std::mt19937 random(23);
    std::vector<asefile::RgbaImage> images;
    for (uint32_t w : {2u, 3u, 4u, 5u, 7u, 8u, 15u, 16u, 17u, 33u, 64u, 255u, 257u})
        for (uint32_t h : {2u, 3u, 40u}) {
            asefile::RgbaImage noise{w, h, std::vector<Rgba>(size_t(w) * h)};
            for (Rgba& p : noise.pixels) p = {uint8_t(random()), uint8_t(random()), uint8_t(random()), uint8_t(random())};
            images.push_back(noise);
        }
    for (uint32_t w : {1u, 9u, 160u}) {
        asefile::RgbaImage art{w, 120, std::vector<Rgba>(size_t(w) * 120)}, gradient = art, rows = art;
        const Rgba colours[] = {{0, 0, 0, 0}, {20, 30, 40, 255}, {250, 200, 10, 255}, {128, 128, 128, 128}};
        for (uint32_t y = 0; y < art.height; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                art.pixels[i] = colours[(x / 6 * 7 + y / 5 * 3) % 4];
                gradient.pixels[i] = {uint8_t(x * 2), uint8_t(y * 2), uint8_t(x + y), uint8_t(255 - x)};
                rows.pixels[i] = {uint8_t(x * 37), uint8_t(x * 11), uint8_t(y / 30 * 60), 255};
            }
        images.insert(images.end(), {art, gradient, rows});
    }
    if (HaveExports())
        for (const fs::directory_entry& e : fs::directory_iterator(ExportsDir()))
            if (e.path().extension() == ".png") {
                const asefile::RgbaImage frame = flatten::ReadPng(e.path().string());
                images.push_back({frame.width, frame.height, frame.pixels});
            }
    for (const asefile::RgbaImage& image : images)
        EXPECT_TRUE(flatten::EncodePng(image.width, image.height, image.pixels) == SimplifiedWriterBytes(image))
            << image.width << "x" << image.height;
}

// Every row filter and the ends of libdeflate's levels decode to the same pixels, whatever
// the image's width (rows shorter than a pixel's bytes of history included), for RGBA, gray
// + alpha and palette images; the best setting's choice too.
TEST(Png, EachFilterAndLevelOfTheDeflateWriterKeepsThePixels) {
    ScratchDir dir;
    using flatten::RowFilter;
    const std::vector<Rgba> palette = {{0, 0, 0, 0}, {200, 10, 30, 255}, {5, 90, 250, 128}, {255, 255, 255, 255}};
    std::vector<uint8_t> bytes;
    for (const asefile::RgbaImage& image : Images()) {
        // The same shape as gray + alpha and as palette indices, with the RGBA they stand for.
        std::vector<uint8_t> gray, indices;
        std::vector<Rgba> asGray, asPalette;
        for (const Rgba& p : image.pixels) {
            gray.insert(gray.end(), {p.r, p.a});
            asGray.push_back({p.r, p.r, p.r, p.a});
            indices.push_back(uint8_t(p.g % palette.size()));
            asPalette.push_back(palette[indices.back()]);
        }
        const std::pair<flatten::PngPixels, const std::vector<Rgba>*> forms[] = {
            {{image.width, image.height, reinterpret_cast<const uint8_t*>(image.pixels.data()), 4, nullptr}, &image.pixels},
            {{image.width, image.height, gray.data(), 2, nullptr}, &asGray},
            {{image.width, image.height, indices.data(), 1, &palette}, &asPalette}};
        for (const auto& form : forms) {
            const flatten::PngPixels& pixels = form.first;
            const std::vector<Rgba>* expected = form.second;
            const std::string shape = std::to_string(image.width) + "x" + std::to_string(image.height) + "-" +
                                      std::to_string(pixels.channels);
            auto check = [&](const std::string& name) {
                const asefile::RgbaImage decoded = flatten::ReadPng(dir.Write(shape + name + ".png", bytes).string());
                EXPECT_EQ(decoded.height, image.height) << shape << name;
                EXPECT_TRUE(decoded.pixels == *expected) << shape << name;
            };
            for (RowFilter f :
                 {RowFilter::None, RowFilter::Sub, RowFilter::Up, RowFilter::Average, RowFilter::Paeth, RowFilter::Adaptive})
                for (int level : {1, 12}) {
                    flatten::WriteDeflatedPng(pixels, f, level, bytes);
                    check("-" + std::to_string(int(f)) + "-" + std::to_string(level));
                }
            flatten::WriteSmallestDeflatedPng(pixels, bytes);
            check("-best");
        }
    }
}

TEST(Png, AFailingOutputStopsTheEncoderWithItsError) {
    const asefile::RgbaImage image = Images().back();
    size_t calls = 0;
    try {
        flatten::WritePng(image.width, image.height, image.pixels.data(), flatten::PngCompression::Default,
                          [&](const uint8_t*, size_t) {
                              if (++calls == 3) throw std::runtime_error("disk full");
                          });
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "disk full");
    }
    EXPECT_EQ(calls, 3u);
}

// The files aseflatten writes for the shared files are the editor's own bytes (RGBA, and the
// gray and palette ones in the sprite's own mode).
TEST(Png, OutputsAreTheEditorsOwnBytes) {
    SKIP_WITHOUT_EXPORTS();
    struct Case {
        std::string file;
        std::vector<std::string> arguments;                     // after the input, with OUT for the scratch folder
        std::vector<std::pair<std::string, std::string>> same;  // written, editor's
    };
    const std::vector<Case> cases = {
        {"basic-16x16.aseprite", {"-o", "OUT/f.png"}, {{"f.png", "basic-16x16.png"}}},
        {"big.aseprite", {"-o", "OUT/f.png"}, {{"f.png", "big.png"}}},
        {"grayscale.aseprite", {"-o", "OUT/f.png"}, {{"f.png", "grayscale.png"}}},
        {"indexed.aseprite", {"--frame", "0", "-o", "OUT/f.png"}, {{"f.png", "indexed_01.png"}}},
        {"linked_cels.aseprite",
         {"-o", "OUT/f{frame}.png", "-j", "3"},
         {{"f0.png", "linked_cels_01.png"}, {"f1.png", "linked_cels_02.png"}, {"f2.png", "linked_cels_03.png"}}},
        {"layers_and_tags.aseprite",
         {"-o", "OUT/f{frame}.png", "--sheet", "OUT/sheet.png"},
         {{"f0.png", "layers_and_tags_01.png"},
          {"f1.png", "layers_and_tags_02.png"},
          {"f2.png", "layers_and_tags_03.png"},
          {"f3.png", "layers_and_tags_04.png"},
          {"sheet.png", "layers_and_tags.png"}}},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        std::vector<std::string> args = {(ExportsDir() / c.file).string(), "-q"};
        for (std::string a : c.arguments) {
            if (a.rfind("OUT/", 0) == 0) a = (dir / a.substr(4)).string();
            args.push_back(a);
        }
        RunResult r = ExportInProcess(args);
        ASSERT_EQ(r.status, 0) << c.file << ": " << r.err;
        for (const auto& [ours, theirs] : c.same)
            EXPECT_TRUE(ReadBytes(dir / ours) == ReadBytes(ExportsDir() / theirs)) << c.file << ": " << ours << " vs " << theirs;
    }
}

}  // namespace
}  // namespace flattener_test
