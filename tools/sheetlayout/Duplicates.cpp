/*
 * Finds frames with identical kept pixels by hashing each rectangle and comparing bytes only among
 * frames of equal hash. Frames are taken in order, so a match is an earlier frame.
 */
#include "sheetlayout/Duplicates.h"

#include <cstring>
#include <unordered_map>

namespace sheetlayout {

namespace {

// Steps by the full frame width, as the rectangle is a window into the frame.
const asefile::Rgba* RowOf(const FrameView& frame, const Rect& rect, uint32_t y) {
    return frame.pixels + (size_t(rect.y) + y) * frame.width + rect.x;
}

uint64_t Mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h * 0xff51afd7ed558ccdull;
}

uint64_t HashPixels(const FrameView& frame, const Rect& rect) {
    // The size goes in first, so 2x8 and 4x4 areas with the same bytes start from different
    // values.
    uint64_t h = Mix(Mix(0, rect.w), rect.h);
    for (uint32_t y = 0; y < rect.h; ++y) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(RowOf(frame, rect, y));
        const size_t size = size_t(rect.w) * sizeof(asefile::Rgba);
        size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            h = Mix(h, word);
        }
        // An odd width leaves half a word: 3 pixels are 12 bytes, one word and 4 bytes padded with
        // zeros.
        if (i < size) {
            uint64_t word = 0;
            std::memcpy(&word, bytes + i, size - i);
            h = Mix(h, word);
        }
    }
    return h;
}

bool SamePixels(const FrameView& a, const Rect& ra, const FrameView& b, const Rect& rb) {
    if (ra.w != rb.w || ra.h != rb.h) return false;
    for (uint32_t y = 0; y < ra.h; ++y)
        if (std::memcmp(RowOf(a, ra, y), RowOf(b, rb, y), size_t(ra.w) * sizeof(asefile::Rgba)) != 0) return false;
    return true;
}

}  // namespace

std::vector<size_t> FirstWithSamePixels(const std::vector<FrameView>& frames, const std::vector<Rect>& kept) {
    std::vector<size_t> first(frames.size());
    // A multimap, because different pixels may share a hash and each must stay findable.
    std::unordered_multimap<uint64_t, size_t> seen;
    for (size_t i = 0; i < frames.size(); ++i) {
        first[i] = i;
        if (kept[i].w == 0 || kept[i].h == 0) continue;
        const uint64_t hash = HashPixels(frames[i], kept[i]);
        auto [begin, end] = seen.equal_range(hash);
        for (auto it = begin; it != end; ++it)
            if (SamePixels(frames[it->second], kept[it->second], frames[i], kept[i])) {
                first[i] = it->second;
                break;
            }
        // Only first frames are stored, so results never chain: A, B, A, A gives 0, 1, 0, 0.
        if (first[i] == i) seen.emplace(hash, i);
    }
    return first;
}

}  // namespace sheetlayout
