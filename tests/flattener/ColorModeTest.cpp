// --color-mode indexed|grayscale and --palette: the decoded PNGs against the RGBA export of
// the same frame, mapped as each mode promises.
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <fstream>
#include <set>

#include "EditorFixtures.h"
#include "flatten/png/Png.h"

namespace flattener_test {
namespace {

using asefile::Rgba;

// Packs a colour into one integer, red in the lowest byte, so that it can be kept in a std::set.
// Channels are widened before the shift, since an alpha of 128 or more shifted by 24 would not fit
// a signed int.
uint32_t Key(const Rgba& c) { return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24; }

// 32x16, two clear columns at the left, then 480 distinct opaque colours.
asefile::writer::DocumentSpec Gradient() {
    using namespace asefile::writer;
    DocumentSpec d;
    d.width = 32;
    d.height = 16;
    d.layers = {Layer("g")};
    std::vector<uint8_t> pixels;
    // The largest channel values are 29 * 8 = 232, 15 * 16 = 240 and 44 * 5 = 220, so none wraps.
    // Red and green alone tell the 16 * 30 = 480 pixels apart, which is more than a 256-entry
    // palette can hold.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 30; ++x) pixels.insert(pixels.end(), {uint8_t(x * 8), uint8_t(y * 16), uint8_t((x + y) * 5), 255});
    FrameSpec frame;
    frame.cels.push_back(ImageCel(0, 2, 0, 30, 16, pixels));
    d.frames = {frame};
    return d;
}

// Exports frame 0 and returns its decoded pixels. A failed run is recorded without stopping the
// caller, which gets an empty vector; callers compare sizes before indexing one result by the
// other.
std::vector<Rgba> Export(const fs::path& input, const fs::path& png, std::vector<std::string> extra) {
    std::vector<std::string> args = {input.string(), "--frame", "0", "-o", png.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    RunResult r = ExportInProcess(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.status == 0 ? flatten::ReadPng(png.string()).pixels : std::vector<Rgba>{};
}

// Uses the RGB export of the same frame as the reference and measures how far the indexed one
// strays from it.
TEST(ColorMode, IndexedIsExactWhereColoursFitAndCloseWhereReduced) {
    ScratchDir dir;
    struct Case {
        asefile::writer::DocumentSpec spec;
        std::string dithering;
        double meanError;  // per channel, of visible pixels
    };
    // A limit of 0.0 demands exact colours, as Animation() fits a palette. Gradient() has to be
    // reduced, and ordered dithering gets a wider limit because it trades accuracy at single
    // pixels for a better average over an area.
    const std::vector<Case> cases = {{Animation(), "none", 0.0}, {Gradient(), "none", 3.0}, {Gradient(), "ordered", 10.0}};
    for (const Case& c : cases) {
        const fs::path input = dir.Write("in.aseprite", asefile::writer::Write(c.spec));
        const std::vector<Rgba> rgb = Export(input, dir / "rgb.png", {"--color-mode", "rgb"});
        const std::vector<Rgba> indexed = Export(input, dir / "i.png",
                                                 {"--color-mode", "indexed", "--dithering-algorithm", c.dithering});
        // In a PNG header, colour type 3 is a palette image and 4 is gray with alpha.
        EXPECT_EQ(PngColorType(dir / "i.png"), 3);
        ASSERT_EQ(indexed.size(), rgb.size());
        double error = 0;
        size_t visible = 0;
        std::set<uint32_t> colours;
        for (size_t i = 0; i < rgb.size(); ++i) {
            // Clear pixels must stay clear and visible ones visible; reduction may change colour
            // but not coverage.
            ASSERT_EQ(indexed[i].a == 0, rgb[i].a == 0) << "pixel " << i;
            if (!rgb[i].a) continue;
            ++visible;
            colours.insert(Key(indexed[i]));
            error += std::abs(indexed[i].r - rgb[i].r) + std::abs(indexed[i].g - rgb[i].g) + std::abs(indexed[i].b - rgb[i].b);
        }
        // One of the 256 possible entries is left for transparent pixels.
        EXPECT_LE(colours.size(), 255u);
        // Gradient() has 480 visible pixels, so 1440 channel values, and a limit of 3.0 allows a
        // summed error of 4320. With no visible pixel the division gives NaN and the check fails,
        // so an empty picture can't pass.
        EXPECT_LE(error / double(visible * 3), c.meanError) << c.dithering;
    }
    // An indexed sprite's colours outside its palette (a half-transparent layer) take its entries.
    asefile::writer::DocumentSpec blended = Indexed();
    // Half opacity produces colours that the sprite's palette doesn't contain, so the export has
    // to map them back onto its entries.
    blended.layers[0].opacity = 128;
    const std::vector<Rgba> own = Export(dir.Write("blended.aseprite", asefile::writer::Write(blended)), dir / "b.png",
                                         {"--color-mode", "indexed"});
    EXPECT_EQ(PngColorType(dir / "b.png"), 3);
    const std::set<uint32_t> entries = {Key({0, 0, 0, 0}), Key({0, 0, 0, 255}), Key({200, 30, 30, 255}), Key({30, 200, 30, 255})};
    // A clear pixel is reduced to all zeros first, because whatever colour lies under alpha 0 is
    // invisible.
    for (const Rgba& p : own)
        ASSERT_TRUE(entries.count(Key(p.a ? p : Rgba{0, 0, 0, 0})))
            << int(p.r) << "," << int(p.g) << "," << int(p.b) << "," << int(p.a);
    // Without this, an export that came out entirely clear would satisfy the loop above.
    EXPECT_TRUE(std::any_of(own.begin(), own.end(), [](const Rgba& p) { return p.a == 255; }));
    // A sheet of it is a palette PNG and says I8; gray sheets stay RGBA8888 in the JSON.
    for (const char* mode : {"indexed", "grayscale"}) {
        // in.aseprite was last written by the final pass of the case loop, so the sheet is made
        // from Gradient().
        RunResult r = ExportInProcess({(dir / "in.aseprite").string(), "--sheet", (dir / "s.png").string(), "--data",
                                       (dir / "s.json").string(), "--color-mode", mode});
        ASSERT_EQ(r.status, 0) << r.err;
        const bool indexed = std::string(mode) == "indexed";
        EXPECT_EQ(PngColorType(dir / "s.png"), indexed ? 3 : 4);
        EXPECT_EQ(ReadJson(dir / "s.json")["meta"]["format"], indexed ? "I8" : "RGBA8888");
    }
}

TEST(ColorMode, APaletteFileMapsEveryPixelToItsNearestEntry) {
    ScratchDir dir;
    const fs::path input = dir.Write("in.aseprite", asefile::writer::Write(Gradient()));
    const std::vector<Rgba> palette = {{0, 0, 0, 255}, {255, 255, 255, 255}, {250, 10, 10, 255}, {10, 10, 250, 255}};
    // The same four colours in each file format a palette comes in.
    {
        // Both streams live in this inner block so that they are flushed and closed before an
        // export reads the files.
        std::ofstream hex(dir / "p.hex"), gpl(dir / "p.gpl");
        gpl << "GIMP Palette\nName: four\n#\n";
        for (const Rgba& c : palette) {
            char line[32];
            std::snprintf(line, sizeof line, "#%02x%02x%02x\n", c.r, c.g, c.b);
            hex << line;
            // The casts matter: an 8-bit channel sent to a stream would be written as a character,
            // not a number.
            gpl << int(c.r) << " " << int(c.g) << " " << int(c.b) << "\tswatch\n";
        }
    }
    // As a PNG, the palette is a strip of four pixels, one for each entry.
    const std::vector<uint8_t> strip = flatten::EncodePng(4, 1, palette);
    dir.Write("p.png", strip);
    asefile::writer::DocumentSpec holder = Gradient();
    holder.palette = palette;
    dir.Write("p.aseprite", asefile::writer::Write(holder));

    // Mapped pixels are clear below half alpha, else opaque.
    asefile::writer::DocumentSpec faint = Animation();
    // An opaque pixel covered by this layer alone comes out at alpha 100, below the threshold of
    // 128. Gradient() offers only alpha 0 and 255, so this sprite tests the values between.
    faint.layers[0].opacity = 100;
    const fs::path faintInput = dir.Write("faint.aseprite", asefile::writer::Write(faint));
    for (const auto& [sprite, file] : std::vector<std::pair<fs::path, std::string>>{
             {input, "p.hex"}, {input, "p.gpl"}, {input, "p.png"}, {input, "p.aseprite"}, {faintInput, "p.hex"}}) {
        const std::vector<Rgba> rgb = Export(sprite, dir / "rgb.png", {"--color-mode", "rgb"});
        const std::vector<Rgba> mapped = Export(sprite, dir / "m.png",
                                                {"--color-mode", "indexed", "--palette", (dir / file).string()});
        EXPECT_EQ(PngColorType(dir / "m.png"), 3) << file;
        ASSERT_EQ(mapped.size(), rgb.size()) << file;
        for (size_t i = 0; i < rgb.size(); ++i) {
            if (rgb[i].a < 128) {
                ASSERT_EQ(mapped[i].a, 0) << file << " pixel " << i;
                continue;
            }
            // Squared RGB distance with equal weights. For a pixel of (232, 0, 145), red is
            // nearest at 324 + 100 + 18225 = 18649, ahead of blue at 60409, black at 74849 and
            // white at 77654.
            const auto distance = [&](const Rgba& c) {
                const int dr = c.r - rgb[i].r, dg = c.g - rgb[i].g, db = c.b - rgb[i].b;
                return dr * dr + dg * dg + db * db;
            };
            int best = distance(palette[0]);
            for (const Rgba& c : palette) best = std::min(best, distance(c));
            // Distances are compared instead of colours, so either entry is accepted when two are
            // equally near.
            ASSERT_EQ(distance(mapped[i]), best) << file << " pixel " << i;
            ASSERT_EQ(mapped[i].a, 255);
        }
    }
    // Dithered, every pixel is still one of the entries.
    const std::vector<Rgba> dithered = Export(input, dir / "d.png",
                                              {"--color-mode", "indexed", "--palette", (dir / "p.hex").string(),
                                               "--dithering-algorithm", "ordered"});
    std::set<uint32_t> allowed = {Key({0, 0, 0, 0})};
    for (const Rgba& c : palette) allowed.insert(Key(c));
    for (const Rgba& p : dithered) ASSERT_TRUE(allowed.count(Key(p.a ? p : Rgba{0, 0, 0, 0})));
    // The plain mapping would also pass the check above, so this proves that the dithering option
    // had an effect.
    EXPECT_NE(dithered, Export(input, dir / "n.png", {"--color-mode", "indexed", "--palette", (dir / "p.hex").string()}));

    // Refusals, each in one line.
    {
        std::ofstream full(dir / "full.hex"), bad(dir / "bad.hex");
        // Padding below 16 keeps six digits: 10 becomes 00000a and 255 becomes 0000ff. That makes
        // 256 opaque colours, one more than can share the table with a transparent entry.
        for (int i = 0; i < 256; ++i) full << "0000" << (i < 16 ? "0" : "") << std::hex << i << "\n";
        bad << "#123456\nnot a colour\n";
    }
    const std::string out = (dir / "x.png").string();
    struct Refusal {
        std::string palette;
        std::string message;
    };
    // The last case passes the sprite itself as the palette. Gradient() sets no palette, unlike
    // the holder document above.
    for (const Refusal& c :
         std::vector<Refusal>{{"full.hex", "the palette's 256 colours leave no entry for transparent pixels (make one clear)"},
                              {"bad.hex", "bad.hex: line 2 is not a colour (expected RRGGBB or RRGGBBAA)"},
                              {"missing.png", "missing.png: cannot read PNG"},
                              {"in.aseprite", "in.aseprite: no colours in it"}}) {
        RunResult r = RunAseflatten(
            {input.string(), "--frame", "0", "-o", out, "--color-mode", "indexed", "--palette", (dir / c.palette).string()});
        EXPECT_EQ(r.status, 1) << c.palette;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // The cases share one output path, so a file left by one of them would also fail those
        // after it.
        EXPECT_FALSE(fs::exists(out)) << c.palette;
    }
}

TEST(ColorMode, GrayscaleIsRec709LumaWithAlphaKept) {
    ScratchDir dir;
    asefile::writer::DocumentSpec spec = Animation();
    spec.layers[0].opacity = 128;  // half-transparent pixels keep their alpha
    const fs::path input = dir.Write("in.aseprite", asefile::writer::Write(spec));
    const std::vector<Rgba> rgb = Export(input, dir / "rgb.png", {"--color-mode", "rgb"});
    const std::vector<Rgba> gray = Export(input, dir / "g.png", {"--color-mode", "grayscale"});
    EXPECT_EQ(PngColorType(dir / "g.png"), 4);
    ASSERT_EQ(gray.size(), rgb.size());
    for (size_t i = 0; i < rgb.size(); ++i) {
        const Rgba& p = rgb[i];
        // The weights add up to 10000, so white stays 255, and adding 5000 rounds to nearest. For
        // (200, 30, 30) the sum is 661420, with 5000 added 666420, which gives 66.
        const uint8_t luma = uint8_t((2126 * p.r + 7152 * p.g + 722 * p.b + 5000) / 10000);
        // Clear pixels are compared too, so the colour stored under alpha 0 has to follow the same
        // formula.
        ASSERT_EQ(gray[i], (Rgba{luma, luma, luma, p.a})) << "pixel " << i;
    }
}

// Animations take the mode too: every colour table of the GIF holds only what the mode allows.
TEST(ColorMode, AnimationsShowTheModesColours) {
    ScratchDir dir;
    const fs::path input = dir.Write("in.aseprite", asefile::writer::Write(Animation()));
    {
        std::ofstream hex(dir / "p.hex");
        hex << "000000\nffffff\nfa0a0a\n";
    }
    // GIF colour tables have no alpha, so these keys and the ones looked up below both use 0 for
    // it.
    const std::set<uint32_t> palette = {Key({0, 0, 0, 0}), Key({255, 255, 255, 0}), Key({250, 10, 10, 0})};
    for (const bool gray : {true, false}) {
        const fs::path gif = dir / "a.gif";
        std::vector<std::string> args = {input.string(), "-o", gif.string(), "--color-mode", gray ? "grayscale" : "indexed"};
        if (!gray) args.insert(args.end(), {"--palette", (dir / "p.hex").string()});
        RunResult r = ExportInProcess(args);
        ASSERT_EQ(r.status, 0) << r.err;
        int error = 0;
        GifFileType* file = DGifOpenFileName(gif.c_str(), &error);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(DGifSlurp(file), GIF_OK);
        // The global table comes first, then one pointer for each frame. A frame without a table
        // of its own has a null pointer, which the loop condition skips.
        std::vector<const ColorMapObject*> maps = {file->SColorMap};
        for (int i = 0; i < file->ImageCount; ++i) maps.push_back(file->SavedImages[i].ImageDesc.ColorMap);
        size_t entries = 0;
        for (const ColorMapObject* map : maps)
            for (int c = 0; map && c < map->ColorCount; ++c, ++entries) {
                const GifColorType& e = map->Colors[c];
                // Black is in the palette, so padding and the clear entry pass too.
                const bool allowed = gray ? e.Red == e.Green && e.Green == e.Blue
                                          : palette.count(Key({e.Red, e.Green, e.Blue, 0})) > 0;
                ASSERT_TRUE(allowed) << int(e.Red) << "," << int(e.Green) << "," << int(e.Blue);
            }
        // Guards against a GIF without any colour table, for which the loop would check nothing.
        EXPECT_GT(entries, 0u);
        // Closing frees the tables that maps points into, so it has to come after the last look at
        // them.
        DGifCloseFile(file, &error);
    }
}

}  // namespace
}  // namespace flattener_test
