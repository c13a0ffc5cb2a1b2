#include "flatten/PngColorMode.h"

#include <optional>

#include <png.h>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <unordered_map>

#include "flatten/Png.h"
#include "flatten/PngDeflate.h"

namespace flatten {

namespace {

uint32_t Key(const asefile::Rgba& c) { return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24; }

// libpng's simplified writer, run once straight into the sink through a stdio stream: the
// bytes its in-memory writer gives after a sizing pass. It knows one setting besides its
// default, a fast one; Best is the default here.
void WriteSimplified(png_image& image, const void* pixels, const void* colormap, PngCompression compression,
                     const PngSink& sink) {
    if (compression == PngCompression::Fast) image.flags |= PNG_IMAGE_FLAG_FAST;
    struct Cookie {
        const PngSink* sink;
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
                   const PngSink& sink) {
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
bool MapToPalette(const FrameImage& image, const PngColors& colors, std::vector<uint8_t>& indices) {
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

PngColors ColorsOf(const asefile::Document& d, ColorMode mode) {
    PngColors colors;
    if (mode == ColorMode::Rgb) return colors;
    if (d.header.depth == 16) colors.kind = PngColors::Kind::Gray;
    if (d.header.depth == 8 && !d.palette.empty() && d.palette.size() <= 256) {
        colors.kind = PngColors::Kind::Palette;
        colors.palette = d.palette;
        if (d.header.transparentIndex < d.palette.size()) {
            colors.transparentIndex = d.header.transparentIndex;
            colors.palette[d.header.transparentIndex].a = 0;
        }
    }
    return colors;
}

PngColors CommonColors(const std::vector<PngColors>& all) {
    if (all.empty()) return {};
    for (const PngColors& c : all)
        if (c.kind != all[0].kind || c.palette != all[0].palette || c.transparentIndex != all[0].transparentIndex) return {};
    return all[0];
}

namespace {

// The image in the colours' own mode, or nothing when that would lose a colour (or the
// mode is RGBA).
std::optional<PngColors::Kind> WriteInMode(const FrameImage& image, const PngColors& colors, PngCompression compression,
                                           const PngSink& sink) {
    png_image header{};
    header.version = PNG_IMAGE_VERSION;
    header.width = image.width;
    header.height = image.height;
    if (colors.kind == PngColors::Kind::Palette) {
        std::vector<uint8_t> indices;
        if (MapToPalette(image, colors, indices)) {
            header.format = PNG_FORMAT_RGBA_COLORMAP;
            header.colormap_entries = uint32_t(colors.palette.size());
            WriteInModeAt(header, PngPixels{image.width, image.height, indices.data(), 1, &colors.palette},
                          colors.palette.data(), compression, sink);
            return PngColors::Kind::Palette;
        }
    } else if (colors.kind == PngColors::Kind::Gray) {
        std::vector<uint8_t> gray;
        gray.reserve(image.pixels.size() * 2);
        bool lossless = true;
        for (const asefile::Rgba& p : image.pixels) {
            if (p.r != p.g || p.g != p.b) {
                lossless = false;
                break;
            }
            gray.push_back(p.r);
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

PngColors::Kind WriteImage(const FrameImage& image, const PngColors& colors, PngCompression compression, const PngSink& sink) {
    if (std::optional<PngColors::Kind> own = WriteInMode(image, colors, compression, sink)) return *own;
    WritePng(image.width, image.height, image.pixels.data(), compression, sink);
    return PngColors::Kind::Rgba;
}

}  // namespace flatten
