#include "sheetlayout/PackLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "sheetlayout/SheetLayout.h"

// The packer's own qsort is not stable: equal boxes would land in an order that depends on
// the C library. A stable sort keeps them in input order everywhere.
#define STBRP_STATIC
#include <stb_rect_pack.h>
namespace {
void StableSortRects(void* base, size_t count, size_t, int (*compare)(const void*, const void*)) {
    auto* rects = static_cast<stbrp_rect*>(base);
    std::stable_sort(rects, rects + count, [&](const stbrp_rect& a, const stbrp_rect& b) { return compare(&a, &b) < 0; });
}
}  // namespace
#define STBRP_SORT StableSortRects
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb_rect_pack.h>

namespace sheetlayout {

namespace {

// The packer works in int; sheets stay far below that.
constexpr uint64_t kMaxSide = uint64_t(INT_MAX) / 2;
constexpr int kMaxNodes = 1 << 16;

int PackerCoordinate(uint64_t v) {
    if (v > kMaxSide) throw LayoutError("the frames need a sheet more than " + std::to_string(kMaxSide) + " pixels on a side");
    return int(v);
}

std::optional<Placed> PackWithHeuristic(const std::vector<Size>& boxes, uint64_t width, uint64_t height, uint64_t gap,
                                        int heuristic) {
    std::vector<stbrp_rect> rects(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        rects[i].id = int(i);
        rects[i].w = PackerCoordinate(boxes[i].w + gap);
        rects[i].h = PackerCoordinate(boxes[i].h + gap);
    }
    const int target = PackerCoordinate(width + gap);
    // A node per column keeps widths exact; past kMaxNodes columns the packer rounds widths up
    // to a few pixels (still apart, a little looser) so that its memory stays small.
    const int nodeCount = std::min(target, kMaxNodes);
    std::vector<stbrp_node> nodes(static_cast<size_t>(nodeCount));
    stbrp_context context;
    stbrp_init_target(&context, target, PackerCoordinate(height + gap), nodes.data(), nodeCount);
    stbrp_setup_heuristic(&context, heuristic);
    if (!stbrp_pack_rects(&context, rects.data(), int(rects.size()))) return std::nullopt;
    Placed placed;
    placed.at.resize(boxes.size());
    for (const stbrp_rect& r : rects) {
        const size_t i = size_t(r.id);
        placed.at[i] = {uint64_t(r.x), uint64_t(r.y)};
        if (boxes[i].w == 0 || boxes[i].h == 0) continue;
        placed.extent.w = std::max(placed.extent.w, uint64_t(r.x) + boxes[i].w);
        placed.extent.h = std::max(placed.extent.h, uint64_t(r.y) + boxes[i].h);
    }
    return placed;
}

std::optional<Placed> PackBounded(const std::vector<Size>& boxes, uint64_t width, uint64_t height, uint64_t gap,
                                  bool bestFitToo) {
    std::optional<Placed> best = PackWithHeuristic(boxes, width, height, gap, STBRP_HEURISTIC_Skyline_BL_sortHeight);
    if (bestFitToo) {
        std::optional<Placed> p = PackWithHeuristic(boxes, width, height, gap, STBRP_HEURISTIC_Skyline_BF_sortHeight);
        if (p && (!best || SmallerSheet(p->extent, best->extent))) best = std::move(p);
    }
    return best;
}

// Up to this many boxes both heuristics are tried at every width; beyond it best-fit, the
// slower one (twice the time, within half a percent of the area), only at the chosen width.
constexpr size_t kBothHeuristicsUpTo = 2000;

unsigned __int128 Area(const Size& s) { return (unsigned __int128)s.w * s.h; }

// Sheets within this of the smallest area count as small, and the squarest of them wins:
// the packer's area varies by a percent or so from width to width, more noise than gain.
bool WithinAreaTolerance(const Size& s, unsigned __int128 smallest) { return Area(s) * 100 <= smallest * 101; }

uint64_t TotalHeight(const std::vector<Size>& boxes, uint64_t gap) {
    uint64_t total = 0;
    for (const Size& b : boxes) total += b.h + gap;
    return std::min(total, kMaxSide);
}

}  // namespace

Placed PackInWidth(const std::vector<Size>& boxes, uint64_t width, uint64_t gap) {
    if (boxes.empty()) return {};
    // Bounded by the boxes stacked in one column, so every box that fits the width is placed.
    std::optional<Placed> p = PackBounded(boxes, width, TotalHeight(boxes, gap), gap, true);
    if (!p) throw LayoutError("the frames do not fit a sheet " + std::to_string(width) + " pixels wide");
    return *p;
}

std::optional<Placed> PackSmallest(const std::vector<Size>& boxes, uint64_t gap, uint64_t maxHeight) {
    if (boxes.empty()) return Placed{};
    uint64_t widest = 0, tallest = 0, oneRow = 0;
    double area = 0;
    for (const Size& b : boxes) {
        widest = std::max(widest, b.w);
        tallest = std::max(tallest, b.h);
        oneRow += b.w + gap;
        area += double(b.w + gap) * double(b.h + gap);
    }
    oneRow -= gap;
    if (maxHeight != 0 && tallest > maxHeight) return std::nullopt;
    // Widths from 0.71 to 1.41 times the square's side: sheets from about 1:2 to 2:1.
    const double square = std::sqrt(area);
    std::vector<uint64_t> widths;
    for (int step = -4; step <= 4; ++step) {
        const double w = square * std::pow(2.0, step / 8.0);
        widths.push_back(std::clamp(uint64_t(std::llround(w)), widest, std::max(widest, oneRow)));
    }
    std::sort(widths.begin(), widths.end());
    widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
    const uint64_t height = TotalHeight(boxes, gap);
    const bool both = boxes.size() <= kBothHeuristicsUpTo;
    struct Candidate {
        uint64_t width;
        Placed placed;
    };
    std::vector<Candidate> found;
    const auto consider = [&](uint64_t width, bool bestFitToo) {
        std::optional<Placed> p = PackBounded(boxes, width, height, gap, bestFitToo);
        if (p && (maxHeight == 0 || p->extent.h <= maxHeight)) found.push_back({width, std::move(*p)});
    };
    for (uint64_t w : widths) consider(w, both);
    // A height limit the spread cannot meet: wider strips until one does.
    for (uint64_t w = widths.back(); found.empty() && w < oneRow;) {
        w = std::min(oneRow, w * 2);
        consider(w, both);
    }
    if (found.empty()) return std::nullopt;
    const auto choose = [&] {
        unsigned __int128 smallest = Area(found[0].placed.extent);
        for (const Candidate& c : found) smallest = std::min(smallest, Area(c.placed.extent));
        size_t best = 0;
        bool any = false;
        for (size_t i = 0; i < found.size(); ++i) {
            const Size& e = found[i].placed.extent;
            if (!WithinAreaTolerance(e, smallest)) continue;
            const Size& b = found[best].placed.extent;
            const uint64_t longE = std::max(e.w, e.h), longB = std::max(b.w, b.h);
            if (!any || longE < longB || (longE == longB && SmallerSheet(e, b))) best = i;
            any = true;
        }
        return best;
    };
    size_t best = choose();
    if (!both) {
        consider(found[best].width, true);
        best = choose();
    }
    return std::move(found[best].placed);
}

}  // namespace sheetlayout
