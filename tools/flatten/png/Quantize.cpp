/*
 * Reduces an image's visible colours to a small palette by median cut, and separately rewrites
 * pixels with the entries of a palette. The palette side counts distinct colours, sorts them into
 * one list and splits that list into boxes, each a contiguous range, whose averages become the
 * entries. The mapping side takes whatever palette it is given and looks up the nearest entry per
 * pixel. Both skip pixels with alpha 0, and nothing is kept between calls.
 */
#include "flatten/png/Quantize.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace flatten {

namespace {

using asefile::Rgba;

// Alpha is left out, so colours that differ only in alpha count as one.
uint32_t Key(const Rgba& c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

struct Weighted {
    std::array<uint8_t, 3> c;
    uint64_t count;
};

struct Box {
    // Half-open and disjoint from other boxes' ranges, so a box can be re-sorted without
    // disturbing them.
    size_t begin, end;  // into the weighted colours
    uint64_t count;
    int axis;   // the longest side
    int range;  // its length
};

// The range must not be empty: the starting extremes would give a spread of -255. Equal spreads
// keep the earlier channel, red first.
Box Measure(std::vector<Weighted>& colours, size_t begin, size_t end) {
    std::array<int, 3> low{255, 255, 255}, high{0, 0, 0};
    uint64_t count = 0;
    for (size_t i = begin; i < end; ++i) {
        for (int a = 0; a < 3; ++a)
            low[a] = std::min<int>(low[a], colours[i].c[a]), high[a] = std::max<int>(high[a], colours[i].c[a]);
        count += colours[i].count;
    }
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (high[a] - low[a] > high[axis] - low[axis]) axis = a;
    return {begin, end, count, axis, high[axis] - low[axis]};
}

// Squared distance is enough for comparing, and its maximum, 3 * 255 * 255 = 195075, fits an int.
int Distance(const Rgba& a, int r, int g, int b) {
    const int dr = a.r - r, dg = a.g - g, db = a.b - b;
    return dr * dr + dg * dg + db * db;
}

// Needs at least one entry. Ties keep the lowest index, and an exact match ends the search.
size_t Nearest(const std::vector<Rgba>& palette, int r, int g, int b) {
    size_t best = 0;
    int bestDistance = Distance(palette[0], r, g, b);
    for (size_t i = 1; i < palette.size() && bestDistance; ++i) {
        const int d = Distance(palette[i], r, g, b);
        if (d < bestDistance) best = i, bestDistance = d;
    }
    return best;
}

}  // namespace

std::vector<Rgba> MedianCutPalette(const std::vector<Rgba>& pixels, size_t maxColours) {
    std::unordered_map<uint32_t, uint64_t> histogram;
    for (const Rgba& p : pixels)
        if (p.a) ++histogram[Key(p)];
    std::vector<Weighted> colours;
    colours.reserve(histogram.size());
    for (const auto& [key, count] : histogram) colours.push_back({{uint8_t(key >> 16), uint8_t(key >> 8), uint8_t(key)}, count});
    // The map's order is unspecified: sorting makes the result depend on the colours alone.
    std::sort(colours.begin(), colours.end(), [](const Weighted& a, const Weighted& b) { return a.c < b.c; });
    std::vector<Rgba> palette;
    if (maxColours == 0 || colours.empty()) return palette;
    if (colours.size() <= maxColours) {
        for (const Weighted& w : colours) palette.push_back({w.c[0], w.c[1], w.c[2], 255});
        return palette;
    }
    std::vector<Box> boxes{Measure(colours, 0, colours.size())};
    while (boxes.size() < maxColours) {
        // The box with the most pixels times the widest spread is split next.
        size_t pick = boxes.size();
        uint64_t pickScore = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            // For example, 100 pixels with spread 10 score 1000 and go before 5 pixels with spread
            // 150, which score 750.
            const uint64_t score = boxes[i].range ? boxes[i].count * uint64_t(boxes[i].range) : 0;
            if (boxes[i].end - boxes[i].begin > 1 && score > pickScore) pick = i, pickScore = score;
        }
        if (pick == boxes.size()) break;
        // A copy, because its slot is overwritten below before box.end is last used.
        const Box box = boxes[pick];
        const int axis = box.axis;
        std::sort(colours.begin() + long(box.begin), colours.begin() + long(box.end),
                  [axis](const Weighted& a, const Weighted& b) {
                      return a.c[size_t(axis)] < b.c[size_t(axis)] || (a.c[size_t(axis)] == b.c[size_t(axis)] && a.c < b.c);
                  });
        // The weighted median, kept off the ends so both halves hold a colour.
        uint64_t seen = 0;
        size_t split = box.begin + 1;
        // Counts 5, 1, 1 split after the first colour (10 >= 7); counts 1, 1, 8 never reach half,
        // so the loop's end leaves the last colour alone.
        for (size_t i = box.begin; i + 1 < box.end; ++i) {
            seen += colours[i].count;
            split = i + 1;
            if (seen * 2 >= box.count) break;
        }
        boxes[pick] = Measure(colours, box.begin, split);
        boxes.push_back(Measure(colours, split, box.end));
    }
    for (const Box& box : boxes) {
        uint64_t sum[3] = {0, 0, 0};
        for (size_t i = box.begin; i < box.end; ++i)
            for (int a = 0; a < 3; ++a) sum[a] += colours[i].c[size_t(a)] * colours[i].count;
        // Adding half the count rounds to nearest: 10 three times and 20 once give (50 + 2) / 4 =
        // 13.
        const auto mean = [&](int a) { return uint8_t((sum[a] + box.count / 2) / box.count); };
        palette.push_back({mean(0), mean(1), mean(2), 255});
    }
    return palette;
}

void MapToPalette(std::vector<Rgba>& pixels, uint32_t width, const std::vector<Rgba>& palette, Dithering dithering) {
    if (palette.empty() || width == 0) return;
    static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // The pattern spreads a colour over entries about one palette step apart; a fixed step
    // of 32 levels suits the few hundred colours a GIF frame holds.
    constexpr int kSpread = 32;
    // Caches the search per colour after dithering. Indices are stored in a byte, so the palette
    // may hold at most 256 entries.
    std::unordered_map<uint32_t, uint8_t> nearest;
    for (size_t i = 0; i < pixels.size(); ++i) {
        Rgba& p = pixels[i];
        if (!p.a) continue;
        int r = p.r, g = p.g, b = p.b;
        if (dithering == Dithering::Ordered) {
            // Matrix values 0 to 15 become odd offsets from -15 to 15 that sum to zero over the
            // 4x4 tile, so average brightness holds except where clamping cuts in.
            const int offset = (kBayer[(i / width) % 4][(i % width) % 4] * 2 + 1 - 16) * kSpread / 32;
            r = std::clamp(r + offset, 0, 255), g = std::clamp(g + offset, 0, 255), b = std::clamp(b + offset, 0, 255);
        }
        const uint32_t key = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
        auto [it, added] = nearest.emplace(key, 0);
        if (added) it->second = uint8_t(Nearest(palette, r, g, b));
        // The whole entry is copied, so the pixel takes its alpha too.
        p = palette[it->second];
    }
}

}  // namespace flatten
