#include "flatten/PngColorMode.h"

#include <optional>

#include <png.h>

#include <stdexcept>
#include <unordered_map>

#include "flatten/Png.h"

namespace flatten {

namespace {

uint32_t Key(const asefile::Rgba& c) { return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24; }

std::vector<uint8_t> WriteSimplified(png_image& image, const void* pixels, const void* colormap) {
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, colormap))
        throw std::runtime_error(std::string("cannot encode PNG: ") + image.message);
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, colormap))
        throw std::runtime_error(std::string("cannot encode PNG: ") + image.message);
    bytes.resize(size);
    return bytes;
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
std::optional<EncodedImage> EncodeInMode(const FrameImage& image, const PngColors& colors) {
    png_image header{};
    header.version = PNG_IMAGE_VERSION;
    header.width = image.width;
    header.height = image.height;
    if (colors.kind == PngColors::Kind::Palette) {
        std::vector<uint8_t> indices;
        if (MapToPalette(image, colors, indices)) {
            header.format = PNG_FORMAT_RGBA_COLORMAP;
            header.colormap_entries = uint32_t(colors.palette.size());
            return EncodedImage{WriteSimplified(header, indices.data(), colors.palette.data()), PngColors::Kind::Palette};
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
            return EncodedImage{WriteSimplified(header, gray.data(), nullptr), PngColors::Kind::Gray};
        }
    }
    return std::nullopt;
}

}  // namespace

EncodedImage EncodeImage(const FrameImage& image, const PngColors& colors) {
    if (std::optional<EncodedImage> own = EncodeInMode(image, colors)) return std::move(*own);
    return {EncodePng(image.width, image.height, image.pixels), PngColors::Kind::Rgba};
}

PngColors::Kind WriteImage(const FrameImage& image, const PngColors& colors, PngCompression compression, const PngSink& sink) {
    if (std::optional<EncodedImage> own = EncodeInMode(image, colors)) {
        sink(own->bytes.data(), own->bytes.size());
        return own->kind;
    }
    WritePng(image.width, image.height, image.pixels.data(), compression, sink);
    return PngColors::Kind::Rgba;
}

}  // namespace flatten
