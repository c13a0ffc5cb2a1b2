/*
 * Picks an animation format from a file name and passes the frames to that format's encoder. It
 * also holds two helpers that work on frames before encoding: one orders a tag's frames for a
 * single play, the other finds the area that changed between two images.
 */
#include "flatten/animation/Animation.h"

#include <algorithm>
#include <cctype>

#include "flatten/animation/Apng.h"
#include "flatten/animation/Gif.h"
#include "flatten/animation/WebpAnimation.h"

namespace flatten {

namespace {

// Only the path is lowered, so the extension must be given in lower case. The unsigned char cast
// keeps tolower defined for bytes above 127.
bool EndsWith(const std::string& path, const std::string& extension) {
    if (path.size() < extension.size()) return false;
    for (size_t i = 0; i < extension.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(path[path.size() - extension.size() + i])) != extension[i]) return false;
    return true;
}

}  // namespace

AnimationFormat AnimationFormatOf(const std::string& path) {
    if (EndsWith(path, ".gif")) return AnimationFormat::Gif;
    if (EndsWith(path, ".apng")) return AnimationFormat::Apng;
    if (EndsWith(path, ".webp")) return AnimationFormat::Webp;
    return AnimationFormat::None;
}

const char* AnimationFormatName(AnimationFormat format) {
    switch (format) {
        case AnimationFormat::Gif: return "GIF";
        case AnimationFormat::Apng: return "APNG";
        case AnimationFormat::Webp: return "WebP";
        default: return "PNG";
    }
}

std::vector<uint8_t> EncodeAnimation(AnimationFormat format, const std::vector<AnimationFrame>& frames,
                                     const AnimationOptions& options) {
    switch (format) {
        case AnimationFormat::Gif: return EncodeGif(frames, options);
        case AnimationFormat::Apng: return EncodeApng(frames, options);
        case AnimationFormat::Webp: return EncodeWebpAnimation(frames, options);
        // None has no encoder, so callers must handle it before coming here.
        default: throw std::logic_error("not an animation format");
    }
}

// For frames 2 to 5, direction 2 gives 2 3 4 5 4 3 and direction 3 gives 5 4 3 2 3 4.
std::vector<size_t> PlayOrder(const asefile::Tag& tag, const std::vector<size_t>& selected) {
    std::vector<size_t> order;
    for (size_t f : selected)
        if (f >= tag.from && f <= tag.to) order.push_back(f);
    const bool reverse = tag.direction == 1 || tag.direction == 3;
    const bool pingPong = tag.direction == 2 || tag.direction == 3;
    if (reverse) std::reverse(order.begin(), order.end());
    // The size check also keeps size() - 2 from wrapping on an empty or one-frame order.
    if (pingPong && order.size() > 2)
        for (size_t i = order.size() - 2; i > 0; --i) order.push_back(order[i]);
    return order;
}

Box ChangedBox(const std::vector<asefile::Rgba>& before, const std::vector<asefile::Rgba>& after, uint32_t width,
               uint32_t height) {
    uint32_t left = width, right = 0, top = height, bottom = 0;
    for (uint32_t y = 0; y < height; ++y) {
        const asefile::Rgba* a = before.data() + size_t(y) * width;
        const asefile::Rgba* b = after.data() + size_t(y) * width;
        uint32_t x = 0;
        while (x < width && a[x] == b[x]) ++x;
        if (x == width) continue;
        // This scan needs no bounds check: the row differs at x, so it stops there at the latest.
        uint32_t last = width - 1;
        while (a[last] == b[last]) --last;
        left = std::min(left, x), right = std::max(right, last);
        top = std::min(top, y), bottom = y;
    }
    // left still equals width only if no row differed. Otherwise both edges are inclusive, hence
    // the + 1: changes at (2,1) and (5,3) give x 2, y 1, 4 wide, 3 high.
    if (left == width) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace flatten
