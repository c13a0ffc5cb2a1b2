/*
 * Converts between RGBA pixels in memory and PNG data through libpng's simplified API, turning its
 * failures into exceptions that carry libpng's message.
 */
#include "flatten/Png.h"

#include <png.h>

#include <stdexcept>

namespace flatten {

// `pixels` must hold width * height entries: libpng is given no count, and the row stride of 0
// means tightly packed rows.
std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, const std::vector<asefile::Rgba>& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer, this call only works out the size that the second call then fills.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr))
        throw std::runtime_error(std::string("cannot encode PNG: ") + image.message);
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr))
        throw std::runtime_error(std::string("cannot encode PNG: ") + image.message);
    bytes.resize(size);
    return bytes;
}

DecodedPng ReadPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        throw std::runtime_error(path + ": cannot read PNG: " + image.message);
    // Set between the two read calls: the first fills in the file's own format, and the second
    // converts to the one requested here.
    image.format = PNG_FORMAT_RGBA;
    DecodedPng out;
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
