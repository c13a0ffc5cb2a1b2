// Every shared file rendered through the library against the PNG the editor exported.
//
// Tolerances, per file, and why:
// - Files without blending (one layer, or Normal layers of opaque or fully transparent
//   pixels): identical, except the colour of pixels transparent in both images (a PNG
//   writer may zero it). Source-over of an opaque pixel is exact in any arithmetic.
// - blend_normal (random alpha on both layers): the library truncates where the editor's
//   integer arithmetic rounds, so alpha may differ by 1 and colour more where the result is
//   nearly transparent. Alpha within 1 everywhere, and colour premultiplied by alpha
//   (c x a / 255) within 3 everywhere: a colour error there is weighted by how much it shows.
// - The other blend files: alpha within 1 everywhere; colour within 1 (2 for the four
//   non-separable modes, whose float colour operations round differently) where the bottom
//   layer's alpha is 0 or 255. Elsewhere the editor weights the blend by the backdrop's
//   alpha and the library deliberately does not, so those pixels are no reference.
// Each tolerance must also reject a wrong rendering: the mutation tests swap the top
// layer's mode for every other mode, lower its opacity, and flip a layer upside down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

#include "FlattenerTestSupport.h"
#include "korro/BlendModes.h"
#include "asefile/BlendModeNames.h"
#include "flatten/png/Png.h"

namespace flattener_test {
namespace {

using asefile::Document;
using asefile::Rgba;

enum class ToleranceKind { Exact, NormalBlend, ModeBlend };

struct Tolerance {
    ToleranceKind kind = ToleranceKind::Exact;
    int colour = 0;  // ModeBlend: colour difference allowed on reference pixels
};

struct Comparison {
    size_t pixels = 0;
    size_t identical = 0;  // all four channels equal
    int maxChannel = 0;    // over every pixel and channel
    int maxAlpha = 0;
    size_t referencePixels = 0;
    size_t referenceIdentical = 0;
    int maxReferenceColour = 0;
    double maxPremultiplied = 0;
    bool sizeMismatch = false;
    bool Passes(const Tolerance& t) const {
        if (sizeMismatch) return false;
        switch (t.kind) {
            case ToleranceKind::Exact: return maxReferenceColour == 0 && maxAlpha == 0;
            case ToleranceKind::NormalBlend: return maxAlpha <= 1 && maxPremultiplied <= 3.0;
            case ToleranceKind::ModeBlend: return maxAlpha <= 1 && maxReferenceColour <= t.colour;
        }
        return false;
    }
};

// A layer's pixels (RGBA files) on the canvas, transparent outside its cel.
std::vector<Rgba> LayerOnCanvas(const Document& d, size_t frame, int layer) {
    std::vector<Rgba> canvas(size_t(d.header.width) * d.header.height);
    if (d.BytesPerPixel() != 4) return canvas;  // only the RGBA blend files use it
    for (const asefile::Cel& cel : d.frames[frame].cels) {
        if (cel.layer != layer) continue;
        const asefile::Image& image = cel.content->image;
        for (uint32_t y = 0; y < image.height; ++y)
            for (uint32_t x = 0; x < image.width; ++x) {
                int cx = cel.x + int(x), cy = cel.y + int(y);
                const uint8_t* p = &image.pixels[(size_t(y) * image.width + x) * 4];
                if (cx >= 0 && cy >= 0 && cx < d.header.width && cy < d.header.height)
                    canvas[size_t(cy) * d.header.width + size_t(cx)] = Rgba{p[0], p[1], p[2], p[3]};
            }
    }
    return canvas;
}

bool TwoChannelsEqual(const Rgba& c) { return c.r == c.g || c.g == c.b || c.r == c.b; }

// Pixels the editor's PNG is a reference for, in the blend files: the bottom layer's alpha
// is 0 or 255, and for Hue (Saturation) the colour that is re-saturated, the top (bottom)
// pixel, has no two equal channels, where the library's tie rule differs from the editor's.
std::vector<bool> ReferencePixels(const Document& d, size_t frame) {
    const std::vector<Rgba> bottom = LayerOnCanvas(d, frame, 0), top = LayerOnCanvas(d, frame, 1);
    const uint16_t mode = d.layers.size() > 1 ? d.layers[1].blendMode : 0;
    std::vector<bool> reference(bottom.size());
    for (size_t i = 0; i < bottom.size(); ++i) {
        bool backdropClear = bottom[i].a == 0 || bottom[i].a == 255;
        bool tie = (mode == 12 && TwoChannelsEqual(top[i])) || (mode == 13 && TwoChannelsEqual(bottom[i]));
        reference[i] = backdropClear && !tie;
    }
    return reference;
}

Comparison Compare(const asefile::RgbaImage& ours, const asefile::RgbaImage& theirs, const Tolerance& t,
                   const std::vector<bool>& blendReference) {
    Comparison c;
    if (ours.width != theirs.width || ours.height != theirs.height) {
        c.sizeMismatch = true;
        return c;
    }
    c.pixels = ours.pixels.size();
    for (size_t i = 0; i < c.pixels; ++i) {
        const Rgba& a = ours.pixels[i];
        const Rgba& b = theirs.pixels[i];
        const int d[4] = {std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)};
        const int colour = std::max({d[0], d[1], d[2]});
        if (colour == 0 && d[3] == 0) ++c.identical;
        c.maxChannel = std::max({c.maxChannel, colour, d[3]});
        c.maxAlpha = std::max(c.maxAlpha, d[3]);
        const int pa[3] = {a.r, a.g, a.b}, pb[3] = {b.r, b.g, b.b};
        for (int k = 0; k < 3; ++k)
            c.maxPremultiplied = std::max(c.maxPremultiplied, std::fabs(pa[k] * a.a / 255.0 - pb[k] * b.a / 255.0));
        bool reference;
        switch (t.kind) {
            case ToleranceKind::Exact: reference = !(a.a == 0 && b.a == 0); break;
            case ToleranceKind::NormalBlend: reference = b.a >= 129; break;
            default: reference = blendReference[i];
        }
        if (reference) {
            ++c.referencePixels;
            c.referenceIdentical += colour == 0 && d[3] == 0;
            c.maxReferenceColour = std::max(c.maxReferenceColour, colour);
        }
    }
    return c;
}

struct ExportCase {
    std::string file;
    std::vector<std::string> pngs;  // one per frame, from frame 0
    Tolerance tolerance;
};
// Test listings name the file, not a dump of the record's bytes.
void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.file; }

const char* const kModeFiles[19] = {"normal",    "multiply",   "screen",    "overlay",    "darken",    "lighten", "colordodge",
                                    "colorburn", "hardlight",  "softlight", "difference", "exclusion", "hue",     "saturation",
                                    "color",     "luminosity", "addition",  "subtract",   "divide"};

std::vector<ExportCase> AllCases() {
    std::vector<ExportCase> cases = {
        {"basic-16x16.aseprite", {"basic-16x16.png"}, {}},
        {"big.aseprite", {"big.png"}, {}},
        {"grayscale.aseprite", {"grayscale.png"}, {}},
        {"indexed.aseprite", {"indexed_01.png"}, {}},
        {"linked_cels.aseprite", {"linked_cels_01.png", "linked_cels_02.png", "linked_cels_03.png"}, {}},
        {"layers_and_tags.aseprite",
         {"layers_and_tags_01.png", "layers_and_tags_02.png", "layers_and_tags_03.png", "layers_and_tags_04.png"},
         {}},
        {"blend_saturation_bug.aseprite", {"blend_saturation_bug.png"}, {ToleranceKind::ModeBlend, 2}},
    };
    for (int m = 0; m < 19; ++m) {
        std::string name = std::string("blend_") + kModeFiles[m];
        Tolerance t = m == 0 ? Tolerance{ToleranceKind::NormalBlend, 0}
                             : Tolerance{ToleranceKind::ModeBlend, (m >= 12 && m <= 15) ? 2 : 1};
        cases.push_back({name + ".aseprite", {name + ".png"}, t});
    }
    return cases;
}

Comparison RenderAndCompare(const Document& d, const ExportCase& c, size_t frame) {
    asefile::RgbaImage png = flatten::ReadPng((ExportsDir() / c.pngs[frame]).string());
    return Compare(Render(d, frame), png, c.tolerance, ReferencePixels(d, frame));
}

std::string Describe(const Comparison& c) {
    char text[240];
    std::snprintf(text, sizeof text,
                  "identical %.2f%%, max diff %d, alpha %d; reference pixels %zu: identical %.2f%%, colour max %d; "
                  "premultiplied %.2f",
                  c.pixels ? 100.0 * double(c.identical) / double(c.pixels) : 0.0, c.maxChannel, c.maxAlpha, c.referencePixels,
                  c.referencePixels ? 100.0 * double(c.referenceIdentical) / double(c.referencePixels) : 0.0,
                  c.maxReferenceColour, c.maxPremultiplied);
    return text;
}

class EditorExports : public ::testing::TestWithParam<ExportCase> {};

TEST_P(EditorExports, MatchesTheEditorsPngWithinTolerance) {
    SKIP_WITHOUT_EXPORTS();
    const ExportCase& c = GetParam();
    Document d = ReadExport(c.file);
    ASSERT_EQ(d.frames.size() >= c.pngs.size(), true);
    for (size_t f = 0; f < c.pngs.size(); ++f) {
        Comparison result = RenderAndCompare(d, c, f);
        std::printf("[ figures  ] %-32s frame %zu: %s\n", c.file.c_str(), f, Describe(result).c_str());
        EXPECT_TRUE(result.Passes(c.tolerance)) << c.pngs[f] << ": " << Describe(result);
    }
}

INSTANTIATE_TEST_SUITE_P(AllFiles, EditorExports, ::testing::ValuesIn(AllCases()), [](const auto& info) {
    std::string name = info.param.file.substr(0, info.param.file.find('.'));
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

// A rendering that is wrong in one way must fail the tolerance that the true one passes.
void ExpectRejected(const ExportCase& c, const Document& mutated, size_t frame, const std::string& mutation) {
    Comparison result = RenderAndCompare(mutated, c, frame);
    EXPECT_FALSE(result.Passes(c.tolerance))
        << c.file << " frame " << frame << " with " << mutation << " still passes: " << Describe(result);
}

// The layer's cels upside down, as a renderer that got the merge's vertical order wrong.
void FlipLayer(Document& d, int layer) {
    for (asefile::Frame& frame : d.frames)
        for (asefile::Cel& cel : frame.cels) {
            if (cel.layer != layer) continue;
            auto flipped = std::make_shared<asefile::CelContent>(*cel.content);
            asefile::Image& image = flipped->image;
            const size_t row = size_t(image.width) * size_t(d.BytesPerPixel());
            for (uint32_t y = 0; y < image.height / 2; ++y)
                std::swap_ranges(image.pixels.begin() + long(y * row), image.pixels.begin() + long((y + 1) * row),
                                 image.pixels.begin() + long((image.height - 1 - y) * row));
            cel.content = std::move(flipped);
        }
}

TEST(EditorExportsMutations, BlendTolerancesRejectSwappedModesLoweredOpacityAndFlippedLayers) {
    SKIP_WITHOUT_EXPORTS();
    for (const ExportCase& c : AllCases()) {
        if (c.tolerance.kind == ToleranceKind::Exact || c.file == "blend_saturation_bug.aseprite") continue;
        const Document original = ReadExport(c.file);
        const int top = 1;
        for (uint16_t mode = 0; mode < korro::kBlendModeCount; ++mode) {
            if (mode == original.layers[top].blendMode) continue;
            Document swapped = original;
            swapped.layers[top].blendMode = mode;
            ExpectRejected(c, swapped, 0, "the top layer in mode " + asefile::BlendModeName(mode));
        }
        Document lowered = original;
        lowered.layers[top].opacity = 192;
        ExpectRejected(c, lowered, 0, "the top layer at opacity 192");
        for (int layer : {0, 1}) {
            Document flipped = original;
            FlipLayer(flipped, layer);
            ExpectRejected(c, flipped, 0, "layer " + std::to_string(layer) + " flipped");
        }
    }
}

// A mutation of a multi-frame file counts as caught when any exported frame rejects it;
// a layer whose cels are symmetric, or that has no cel in an exported frame, cannot show it.
bool AnyFrameRejects(const ExportCase& c, const Document& mutated) {
    for (size_t f = 0; f < c.pngs.size(); ++f)
        if (!RenderAndCompare(mutated, c, f).Passes(c.tolerance)) return true;
    return false;
}

bool RendersDifferently(const ExportCase& c, const Document& a, const Document& b) {
    for (size_t f = 0; f < c.pngs.size(); ++f)
        if (Render(a, f).pixels != Render(b, f).pixels) return true;
    return false;
}

TEST(EditorExportsMutations, ExactTolerancesRejectFlippedLayersAndLoweredOpacity) {
    SKIP_WITHOUT_EXPORTS();
    int caught = 0;
    for (const ExportCase& c : AllCases()) {
        if (c.tolerance.kind != ToleranceKind::Exact) continue;
        const Document original = ReadExport(c.file);
        for (size_t layer = 0; layer < original.layers.size(); ++layer) {
            Document flipped = original, lowered = original;
            FlipLayer(flipped, int(layer));
            lowered.layers[layer].opacity = 192;
            for (const auto& [mutated, what] : {std::pair{&flipped, "flipped"}, std::pair{&lowered, "at opacity 192"}}) {
                if (!RendersDifferently(c, original, *mutated)) continue;
                EXPECT_TRUE(AnyFrameRejects(c, *mutated)) << c.file << " with layer " << layer << " " << what << " still passes";
                ++caught;
            }
        }
    }
    EXPECT_GE(caught, 10);
}

}  // namespace
}  // namespace flattener_test
