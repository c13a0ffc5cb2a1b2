/*
 * Feeds the frames to libwebp one after another as full pictures with start times in milliseconds,
 * then assembles the file and copies it into the vector returned. The encoder and each picture
 * have an owner that frees them when Fail or another check throws.
 */
#include "flatten/animation/WebpAnimation.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace flatten {

namespace {

struct EncoderFree {
    void operator()(WebPAnimEncoder* e) const { WebPAnimEncoderDelete(e); }
};

struct Picture {
    WebPPicture p;
    Picture() {
        if (!WebPPictureInit(&p)) throw std::runtime_error("WebP encoder: version mismatch");
    }
    ~Picture() { WebPPictureFree(&p); }
};

// Takes null where there is no encoder to ask, as when creating it failed.
void Fail(WebPAnimEncoder* encoder, const char* what) {
    const char* text = encoder ? WebPAnimEncoderGetError(encoder) : nullptr;
    throw std::runtime_error(std::string("WebP encoder: ") + what + (text && *text ? std::string(": ") + text : ""));
}

}  // namespace

std::vector<uint8_t> EncodeWebpAnimation(const std::vector<AnimationFrame>& frames, const AnimationOptions& options) {
    if (frames.empty()) throw std::runtime_error("WebP encoder: no frames");
    const uint32_t width = frames[0].image->width, height = frames[0].image->height;
    if (width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION)
        throw std::runtime_error("WebP encoder: frames larger than " + std::to_string(WEBP_MAX_DIMENSION) + " pixels a side");
    WebPAnimEncoderOptions encoderOptions;
    if (!WebPAnimEncoderOptionsInit(&encoderOptions)) throw std::runtime_error("WebP encoder: version mismatch");
    // 0 means endless here too, so the count passes through without the subtraction a GIF needs.
    encoderOptions.anim_params.loop_count = int(std::min<uint32_t>(options.plays, 0xffff));
    encoderOptions.anim_params.bgcolor = 0;  // clear
    encoderOptions.allow_mixed = 0;          // lossless frames only
    std::unique_ptr<WebPAnimEncoder, EncoderFree> encoder(WebPAnimEncoderNew(int(width), int(height), &encoderOptions));
    if (!encoder) Fail(nullptr, "out of memory");

    WebPConfig config;
    if (!WebPConfigInit(&config)) throw std::runtime_error("WebP encoder: version mismatch");
    config.lossless = 1;
    config.exact = 1;  // keep the colour of clear pixels
    // For lossless coding, quality sets the effort spent, not a loss.
    config.quality = 75;
    config.method = 4;
    int timestamp = 0;
    for (const AnimationFrame& f : frames) {
        Picture picture;
        // Lossless coding works from ARGB, so this must be set before the import, which otherwise
        // converts to YUV.
        picture.p.use_argb = 1;
        picture.p.width = int(width);
        picture.p.height = int(height);
        if (!WebPPictureImportRGBA(&picture.p, reinterpret_cast<const uint8_t*>(f.image->pixels.data()), int(width) * 4))
            Fail(nullptr, "out of memory");
        if (!WebPAnimEncoderAdd(encoder.get(), &picture.p, timestamp, &config)) Fail(encoder.get(), "frame");
        // Tested before the sum so that the signed timestamp cannot overflow.
        if (f.durationMs > uint32_t(INT32_MAX - timestamp))
            throw std::runtime_error("WebP encoder: the animation lasts too long");
        timestamp += int(f.durationMs);
    }
    // A null frame marks the end; without its timestamp the last frame's duration would be
    // unknown.
    if (!WebPAnimEncoderAdd(encoder.get(), nullptr, timestamp, nullptr)) Fail(encoder.get(), "end");
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAssemble(encoder.get(), &data)) Fail(encoder.get(), "assembling");
    // Copied out before WebPDataClear frees libwebp's buffer.
    std::vector<uint8_t> bytes(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    return bytes;
}

}  // namespace flatten
