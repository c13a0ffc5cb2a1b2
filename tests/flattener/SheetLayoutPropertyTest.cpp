// Layout invariants over thousands of seeded random frame sets and option sets: places do
// not overlap (paddings kept), lie inside the sheet's border, hold every frame's kept
// pixels bit for bit (scaled, inside their inner padding), extrusions repeat the edges,
// duplicates share a place only with identical pixels, and the records agree with it all.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "sheetlayout/DrawSheet.h"
#include "sheetlayout/SheetLayout.h"

namespace {

using asefile::Rgba;
using namespace sheetlayout;

// Draws random frame sets and layout options from one seeded generator, lays them out with
// LayOutFrames, and checks the plan and the sheet drawn from it against rules recomputed here from
// the source pixels. RunCases drives the work, and CheckLayout judges one plan at a time. The
// generator is passed by reference through the helpers, so a case depends on all the draws before
// it, and adding or moving a draw changes the cases that follow. Images own their pixels while the
// views made from them only point at these, so the images must outlive the views.
struct Image {
    uint32_t width = 0, height = 0;
    std::vector<Rgba> pixels;
    uint32_t sprite = 0;
    TrimGrid grid;
    // Row-major and unchecked, so callers keep x and y inside the image: (3, 2) in an image 10
    // wide is index 23.
    Rgba& At(uint32_t x, uint32_t y) { return pixels[size_t(y) * width + x]; }
    const Rgba& At(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
};

// Both ends are included, and low must not exceed high.
uint32_t Pick(std::mt19937& rng, uint32_t low, uint32_t high) { return std::uniform_int_distribution<uint32_t>(low, high)(rng); }
// Pick gives 0 to 99, so 30 percent is true for 0 to 29, and 0 percent can't come true.
bool Chance(std::mt19937& rng, int percent) { return Pick(rng, 0, 99) < uint32_t(percent); }

// Frames like a sprite's: a few coloured blocks on clear ground, some empty, some copied
// from an earlier frame as they are or moved (duplicates after trimming), clear pixels
// with colour left in them now and then.
std::vector<Image> RandomFrames(std::mt19937& rng, uint32_t maxCount) {
    // Zero is in the range, so the empty frame set is tested too.
    const uint32_t count = Pick(rng, 0, maxCount);
    const bool sameSize = Chance(rng, 70);
    const uint32_t w0 = Pick(rng, 1, 24), h0 = Pick(rng, 1, 24);
    // The alpha 1 entry is barely visible but must survive trimming; the alpha 0 entry has a
    // colour but must count as clear.
    const Rgba palette[] = {{255, 0, 0, 255}, {0, 200, 0, 128}, {0, 0, 255, 1}, {40, 50, 60, 0}, {9, 8, 7, 255}};
    TrimGrid grids[3];  // per sprite; some without cells
    // Origins run from -3 to 3, so grid lines may start outside the frame. The sprite number
    // picked below indexes this array, which gives all frames of one sprite the same grid.
    for (TrimGrid& g : grids)
        if (Chance(rng, 50)) g = {int32_t(Pick(rng, 0, 6)) - 3, int32_t(Pick(rng, 0, 6)) - 3, Pick(rng, 1, 8), Pick(rng, 1, 8)};
    std::vector<Image> frames;
    for (uint32_t i = 0; i < count; ++i) {
        Image f;
        f.sprite = Pick(rng, 0, 2);
        f.grid = grids[f.sprite];
        f.width = sameSize ? w0 : Pick(rng, 1, 24);
        f.height = sameSize ? h0 : Pick(rng, 1, 24);
        f.pixels.assign(size_t(f.width) * f.height, Rgba{});
        const uint32_t kind = Pick(rng, 0, 99);
        // About 12 in 100 frames stay clear and 18 in 100 are copies. While there is no earlier
        // frame to copy, the copy share falls through to the coloured blocks.
        if (kind < 12) {                            // empty
        } else if (kind < 30 && !frames.empty()) {  // a copy, moved when there is room
            // This reference points into the vector that push_back may reallocate, so it must be
            // out of use before the frame is added below.
            const Image& from = frames[Pick(rng, 0, uint32_t(frames.size() - 1))];
            const int dx = int(Pick(rng, 0, 4)) - 2, dy = int(Pick(rng, 0, 4)) - 2;
            for (uint32_t y = 0; y < f.height; ++y)
                for (uint32_t x = 0; x < f.width; ++x) {
                    // Signed arithmetic lets a shift reach past the source: x 0 with dx 2 gives
                    // -2, which the next test skips, leaving that pixel clear. Pixels shifted over
                    // an edge are lost, so a moved copy need not be a duplicate.
                    const int sx = int(x) - dx, sy = int(y) - dy;
                    if (sx >= 0 && sy >= 0 && uint32_t(sx) < from.width && uint32_t(sy) < from.height)
                        f.At(x, y) = from.At(uint32_t(sx), uint32_t(sy));
                }
        } else {
            for (uint32_t blocks = Pick(rng, 1, 3); blocks > 0; --blocks) {
                const uint32_t x = Pick(rng, 0, f.width - 1), y = Pick(rng, 0, f.height - 1);
                // The limits keep the block inside the frame: in a frame 10 wide with x at 7, the
                // width is 1 to 3.
                const uint32_t w = Pick(rng, 1, f.width - x), h = Pick(rng, 1, f.height - y);
                const Rgba c = palette[Pick(rng, 0, 4)];
                for (uint32_t v = y; v < y + h; ++v)
                    for (uint32_t u = x; u < x + w; ++u) f.At(u, v) = c;
            }
            // May also punch a clear hole into a coloured block. Its leftover colour must not hold
            // the trim box open, but still counts when pixels are compared.
            if (Chance(rng, 30)) f.At(Pick(rng, 0, f.width - 1), Pick(rng, 0, f.height - 1)) = {uint8_t(rng()), 1, 2, 0};
        }
        frames.push_back(std::move(f));
    }
    return frames;
}

LayoutOptions RandomOptions(std::mt19937& rng) {
    LayoutOptions o;
    o.type = SheetType(Pick(rng, 0, 4));
    if (Chance(rng, 30)) o.columns = Pick(rng, 1, 6);
    if (Chance(rng, 30)) o.rows = Pick(rng, 1, 6);
    // Multiplying by the bool gives zero half the time, on top of the zeros Pick itself returns.
    o.borderPadding = Pick(rng, 0, 3) * Chance(rng, 50);
    o.shapePadding = Pick(rng, 0, 3) * Chance(rng, 50);
    o.innerPadding = Pick(rng, 0, 2) * Chance(rng, 40);
    o.extrude = Pick(rng, 0, 2) * Chance(rng, 40);
    o.trim = TrimMode(Pick(rng, 0, 2));
    // Grid trimming is asked for only together with a trim mode; for None the short circuit also
    // skips the random draw.
    o.trimByGrid = o.trim != TrimMode::None && Chance(rng, 25);
    o.ignoreEmpty = Chance(rng, 50);
    o.mergeDuplicates = Chance(rng, 50);
    o.scale = Chance(rng, 60) ? 1 : Pick(rng, 2, 4);
    return o;
}

std::vector<FrameView> Views(const std::vector<Image>& images) {
    std::vector<FrameView> views;
    // Stores a raw pointer to the image's pixels, so the images must not be changed in size or
    // destroyed while the views are used.
    for (const Image& i : images) views.push_back({i.pixels.data(), i.width, i.height, i.sprite, i.grid});
    return views;
}

Rect TightBounds(const Image& f) {
    // Starts inside out, with the right and bottom edges exclusive. A visible pixel pushes x1 to
    // at least 1, so x1 still at 0 means there was none. Visible pixels from (5, 7) to (7, 8) give
    // {5, 7, 3, 2}.
    uint32_t x0 = f.width, y0 = f.height, x1 = 0, y1 = 0;
    for (uint32_t y = 0; y < f.height; ++y)
        for (uint32_t x = 0; x < f.width; ++x)
            if (f.At(x, y).a != 0) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
    return x1 == 0 ? Rect{} : Rect{x0, y0, x1 - x0, y1 - y0};
}

// Right and bottom edges are exclusive, so an empty rectangle contains no pixel.
bool Inside(uint32_t x, uint32_t y, const Rect& r) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

bool SameKeptPixels(const Image& a, const Rect& ra, const Image& b, const Rect& rb) {
    // Sizes are compared first because the loop below uses the size of ra for both images.
    // Positions are left out on purpose: the same content at another offset counts as equal.
    if (ra.w != rb.w || ra.h != rb.h) return false;
    for (uint32_t y = 0; y < ra.h; ++y)
        for (uint32_t x = 0; x < ra.w; ++x)
            if (!(a.At(ra.x + x, ra.y + y) == b.At(rb.x + x, rb.y + y))) return false;
    return true;
}

// Every invariant of one plan and its drawn sheet; failures name the broken one.
void CheckLayout(const std::vector<Image>& frames, const LayoutOptions& o, const SheetLayout& plan) {
    const uint32_t s = o.scale, p = o.innerPadding, e = o.extrude;
    // A failed ASSERT returns from this function only, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well. The equal counts also make it valid to index both
    // lists with the same i below.
    ASSERT_EQ(plan.frames.size(), frames.size());
    // Holds even with no frames or with nothing left to draw.
    ASSERT_GE(plan.width, 1u);
    ASSERT_GE(plan.height, 1u);
    if (o.width) {
        ASSERT_EQ(plan.width, o.width);
    }
    if (o.height) {
        ASSERT_EQ(plan.height, o.height);
    }

    // Places: inside the border, apart by the shape padding, extrusions included.
    std::vector<Rect> outer;
    for (const Slot& slot : plan.slots) {
        const Rect& r = slot.rect;
        // The slot's index comes from its address, which works because the loop variable is a
        // reference into plan.slots. Several frames may share a slot, but the one it names must
        // point back to it.
        ASSERT_EQ(plan.frames[slot.frame].slot, size_t(&slot - plan.slots.data())) << "a place not drawn by its own frame";
        // The lower bounds come first because later steps subtract e from r.x and r.y, which are
        // unsigned and would wrap below zero.
        ASSERT_GE(r.x, o.borderPadding + e);
        ASSERT_GE(r.y, o.borderPadding + e);
        // Widened to 64 bits so that a huge coordinate can't wrap round and pass. With border 2
        // and extrude 1, a place 16 wide at x 3 needs a sheet of 3 + 16 + 1 + 2 = 22.
        ASSERT_LE(uint64_t(r.x) + r.w + e + o.borderPadding, plan.width) << "outside the sheet";
        ASSERT_LE(uint64_t(r.y) + r.h + e + o.borderPadding, plan.height) << "outside the sheet";
        outer.push_back({r.x - e, r.y - e, r.w + 2 * e, r.h + 2 * e});
    }
    for (size_t a = 0; a < outer.size(); ++a)
        for (size_t b = a + 1; b < outer.size(); ++b) {
            const Rect &A = outer[a], &B = outer[b];
            const uint32_t gap = o.shapePadding;
            // Two places are apart if a full gap separates them on at least one axis. With gap 1,
            // a place ending at 16 allows the next to start at 17 but not at 16.
            ASSERT_TRUE(A.x + A.w + gap <= B.x || B.x + B.w + gap <= A.x || A.y + A.h + gap <= B.y || B.y + B.h + gap <= A.y)
                << "places " << a << " and " << b << " overlap or touch within the shape padding";
        }

    const std::vector<Rgba> sheet = DrawSheet(plan, Views(frames));
    const auto at = [&](uint32_t x, uint32_t y) { return sheet[size_t(y) * plan.width + x]; };
    Rect spriteBox[3];
    for (const Image& f : frames) {
        const Rect t = TightBounds(f);
        Rect& box = spriteBox[f.sprite];
        if (t.w == 0) continue;
        if (box.w == 0) box = t;
        // The far edges must be taken before box.x and box.y move, or the width would be measured
        // from the wrong start. Boxes {5, 7, 3, 2} and {1, 12, 2, 2} give edges 8 and 14, and so
        // {1, 7, 7, 7}.
        const uint32_t x1 = std::max(box.x + box.w, t.x + t.w), y1 = std::max(box.y + box.h, t.y + t.h);
        box.x = std::min(box.x, t.x), box.y = std::min(box.y, t.y), box.w = x1 - box.x, box.h = y1 - box.y;
    }

    for (size_t i = 0; i < frames.size(); ++i) {
        const Image& f = frames[i];
        const FramePlacement& fp = plan.frames[i];
        const Rect tight = TightBounds(f);
        // Empty means no pixel with alpha, so a frame with only colour left in clear pixels is
        // left out as well.
        ASSERT_EQ(fp.kept, !(o.ignoreEmpty && tight.w == 0)) << "frame " << i << ": left out or not";
        if (!fp.kept) continue;
        ASSERT_EQ(fp.sourceWidth, f.width * s + 2 * p);
        ASSERT_EQ(fp.sourceHeight, f.height * s + 2 * p);
        // Trimming keeps every visible pixel; trimming each frame without a grid keeps no more.
        if (o.trim == TrimMode::None) {
            ASSERT_EQ(fp.source, (Rect{0, 0, f.width, f.height}));
        }
        if (o.trim == TrimMode::EachFrame && !o.trimByGrid) {
            ASSERT_EQ(fp.source, tight) << "frame " << i;
        }
        if (o.trim == TrimMode::WholeSprite && !o.trimByGrid) {  // its sprite's box, cut to the frame
            const Rect& box = spriteBox[f.sprite];
            // Frames of a sprite may differ in size, so its box can reach past this one. A box
            // from x 10 to 18 is cut to 4 wide in a frame 14 wide, and misses a frame 8 wide
            // altogether, which gives the empty rectangle.
            const uint32_t x1 = std::min(box.x + box.w, f.width), y1 = std::min(box.y + box.h, f.height);
            const Rect want = box.x < x1 && box.y < y1 ? Rect{box.x, box.y, x1 - box.x, y1 - box.y} : Rect{};
            ASSERT_EQ(fp.source, want) << "frame " << i;
        }
        if (o.trimByGrid && fp.source.w != 0 && f.grid.w != 0) {  // edges on grid lines or the frame's edges
            // True when v lies a whole number of cells from the origin: with origin 3 and cell 4,
            // v 7 is on a line and v 6 is not. The frame's own edges pass too, since a cell
            // reaching outside the frame is cut there.
            const auto onLine = [](int64_t v, int32_t origin, uint32_t cell, uint32_t limit) {
                return v == 0 || v == limit || ((v - origin) % int64_t(cell) + cell) % cell == 0;
            };
            ASSERT_TRUE(onLine(fp.source.x, f.grid.x, f.grid.w, f.width) &&
                        onLine(fp.source.x + fp.source.w, f.grid.x, f.grid.w, f.width) &&
                        onLine(fp.source.y, f.grid.y, f.grid.h, f.height) &&
                        onLine(fp.source.y + fp.source.h, f.grid.y, f.grid.h, f.height))
                << "frame " << i << " not trimmed to its grid";
        }
        for (uint32_t y = 0; y < f.height; ++y)
            for (uint32_t x = 0; x < f.width; ++x)
                if (f.At(x, y).a != 0) {
                    ASSERT_TRUE(Inside(x, y, fp.source)) << "frame " << i << " lost a visible pixel";
                }
        // Only a frame trimmed down to nothing may go without a place. It has to leave the loop
        // here, as the steps below index plan.slots with its slot.
        if (fp.slot == kNoSlot) {
            ASSERT_NE(o.trim, TrimMode::None);
            ASSERT_EQ(fp.source.w * fp.source.h, 0u);
            ASSERT_TRUE(fp.trimmed);
            continue;
        }
        // The record.
        const Rect& r = fp.frame;
        ASSERT_EQ(r, plan.slots[fp.slot].rect);
        ASSERT_EQ(r.w, fp.source.w * s + 2 * p);
        ASSERT_EQ(r.h, fp.source.h * s + 2 * p);
        // The offset is the scaled source position without the inner padding, while the size
        // includes it. Source {5, 7, 3, 2} at scale 2 with padding 1 gives {10, 14, 8, 6}.
        ASSERT_EQ(fp.spriteSourceSize, (Rect{fp.source.x * s, fp.source.y * s, r.w, r.h}));
        // The flag tells whether something was really cut off: a frame that fills its bounds is
        // not trimmed even in a trimming mode.
        ASSERT_EQ(fp.trimmed, fp.spriteSourceSize != (Rect{0, 0, fp.sourceWidth, fp.sourceHeight}));
        // Its pixels, bit for bit: every source pixel an s x s block inside clear padding.
        for (uint32_t v = 0; v < r.h; ++v)
            for (uint32_t u = 0; u < r.w; ++u) {
                const bool padding = u < p || v < p || u >= r.w - p || v >= r.h - p;
                // Integer division repeats the source pixel: at scale 2 with padding 1, u 1 and 2
                // read pixel 0, and u 3 and 4 read pixel 1. The padding test must come first,
                // since u - p would wrap inside the padding. Frames sharing a place are compared
                // here in turn, so a wrong merge shows up.
                const Rgba want = padding ? Rgba{} : f.At(fp.source.x + (u - p) / s, fp.source.y + (v - p) / s);
                ASSERT_EQ(at(r.x + u, r.y + v), want) << "frame " << i << " pixel " << u << "," << v;
            }
    }

    // Extrusions repeat the nearest edge pixel; nothing is drawn outside the places.
    std::vector<bool> covered(sheet.size());
    for (const Slot& slot : plan.slots) {
        const Rect& r = slot.rect;
        for (uint32_t y = r.y - e; y < r.y + r.h + e; ++y)
            for (uint32_t x = r.x - e; x < r.x + r.w + e; ++x) {
                covered[size_t(y) * plan.width + x] = true;
                // Clamping finds the nearest pixel of the place, corners included: for x 4 and
                // width 6 with extrude 2, columns 2 and 3 read column 4, and 10 and 11 read column
                // 9. It needs a place at least one pixel wide and high.
                const uint32_t cx = std::clamp(x, r.x, r.x + r.w - 1), cy = std::clamp(y, r.y, r.y + r.h - 1);
                ASSERT_EQ(at(x, y), at(cx, cy)) << "extrusion at " << x << "," << y;
            }
    }
    // Border and gaps must equal a default Rgba, so a colour left in a clear pixel there fails
    // too.
    for (size_t k = 0; k < sheet.size(); ++k) ASSERT_TRUE(covered[k] || sheet[k] == Rgba{}) << "stray pixel at " << k;

    // Duplicates: with merging, distinct places hold distinct pixels; without, none share.
    for (size_t a = 0; a < plan.slots.size(); ++a)
        for (size_t b = a + 1; b < plan.slots.size(); ++b) {
            const FramePlacement &A = plan.frames[plan.slots[a].frame], &B = plan.frames[plan.slots[b].frame];
            if (o.mergeDuplicates) {
                // Compares the source frames rather than the sheet, so the result does not depend
                // on the drawing.
                ASSERT_FALSE(SameKeptPixels(frames[plan.slots[a].frame], A.source, frames[plan.slots[b].frame], B.source))
                    << "places " << a << " and " << b << " hold the same pixels";
            }
        }
    if (!o.mergeDuplicates) {
        size_t drawn = 0;
        for (const FramePlacement& fp : plan.frames) drawn += fp.slot != kNoSlot;
        // Each slot was shown above to have a frame pointing back to it, so equal counts mean that
        // no two frames share one.
        ASSERT_EQ(drawn, plan.slots.size());
    }
}

// "at least WxH pixels" from a refusal, to check the need it names is real.
bool NamesNeedBeyond(const std::string& message, const LayoutOptions& o) {
    unsigned w = 0, h = 0;
    const size_t at = message.find("at least ");
    // Both numbers must be read. The test for npos comes first, as it keeps the search result from
    // being used as an offset when the phrase is absent.
    if (at == std::string::npos || std::sscanf(message.c_str() + at, "at least %ux%u", &w, &h) != 2) return false;
    // A side of 0 is not fixed and can't be exceeded. A need of 24x64 against a fixed 24x24 is
    // real because of its height.
    return (o.width && w > o.width) || (o.height && h > o.height);
}

void RunCases(uint32_t seed, int cases, uint32_t maxFrames) {
    // One generator serves all cases, so repeating case 500 means running the ones before it too.
    std::mt19937 rng(seed);
    for (int c = 0; c < cases; ++c) {
        const std::vector<Image> frames = RandomFrames(rng, maxFrames);
        LayoutOptions o = RandomOptions(rng);
        SCOPED_TRACE("seed " + std::to_string(seed) + " case " + std::to_string(c) + ": " + std::to_string(frames.size()) +
                     " frames, type " + std::to_string(int(o.type)));
        const SheetLayout free = LayOutFrames(Views(frames), o);
        ASSERT_NO_FATAL_FAILURE(CheckLayout(frames, o, free));
        // The same input laid out a second time must give the same sheet size and frame
        // rectangles.
        const SheetLayout again = LayOutFrames(Views(frames), o);
        ASSERT_EQ(again.width, free.width);
        ASSERT_EQ(again.height, free.height);
        for (size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(again.frames[i].frame, free.frames[i].frame) << "not deterministic";

        // The same with a fixed size at least as large as the free one in one or both sides:
        // one side always fits; with both, a refusal must name a real need.
        if (!Chance(rng, 40)) continue;
        // A bit mask: 1 fixes the width, 2 the height, 3 both. The free sides are at least 1, so
        // the fixed ones can't become 0, which would mean not fixed.
        const uint32_t sides = Pick(rng, 1, 3);
        if (sides & 1) o.width = free.width + Pick(rng, 0, 12);
        if (sides & 2) o.height = free.height + Pick(rng, 0, 12);
        try {
            // A refusal thrown by LayOutFrames passes through the macro to the catch below, while
            // a broken invariant ends the run as a fatal failure.
            ASSERT_NO_FATAL_FAILURE(CheckLayout(frames, o, LayOutFrames(Views(frames), o)));
        } catch (const LayoutError& error) {
            ASSERT_EQ(sides, 3u) << error.what();
            ASSERT_TRUE(NamesNeedBeyond(error.what(), o)) << error.what();
        }
    }
}

TEST(SheetLayoutProperties, SmallFrameSets) {
    for (uint32_t seed = 1; seed <= 4; ++seed) ASSERT_NO_FATAL_FAILURE(RunCases(seed, 1000, 24));
}

// Fewer cases, because CheckLayout compares places pair by pair: 300 places already make 44,850
// pairs.
TEST(SheetLayoutProperties, LargerFrameSets) { ASSERT_NO_FATAL_FAILURE(RunCases(99, 150, 300)); }

}  // namespace
