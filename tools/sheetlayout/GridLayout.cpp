#include "sheetlayout/GridLayout.h"

#include <algorithm>
#include <cmath>

namespace sheetlayout {

namespace {

// Sizes of the table's columns and rows for this many boxes per line.
struct Table {
    std::vector<uint64_t> across;  // per position within a line (columns when by rows)
    std::vector<uint64_t> down;    // per line
};

Table MeasureTable(const std::vector<Size>& boxes, uint64_t perLine, bool byRows) {
    Table t;
    const uint64_t n = boxes.size();
    t.across.assign(std::min(perLine, n), 0);
    t.down.assign((n + perLine - 1) / perLine, 0);
    for (uint64_t k = 0; k < n; ++k) {
        const uint64_t along = byRows ? boxes[k].w : boxes[k].h, other = byRows ? boxes[k].h : boxes[k].w;
        t.across[k % perLine] = std::max(t.across[k % perLine], along);
        t.down[k / perLine] = std::max(t.down[k / perLine], other);
    }
    return t;
}

uint64_t Span(const std::vector<uint64_t>& sizes, uint64_t gap) {
    uint64_t total = 0;
    for (uint64_t s : sizes) total += s;
    return sizes.empty() ? 0 : total + gap * (sizes.size() - 1);
}

Size TableExtent(const std::vector<Size>& boxes, uint64_t perLine, bool byRows, uint64_t gap) {
    Table t = MeasureTable(boxes, perLine, byRows);
    const uint64_t along = Span(t.across, gap), other = Span(t.down, gap);
    return byRows ? Size{along, other} : Size{other, along};
}

}  // namespace

Placed PlaceInTable(const std::vector<Size>& boxes, uint64_t perLine, bool byRows, uint64_t gap) {
    perLine = std::max<uint64_t>(perLine, 1);
    Table t = MeasureTable(boxes, perLine, byRows);
    std::vector<uint64_t> acrossStart(t.across.size()), downStart(t.down.size());
    for (size_t i = 1; i < t.across.size(); ++i) acrossStart[i] = acrossStart[i - 1] + t.across[i - 1] + gap;
    for (size_t i = 1; i < t.down.size(); ++i) downStart[i] = downStart[i - 1] + t.down[i - 1] + gap;
    Placed placed;
    for (uint64_t k = 0; k < boxes.size(); ++k) {
        const uint64_t along = acrossStart[k % perLine], other = downStart[k / perLine];
        placed.at.push_back(byRows ? Point{along, other} : Point{other, along});
    }
    const uint64_t along = Span(t.across, gap), other = Span(t.down, gap);
    placed.extent = byRows ? Size{along, other} : Size{other, along};
    return placed;
}

uint64_t SquarestPerLine(const std::vector<Size>& boxes, bool byRows, uint64_t gap) {
    const uint64_t n = boxes.size();
    if (n <= 1) return 1;
    // Every count is tried for small sets; for large ones a spread around the count that
    // makes a square of the average box (the table's shape changes slowly there).
    std::vector<uint64_t> counts;
    if (n <= 512) {
        for (uint64_t c = 1; c <= n; ++c) counts.push_back(c);
    } else {
        double along = 0, other = 0;
        for (const Size& b : boxes) {
            along += double(byRows ? b.w : b.h) + double(gap);
            other += double(byRows ? b.h : b.w) + double(gap);
        }
        const double square = std::sqrt(double(n) * other / along);
        for (int step = -32; step <= 32; ++step) {
            const double c = std::round(square * std::pow(2.0, step / 32.0));
            counts.push_back(uint64_t(std::clamp(c, 1.0, double(n))));
        }
    }
    // Ties go to the later, longer line: a wider sheet by rows, a taller one by columns.
    uint64_t best = 0;
    Size bestSize;
    for (uint64_t c : counts) {
        const Size s = TableExtent(boxes, c, byRows, gap);
        const uint64_t longSide = std::max(s.w, s.h), bestLong = std::max(bestSize.w, bestSize.h);
        const bool better = best == 0 || longSide < bestLong ||
                            (longSide == bestLong && (unsigned __int128)s.w * s.h <= (unsigned __int128)bestSize.w * bestSize.h);
        if (better) {
            best = c;
            bestSize = s;
        }
    }
    return best;
}

uint64_t MostPerLineWithin(const std::vector<Size>& boxes, bool byRows, uint64_t gap, uint64_t limit) {
    const auto fits = [&](uint64_t c) {
        const Size s = TableExtent(boxes, c, byRows, gap);
        return (byRows ? s.w : s.h) <= limit;
    };
    const uint64_t n = boxes.size();
    if (n == 0 || !fits(1)) return 0;
    // Doubling, then halving between the last count that fit and the first that did not: a
    // table widens with its count (give or take a narrow column), and each try costs a pass
    // over the boxes.
    uint64_t good = 1, bad = 2;
    while (bad <= n && fits(bad)) good = bad, bad *= 2;
    if (bad > n) {
        if (fits(n)) return n;
        bad = n;
    }
    while (bad - good > 1) {
        const uint64_t mid = good + (bad - good) / 2;
        (fits(mid) ? good : bad) = mid;
    }
    return good;
}

}  // namespace sheetlayout
