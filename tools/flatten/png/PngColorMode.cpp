#include "flatten/png/PngColorMode.h"

#include <algorithm>
#include <optional>

#include <png.h>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <unordered_map>

#include "flatten/png/Png.h"
#include "flatten/png/PngDeflate.h"

namespace flatten {

namespace {

uint32_t Key(const asefile::Rgba& c) { return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24; }

// libpng's simplified writer, run once straight into the sink through a stdio stream: the
// bytes its in-memory writer gives after a sizing pass. It knows one setting besides its
// default, a fast one; Best is the default here.
void WriteSimplified(png_image& image, const void* pixels, const void* colormap, PngCompression compression,
                     const ByteSink& sink) {
    if (compression == PngCompression::Fast) image.flags |= PNG_IMAGE_FLAG_FAST;
    struct Cookie {
        const ByteSink* sink;
        std::exception_ptr error;
    } cookie{&sink, nullptr};
    cookie_io_functions_t io{};
    io.write = [](void* c, const char* bytes, size_t size) -> ssize_t {
        auto* state = static_cast<Cookie*>(c);
        try {
            (*state->sink)(reinterpret_cast<const uint8_t*>(bytes), size);
            return ssize_t(size);
        } catch (...) {
            state->error = std::current_exception();
            return -1;
        }
    };
    FILE* stream = fopencookie(&cookie, "w", io);
    if (!stream) throw std::runtime_error("cannot encode PNG: cannot open a stream");
    const bool written = png_image_write_to_stdio(&image, stream, 0, pixels, 0, colormap);
    const bool closed = std::fclose(stream) == 0;
    if (cookie.error) std::rethrow_exception(cookie.error);
    if (!written) throw std::runtime_error(std::string("cannot encode PNG: ") + image.message);
    if (!closed) throw std::runtime_error("cannot encode PNG: the output refused it");
}

// Best tries libdeflate's files against the simplified writer's and keeps the smaller
// (images beyond 2048² keep the simplified writer's: libdeflate holds them whole, twice).
void WriteInModeAt(png_image& header, const PngPixels& pixels, const void* colormap, PngCompression compression,
                   const ByteSink& sink) {
    if (compression != PngCompression::Best || uint64_t(pixels.width) * pixels.height > uint64_t(2048) * 2048)
        return WriteSimplified(header, pixels.bytes, colormap, compression, sink);
    std::vector<uint8_t> simplified, deflated;
    WriteSimplified(header, pixels.bytes, colormap, compression,
                    [&](const uint8_t* data, size_t size) { simplified.insert(simplified.end(), data, data + size); });
    WriteSmallestDeflatedPng(pixels, deflated);
    const std::vector<uint8_t>& smaller = deflated.size() < simplified.size() ? deflated : simplified;
    sink(smaller.data(), smaller.size());
}

// Indices of the image's pixels in the palette; false when a visible pixel has no exact
// entry. Clear pixels take the transparent index, which keeps its palette colour as the
// editor writes it (colour under alpha 0 shows nowhere), so every visible pixel decodes
// to the same bytes.
bool MapToPalette(const asefile::RgbaImage& image, const PngColors& colors, std::vector<uint8_t>& indices) {
    std::unordered_map<uint32_t, uint8_t> index;
    for (size_t i = colors.palette.size(); i-- > 0;)
        if (int(i) != colors.transparentIndex) index[Key(colors.palette[i])] = uint8_t(i);
    indices.resize(image.pixels.size());
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const asefile::Rgba p = image.pixels[i];
        if (p.a == 0 && colors.transparentIndex >= 0) {
            indices[i] = uint8_t(colors.transparentIndex);
            continue;
        }
        auto it = index.find(Key(p));
        if (it == index.end()) return false;
        indices[i] = it->second;
    }
    return true;
}

}  // namespace

namespace {

// A palette's first clear entry stands for transparent pixels; a palette without one gets
// one at its end while there is room.
void ChooseTransparentEntry(PngColors& colors) {
    for (size_t i = 0; i < colors.palette.size(); ++i)
        if (colors.palette[i].a == 0) {
            colors.transparentIndex = int(i);
            return;
        }
    if (colors.palette.size() < 256) {
        colors.transparentIndex = int(colors.palette.size());
        colors.palette.push_back({0, 0, 0, 0});
    }
}

}  // namespace

PngColors ColorsOf(const asefile::Document& d, ColorMode mode, Dithering dithering, const std::vector<asefile::Rgba>& given) {
    PngColors colors;
    if (mode == ColorMode::Rgb) return colors;
    if (mode == ColorMode::Grayscale) {
        colors.kind = PngColors::Kind::Gray;
        colors.convert = true;
        return colors;
    }
    if (mode == ColorMode::Keep && d.header.depth == 16) colors.kind = PngColors::Kind::Gray;
    if (d.header.depth == 8 && !d.palette.empty() && d.palette.size() <= 256) {
        colors.kind = PngColors::Kind::Palette;
        colors.palette = d.palette;
        if (d.header.transparentIndex < d.palette.size()) {
            colors.transparentIndex = d.header.transparentIndex;
            colors.palette[d.header.transparentIndex].a = 0;
        }
    }
    if (mode == ColorMode::Indexed) {
        colors.kind = PngColors::Kind::Palette;
        colors.convert = true;
        colors.dithering = dithering;
        if (!given.empty()) colors.palette = given, colors.transparentIndex = -1;
        if (!colors.palette.empty() && colors.transparentIndex < 0) ChooseTransparentEntry(colors);
    }
    return colors;
}

PngColors CommonColors(const std::vector<PngColors>& all) {
    if (all.empty()) return {};
    for (const PngColors& c : all)
        if (c.kind != all[0].kind || c.palette != all[0].palette || c.transparentIndex != all[0].transparentIndex) {
            if (!all[0].convert) return {};
            // Sprites of different palettes in one indexed sheet: the sheet's own colours.
            PngColors own = all[0];
            own.palette.clear();
            own.transparentIndex = -1;
            return own;
        }
    return all[0];
}

namespace {

// Rec. 709 luma, the weights of the sRGB primaries, in integers: a gray pixel keeps its
// level exactly (the weights sum to 10000).
uint8_t Luma(const asefile::Rgba& p) { return uint8_t((2126u * p.r + 7152u * p.g + 722u * p.b + 5000u) / 10000u); }

// Where colours are mapped, entries stand for opaque colours: a pixel less than half
// covered becomes clear, any other opaque, as a GIF shows them.
std::vector<asefile::Rgba> TwoLevelAlpha(std::vector<asefile::Rgba> pixels) {
    for (asefile::Rgba& p : pixels)
        if (p.a < 128) p = {0, 0, 0, 0};
    return pixels;
}

// The palette an image's pixels fit, for an indexed output with no palette of its own: its
// distinct colours (clear ones as one entry) while they fit, else a median-cut reduction
// of its colours beside one clear entry.
PngColors OwnPalette(const asefile::RgbaImage& image, const PngColors& asked, std::vector<asefile::Rgba>& mapped) {
    PngColors colors = asked;
    std::unordered_map<uint32_t, uint8_t> seen;
    bool fits = true, clear = false;
    for (const asefile::Rgba& p : image.pixels) {
        const asefile::Rgba c = p.a ? p : asefile::Rgba{0, 0, 0, 0};
        clear = clear || !p.a;
        if (!fits || seen.count(Key(c))) continue;
        if (seen.size() == 256) {
            fits = false;
            continue;
        }
        seen.emplace(Key(c), uint8_t(seen.size()));
        colors.palette.push_back(c);
    }
    if (fits) {
        for (size_t i = 0; i < colors.palette.size(); ++i)
            if (colors.palette[i].a == 0) colors.transparentIndex = int(i);
        return colors;
    }
    mapped = TwoLevelAlpha(image.pixels);
    clear = std::any_of(mapped.begin(), mapped.end(), [](const asefile::Rgba& p) { return p.a == 0; });
    colors.palette = MedianCutPalette(mapped, clear ? 255 : 256);
    flatten::MapToPalette(mapped, image.width, colors.palette, colors.dithering);
    if (clear) ChooseTransparentEntry(colors);
    return colors;
}

// The image's pixels as the palette's nearest entries (clear pixels as its clear one).
void MapToNearest(const asefile::RgbaImage& image, const PngColors& colors, std::vector<asefile::Rgba>& mapped) {
    std::vector<asefile::Rgba> visible;
    for (size_t i = 0; i < colors.palette.size(); ++i)
        if (int(i) != colors.transparentIndex) visible.push_back(colors.palette[i]);
    mapped = TwoLevelAlpha(image.pixels);
    if (visible.empty()) {
        for (asefile::Rgba& p : mapped) p = {0, 0, 0, 0};
        return;
    }
    flatten::MapToPalette(mapped, image.width, visible, colors.dithering);
}

// The image in the colours' own mode, or nothing when that would lose a colour (or the
// mode is RGBA).
std::optional<PngColors::Kind> WriteInMode(const asefile::RgbaImage& image, const PngColors& colors, PngCompression compression,
                                           const ByteSink& sink) {
    png_image header{};
    header.version = PNG_IMAGE_VERSION;
    header.width = image.width;
    header.height = image.height;
    if (colors.kind == PngColors::Kind::Palette) {
        std::vector<uint8_t> indices;
        const bool exact = !colors.palette.empty() && MapToPalette(image, colors, indices);
        PngColors fitted = colors;
        if (!exact && colors.convert) {
            asefile::RgbaImage mapped{image.width, image.height, {}};
            if (colors.palette.empty()) fitted = OwnPalette(image, colors, mapped.pixels);
            else MapToNearest(image, colors, mapped.pixels);
            const asefile::RgbaImage& shown = mapped.pixels.empty() ? image : mapped;
            const bool clearWithoutEntry = fitted.transparentIndex < 0 &&
                                           std::any_of(shown.pixels.begin(), shown.pixels.end(),
                                                       [](const asefile::Rgba& p) { return p.a == 0; });
            if (clearWithoutEntry)
                throw std::runtime_error(
                    "--color-mode indexed: the palette's 256 colours leave no entry for transparent pixels (make one clear)");
            if (!MapToPalette(shown, fitted, indices)) throw std::logic_error("a fitted palette misses a colour");
        }
        if (exact || colors.convert) {
            header.format = PNG_FORMAT_RGBA_COLORMAP;
            header.colormap_entries = uint32_t(fitted.palette.size());
            WriteInModeAt(header, PngPixels{image.width, image.height, indices.data(), 1, &fitted.palette}, fitted.palette.data(),
                          compression, sink);
            return PngColors::Kind::Palette;
        }
    } else if (colors.kind == PngColors::Kind::Gray) {
        std::vector<uint8_t> gray;
        gray.reserve(image.pixels.size() * 2);
        bool lossless = true;
        for (const asefile::Rgba& p : image.pixels) {
            if (p.r != p.g || p.g != p.b) {
                if (!colors.convert) {
                    lossless = false;
                    break;
                }
                gray.push_back(Luma(p));
            } else {
                gray.push_back(p.r);
            }
            gray.push_back(p.a);
        }
        if (lossless) {
            header.format = PNG_FORMAT_GA;
            WriteInModeAt(header, PngPixels{image.width, image.height, gray.data(), 2, nullptr}, nullptr, compression, sink);
            return PngColors::Kind::Gray;
        }
    }
    return std::nullopt;
}

}  // namespace

void ShowInMode(asefile::RgbaImage& image, const PngColors& colors) {
    if (!colors.convert) return;
    if (colors.kind == PngColors::Kind::Gray) {
        for (asefile::Rgba& p : image.pixels) p.r = p.g = p.b = Luma(p);
        return;
    }
    std::vector<uint8_t> indices;
    if (!colors.palette.empty() && MapToPalette(image, colors, indices)) return;
    std::vector<asefile::Rgba> mapped;
    if (colors.palette.empty()) OwnPalette(image, colors, mapped);
    else MapToNearest(image, colors, mapped);
    if (!mapped.empty()) image.pixels = std::move(mapped);
}

PngColors::Kind WriteImage(const asefile::RgbaImage& image, const PngColors& colors, PngCompression compression,
                           const ByteSink& sink, unsigned threads) {
    if (std::optional<PngColors::Kind> own = WriteInMode(image, colors, compression, sink)) return *own;
    WritePng(image.width, image.height, image.pixels.data(), compression, sink, threads);
    return PngColors::Kind::Rgba;
}

}  // namespace flatten
