// The sheet layout on small hand-made frame sets whose rectangles are worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sheetlayout/DrawSheet.h"
#include "sheetlayout/SheetLayout.h"

namespace {

using asefile::Rgba;
using namespace sheetlayout;

// Runs LayOutFrames on a few tiny images and compares sheet sizes, frame rectangles, trim records
// and refusal messages with values worked out by hand; one test also compares the pixels that
// DrawSheet returns. Images are built with Fill and passed on through Views, which only points at
// their pixels, so the images must live until the call has returned. Table tests name the running
// case with SCOPED_TRACE, so a failure tells which row broke.
struct Image {
    uint32_t width, height;
    std::vector<Rgba> pixels;
    Image(uint32_t w, uint32_t h) : width(w), height(h), pixels(size_t(w) * h) {}
    // Overwrites pixels rather than blending them, and does not check the block against the
    // image's size. Returning the image lets a fill be chained onto a new one inside an
    // initializer list.
    Image& Fill(uint32_t x, uint32_t y, uint32_t w, uint32_t h, Rgba c) {
        for (uint32_t v = y; v < y + h; ++v)
            for (uint32_t u = x; u < x + w; ++u) pixels[size_t(v) * width + u] = c;
        return *this;
    }
    // All images get sprite 0, so trimming by whole sprite treats them as one sprite. The grid
    // stays empty; a test that needs one sets it on the views.
    FrameView View() const { return {pixels.data(), width, height, 0, {}}; }
};

// In calls such as Views({image}) the list is a temporary that lives until the end of the full
// expression. That covers a call taking the views as an argument, but views stored in a variable
// would be left pointing at freed pixels.
std::vector<FrameView> Views(const std::vector<Image>& images) {
    std::vector<FrameView> views;
    for (const Image& i : images) views.push_back(i.View());
    return views;
}

// Four opaque 16 x 16 frames in different colours.
std::vector<Image> FourFrames() {
    std::vector<Image> frames;
    // The red values are 0, 60, 120 and 180, so no two frames have the same pixels.
    for (uint8_t i = 0; i < 4; ++i) frames.push_back(Image(16, 16).Fill(0, 0, 16, 16, {uint8_t(60 * i), 10, 20, 255}));
    return frames;
}

// Keeps the order of the frames, so comparing the whole list checks both their number and which
// frame went where.
std::vector<Rect> FrameRects(const SheetLayout& plan) {
    std::vector<Rect> rects;
    for (const FramePlacement& p : plan.frames) rects.push_back(p.frame);
    return rects;
}

TEST(SheetLayout, GridTypesPlaceUntrimmedFramesWithTheirPaddings) {
    struct Case {
        std::string name;
        LayoutOptions options;
        uint32_t width, height;
        std::vector<Rect> frames;
    };
    // Starts from default options and applies one change, so a row of the table shows just what
    // differs from the defaults. The change must take its argument by reference, or it would alter
    // a copy.
    auto with = [](auto change) {
        LayoutOptions o;
        change(o);
        return o;
    };
    // The sizes follow from sums over four frames of 16. Border 2 with shape 1 gives 2 + 4 x 16 +
    // 3 x 1 + 2 = 71. Extrude 1 with shape 2 gives 4 x 18 + 3 x 2 = 78, with frames starting 20
    // apart from x 1. A width of 40 holds two frames in a row, as three would need 48.
    const std::vector<Case> cases = {
        {"horizontal", {}, 64, 16, {{0, 0, 16, 16}, {16, 0, 16, 16}, {32, 0, 16, 16}, {48, 0, 16, 16}}},
        {"vertical",
         with([](auto& o) { o.type = SheetType::Vertical; }),
         16,
         64,
         {{0, 0, 16, 16}, {0, 16, 16, 16}, {0, 32, 16, 16}, {0, 48, 16, 16}}},
        {"rows, squarest",
         with([](auto& o) { o.type = SheetType::Rows; }),
         32,
         32,
         {{0, 0, 16, 16}, {16, 0, 16, 16}, {0, 16, 16, 16}, {16, 16, 16, 16}}},
        {"rows of 3",
         with([](auto& o) { o.type = SheetType::Rows, o.columns = 3; }),
         48,
         32,
         {{0, 0, 16, 16}, {16, 0, 16, 16}, {32, 0, 16, 16}, {0, 16, 16, 16}}},
        {"rows as many as fit 40",
         with([](auto& o) { o.type = SheetType::Rows, o.width = 40; }),
         40,
         32,
         {{0, 0, 16, 16}, {16, 0, 16, 16}, {0, 16, 16, 16}, {16, 16, 16, 16}}},
        {"columns of 3",
         with([](auto& o) { o.type = SheetType::Columns, o.rows = 3; }),
         32,
         48,
         {{0, 0, 16, 16}, {0, 16, 16, 16}, {0, 32, 16, 16}, {16, 0, 16, 16}}},
        {"columns from a column count",
         with([](auto& o) { o.type = SheetType::Columns, o.columns = 2; }),
         32,
         32,
         {{0, 0, 16, 16}, {0, 16, 16, 16}, {16, 0, 16, 16}, {16, 16, 16, 16}}},
        // The border around the sheet, the gap between frames (none after the last).
        {"border 2, shape 1",
         with([](auto& o) { o.borderPadding = 2, o.shapePadding = 1; }),
         71,
         20,
         {{2, 2, 16, 16}, {19, 2, 16, 16}, {36, 2, 16, 16}, {53, 2, 16, 16}}},
        // Inner padding grows each frame's rectangle; extrusion lies outside it.
        {"inner 1",
         with([](auto& o) { o.innerPadding = 1; }),
         72,
         18,
         {{0, 0, 18, 18}, {18, 0, 18, 18}, {36, 0, 18, 18}, {54, 0, 18, 18}}},
        {"extrude 1, shape 2",
         with([](auto& o) { o.extrude = 1, o.shapePadding = 2; }),
         78,
         18,
         {{1, 1, 16, 16}, {21, 1, 16, 16}, {41, 1, 16, 16}, {61, 1, 16, 16}}},
        {"scale 2",
         with([](auto& o) { o.scale = 2; }),
         128,
         32,
         {{0, 0, 32, 32}, {32, 0, 32, 32}, {64, 0, 32, 32}, {96, 0, 32, 32}}},
        {"fixed size keeps its size",
         with([](auto& o) { o.width = 100, o.height = 20; }),
         100,
         20,
         {{0, 0, 16, 16}, {16, 0, 16, 16}, {32, 0, 16, 16}, {48, 0, 16, 16}}},
        // Equal areas: the square sheet wins over the strip.
        {"packed",
         with([](auto& o) { o.type = SheetType::Packed; }),
         32,
         32,
         {{0, 0, 16, 16}, {16, 0, 16, 16}, {0, 16, 16, 16}, {16, 16, 16, 16}}},
    };
    const std::vector<Image> images = FourFrames();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetLayout plan = LayOutFrames(Views(images), c.options);
        // EXPECT rather than ASSERT lets the remaining checks and cases run after a mismatch.
        EXPECT_EQ(plan.width, c.width);
        EXPECT_EQ(plan.height, c.height);
        EXPECT_EQ(FrameRects(plan), c.frames);
        // Padding, extrusion and scale change the rectangles but don't make a frame count as
        // trimmed.
        for (const FramePlacement& p : plan.frames) EXPECT_FALSE(p.trimmed);
    }
}

TEST(SheetLayout, TrimmedRecordsSayWhereTheKeptPixelsCameFrom) {
    // A 3 x 2 blob at (5, 7) of a 16 x 16 frame, and a second frame with a blob at (1, 12).
    std::vector<Image> images = {Image(16, 16).Fill(5, 7, 3, 2, {255, 0, 0, 255}),
                                 Image(16, 16).Fill(1, 12, 2, 2, {0, 255, 0, 255})};
    // The frames are square, so sourceSide stands for both the source width and the source height.
    struct Case {
        std::string name;
        TrimMode trim;
        TrimGrid grid;
        uint32_t scale, inner;
        Rect spriteSource0, spriteSource1;
        uint32_t sourceSide;
    };
    // The whole sprite's box joins both blobs: x 1 to 8 and y 7 to 14, so {1, 7, 7, 7}. The grid
    // has lines at x 4 and 12 and at y 0, 8 and 16. The first blob crosses y 8 and takes two
    // cells, {4, 0, 8, 16}; the second lies in a cell starting at x -4, which is cut at the
    // frame's edge to {0, 8, 4, 8}.
    const std::vector<Case> cases = {
        {"each frame", TrimMode::EachFrame, {}, 1, 0, {5, 7, 3, 2}, {1, 12, 2, 2}, 16},
        {"scaled", TrimMode::EachFrame, {}, 2, 0, {10, 14, 6, 4}, {2, 24, 4, 4}, 32},
        {"inner padding widens the source box", TrimMode::EachFrame, {}, 1, 1, {5, 7, 5, 4}, {1, 12, 4, 4}, 18},
        {"whole sprite", TrimMode::WholeSprite, {}, 1, 0, {1, 7, 7, 7}, {1, 7, 7, 7}, 16},
        {"by a grid of 8 from (4, 0)", TrimMode::EachFrame, {4, 0, 8, 8}, 1, 0, {4, 0, 8, 16}, {0, 8, 4, 8}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutOptions o;
        o.trim = c.trim;
        // A grid without cells stands for trimming without one, so the table needs no separate
        // flag.
        o.trimByGrid = c.grid.w != 0;
        o.scale = c.scale;
        o.innerPadding = c.inner;
        std::vector<FrameView> views = Views(images);
        // The grid has to be set here, because Image::View passes an empty one.
        for (FrameView& v : views) v.grid = c.grid;
        SheetLayout plan = LayOutFrames(views, o);
        EXPECT_EQ(plan.frames[0].spriteSourceSize, c.spriteSource0);
        EXPECT_EQ(plan.frames[1].spriteSourceSize, c.spriteSource1);
        for (const FramePlacement& p : plan.frames) {
            EXPECT_TRUE(p.trimmed);
            EXPECT_EQ(p.sourceWidth, c.sourceSide);
            EXPECT_EQ(p.sourceHeight, c.sourceSide);
            // The place holds just the trimmed box, so both records must agree in size even with
            // scale and inner padding.
            EXPECT_EQ(p.frame.w, p.spriteSourceSize.w);
            EXPECT_EQ(p.frame.h, p.spriteSourceSize.h);
        }
    }
}

TEST(SheetLayout, EmptyFramesTrimToNothingOrAreLeftOut) {
    // The second image is untouched and the third has colour under zero alpha; both must be
    // handled as empty.
    std::vector<Image> images = {Image(8, 8).Fill(2, 2, 1, 1, {1, 2, 3, 255}), Image(8, 8),
                                 Image(8, 8).Fill(0, 0, 8, 8, {9, 9, 9, 0})};  // colour, but clear
    LayoutOptions trim;
    trim.trim = TrimMode::EachFrame;
    SheetLayout trimmed = LayOutFrames(Views(images), trim);
    // Only the single visible pixel needs a place, which also makes the sheet 1 wide.
    ASSERT_EQ(trimmed.slots.size(), 1u);
    EXPECT_EQ(trimmed.width, 1u);
    // Trimming to nothing is not the same as being left out: these frames stay kept and have a
    // record, but an empty rectangle and no slot.
    for (size_t i : {1, 2}) {
        EXPECT_TRUE(trimmed.frames[i].kept);
        EXPECT_TRUE(trimmed.frames[i].trimmed);
        EXPECT_EQ(trimmed.frames[i].frame, (Rect{}));
        EXPECT_EQ(trimmed.frames[i].slot, kNoSlot);
    }

    // No trimming here, so the frame that remains keeps its full 8 pixels and sets the width of
    // the sheet.
    LayoutOptions ignore;
    ignore.ignoreEmpty = true;
    SheetLayout left = LayOutFrames(Views(images), ignore);
    EXPECT_TRUE(left.frames[0].kept);
    EXPECT_FALSE(left.frames[1].kept);
    EXPECT_FALSE(left.frames[2].kept);
    EXPECT_EQ(left.width, 8u);

    // Nothing to draw still makes a drawable sheet.
    SheetLayout none = LayOutFrames(Views({images[1]}), ignore);
    EXPECT_EQ(none.width, 1u);
    EXPECT_EQ(none.height, 1u);
}

TEST(SheetLayout, DuplicatesShareOnePlaceAfterTrimming) {
    // Frames 0 and 2 hold the same 3 x 1 strip at different offsets; in frame 1 its middle
    // pixel is clear but keeps a colour: different bytes, so different content.
    const Rgba c{5, 6, 7, 255};
    std::vector<Image> images = {Image(8, 8).Fill(1, 1, 3, 1, c), Image(8, 8).Fill(1, 1, 3, 1, c),
                                 Image(8, 8).Fill(4, 5, 3, 1, c)};
    // The two outer pixels stay opaque, so the trimmed strip is still 3 x 1 and only the bytes of
    // its middle pixel tell it from the others.
    images[1].Fill(2, 1, 1, 1, {5, 6, 7, 0});
    LayoutOptions o;
    o.trim = TrimMode::EachFrame;
    o.mergeDuplicates = true;
    SheetLayout plan = LayOutFrames(Views(images), o);
    EXPECT_EQ(plan.slots.size(), 2u);
    EXPECT_EQ(plan.frames[0].slot, plan.frames[2].slot);
    EXPECT_EQ(plan.frames[0].frame, plan.frames[2].frame);
    // Sharing a place must not share the source box: frame 2 still records its own offset, or it
    // would be shown where frame 0 was.
    EXPECT_EQ(plan.frames[2].spriteSourceSize, (Rect{4, 5, 3, 1}));
    EXPECT_NE(plan.frames[1].slot, plan.frames[0].slot);
    // Two strips of 3 pixels stand side by side, since the default type lays frames out in a row.
    EXPECT_EQ(plan.width, 6u);

    o.mergeDuplicates = false;
    EXPECT_EQ(LayOutFrames(Views(images), o).slots.size(), 3u);
}

TEST(SheetLayout, RefusesWhatCannotBeLaidOut) {
    const std::vector<Image> images = FourFrames();
    struct Case {
        std::string name;
        LayoutOptions options;
        std::string message;
    };
    auto with = [](auto change) {
        LayoutOptions o;
        change(o);
        return o;
    };
    // The needs follow from the 16 x 16 frames: one row takes 4 x 16 = 64 across, and a border of
    // 3 makes a single frame need 16 + 2 x 3 = 22. A packed width of 24 has no room for two frames
    // side by side, so four stacked ones need a height of 64. Scales 0 and 17 lie just outside the
    // two ends of the range.
    const std::vector<Case> cases = {
        {"a row wider than the width", with([](auto& o) { o.width = 32; }),
         "the frames need a sheet of at least 64x16 pixels, more than the fixed width of 32"},
        {"rows higher than the height", with([](auto& o) { o.type = SheetType::Rows, o.columns = 1, o.height = 40; }),
         "the frames need a sheet of at least 16x64 pixels, more than the fixed height of 40"},
        {"a frame wider than the sheet inside its border",
         with([](auto& o) { o.type = SheetType::Packed, o.width = 20, o.borderPadding = 3; }),
         "the frames need a sheet of at least 22x22 pixels, more than the fixed width of 20"},
        {"packed into too small a square", with([](auto& o) { o.type = SheetType::Packed, o.width = o.height = 24; }),
         "the frames need a sheet of at least 24x64 pixels, more than the fixed size of 24x24"},
        {"scale 0", with([](auto& o) { o.scale = 0; }), "scale 0 is outside 1-16"},
        {"scale 17", with([](auto& o) { o.scale = 17; }), "scale 17 is outside 1-16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // The result is dropped because only the exception matters; reaching the next line
            // means that the layout was accepted.
            LayOutFrames(Views(images), c.options);
            ADD_FAILURE() << "laid out";
        } catch (const LayoutError& e) {
            // The whole text is compared, so any change to the wording of a refusal has to be made
            // here as well.
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(SheetLayout, DrawsScaledPixelsInsidePaddingWithExtrudedEdges) {
    // A 2 x 1 frame: red, blue. Scale 2, inner padding 1, extrude 1, border 1.
    Image image(2, 1);
    // Replaces the whole vector, which must keep width x height = 2 entries in row order.
    image.pixels = {{255, 0, 0, 255}, {0, 0, 255, 255}};
    LayoutOptions o;
    o.scale = 2;
    o.innerPadding = 1;
    o.extrude = 1;
    o.borderPadding = 1;
    SheetLayout plan = LayOutFrames(Views({image}), o);
    ASSERT_EQ(plan.width, 10u);  // 1 + 1 + (1 + 4 + 1) + 1 + 1
    // The height adds up like the width: 1 + 1 + (1 + 2 + 1) + 1 + 1.
    ASSERT_EQ(plan.height, 8u);
    // The rectangle starts after border and extrusion, at 1 + 1 = 2, and its size includes the
    // inner padding: 2 x 2 + 2 = 6 by 1 x 2 + 2 = 4.
    EXPECT_EQ(plan.frames[0].frame, (Rect{2, 2, 6, 4}));
    const std::vector<Rgba> sheet = DrawSheet(plan, Views({image}));
    const Rgba r{255, 0, 0, 255}, b{0, 0, 255, 255}, _{};
    // The colours start one pixel of inner padding inside the frame, at (3, 3), and each source
    // pixel covers a 2 x 2 block. The extrusion repeats the padding, not the colours, so it stays
    // clear.
    const std::vector<Rgba> expected = {
        _, _, _, _, _, _, _, _, _, _,  //
        _, _, _, _, _, _, _, _, _, _,  // extruded from the clear padding
        _, _, _, _, _, _, _, _, _, _,  //
        _, _, _, r, r, b, b, _, _, _,  //
        _, _, _, r, r, b, b, _, _, _,  //
        _, _, _, _, _, _, _, _, _, _,  //
        _, _, _, _, _, _, _, _, _, _,  //
        _, _, _, _, _, _, _, _, _, _,
    };
    EXPECT_EQ(sheet, expected);

    // Without inner padding the extrusion repeats the colours, corners included.
    o.innerPadding = 0;
    // The plan must be made again, as both the place and the sheet shrink without the padding: the
    // width is now 1 + 1 + 4 + 1 + 1 = 8.
    plan = LayOutFrames(Views({image}), o);
    ASSERT_EQ(plan.width, 8u);
    const std::vector<Rgba> extruded = DrawSheet(plan, Views({image}));
    // Red covers columns 1 to 3: one extruded, then the two of its scaled block. The height is not
    // asserted on its own, but a wrong one would change the number of pixels compared.
    const std::vector<Rgba> expectedExtruded = {
        _, _, _, _, _, _, _, _,  //
        _, r, r, r, b, b, b, _,  //
        _, r, r, r, b, b, b, _,  //
        _, r, r, r, b, b, b, _,  //
        _, r, r, r, b, b, b, _,  //
        _, _, _, _, _, _, _, _,
    };
    EXPECT_EQ(extruded, expectedExtruded);
}

// Past 65,536 columns the packer rounds widths up to keep its memory small; frames must still
// lie apart and inside the sheet.
TEST(SheetLayout, VeryWideFixedSheetsStillPackApart) {
    // Widths repeat every 7 frames and heights every 5, so 35 different sizes are mixed; frame 8,
    // for example, is 2 x 4.
    std::vector<Image> images;
    for (uint32_t i = 0; i < 300; ++i)
        images.push_back(Image(1 + i % 7, 1 + i % 5).Fill(0, 0, 1 + i % 7, 1 + i % 5, {1, 2, 3, 255}));
    LayoutOptions o;
    o.type = SheetType::Packed;
    // Above 65,536, so the rounding of widths comes into play.
    o.width = 70001;
    o.shapePadding = 1;
    const SheetLayout plan = LayOutFrames(Views(images), o);
    for (size_t a = 0; a < plan.slots.size(); ++a) {
        const Rect& A = plan.slots[a].rect;
        // Rounding must not push a place past the right edge of the sheet.
        ASSERT_LE(A.x + A.w, plan.width);
        for (size_t b = a + 1; b < plan.slots.size(); ++b) {
            const Rect& B = plan.slots[b].rect;
            // The added 1 is the shape padding set above; a pair passes when it is that far apart
            // on at least one axis.
            ASSERT_TRUE(A.x + A.w + 1 <= B.x || B.x + B.w + 1 <= A.x || A.y + A.h + 1 <= B.y || B.y + B.h + 1 <= A.y);
        }
    }
}

}  // namespace
