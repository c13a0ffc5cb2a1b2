/*
 * Builds the blend sample as a document in memory. BuildBlendSample paints two canvas-sized
 * images, the backdrop and the labels, then stacks the layers between them, giving each blend mode
 * a cel with the same bands at its own grid cell. Cels refer to layers by index, and that index is
 * taken from the last layer pushed, so a layer must be added before its cel.
 */
#include "asesample/BlendSample.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "korro/BlendModes.h"
#include "asefile/BlendModeNames.h"
#include "asesample/PixelFont.h"

namespace asesample {

using asefile::Rgba;
using namespace asefile::writer;

namespace {

// One cell: a label band on top, then the swatch framed by a thin dark border.
constexpr int kSwatchWidth = 144, kSwatchHeight = 128, kBorder = 2, kLabelHeight = 20;
// A cell is 144 + 4 = 148 pixels wide and 20 + 128 + 4 = 152 high, which makes the canvas 740 x
// 608.
constexpr int kCellWidth = kSwatchWidth + 2 * kBorder, kCellHeight = kLabelHeight + kSwatchHeight + 2 * kBorder;
constexpr int kColumns = 5, kRows = 4, kModes = korro::kBlendModeCount;
static_assert(kModes + 1 <= kColumns * kRows, "a cell for every mode and one for the swatch");
constexpr int kGrayRampWidth = 16;
constexpr int kLabelScale = 2;
constexpr Rgba kFrameColor{32, 32, 32, 255}, kLabelInk{235, 235, 235, 255};

// Pixels are stored row by row, four bytes each, and start out clear. Set does not check bounds,
// so callers must keep x and y inside the image.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    Image(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0) {}
    void Set(int x, int y, Rgba c) {
        uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
};

// Rounds to nearest and clamps: 0.5 gives 127.5 and so 128.
uint8_t Byte(double v) { return uint8_t(std::clamp(std::lround(v * 255.0), 0L, 255L)); }

// Fully saturated colour of hue h in [0, 1) at lightness l in [0, 1].
Rgba HueLightness(double h, double l) {
    // The hue circle is cut into six parts, and each channel is a clamped ramp over them. For h =
    // 1/3, x is 2 and the channels are 0, 1, 0: pure green.
    const double x = h * 6.0;
    const double channel[3] = {std::clamp(std::fabs(x - 3.0) - 1.0, 0.0, 1.0), std::clamp(2.0 - std::fabs(x - 2.0), 0.0, 1.0),
                               std::clamp(2.0 - std::fabs(x - 4.0), 0.0, 1.0)};
    uint8_t out[3];
    // Below half lightness the channel is scaled towards black, above it mixed towards white: a
    // channel of 1 at l = 0.25 and a channel of 0 at l = 0.75 both give 0.5.
    for (int i = 0; i < 3; ++i) out[i] = Byte(l < 0.5 ? channel[i] * 2.0 * l : channel[i] + (1.0 - channel[i]) * (2.0 * l - 1.0));
    return Rgba{out[0], out[1], out[2], 255};
}

// Swatch backdrop at (u, v): a gray ramp at the left edge, then hue across and light to dark down.
Rgba SwatchBackdrop(int u, int v) {
    // Dividing by the height less one lets the last row reach exactly 1, so the gray ramp runs the
    // full way from 255 to 0.
    const double down = v / double(kSwatchHeight - 1);
    if (u < kGrayRampWidth) {
        const uint8_t g = Byte(1.0 - down);
        return Rgba{g, g, g, 255};
    }
    // Lightness stays between 0.92 and 0.08, clear of plain white and black. The last column has
    // hue 127/128, just short of coming round to red again.
    return HueLightness((u - kGrayRampWidth) / double(kSwatchWidth - kGrayRampWidth), 0.92 - 0.84 * down);
}

// The blended shape: five bands (orange, blue, mid gray, white, black) with gaps that show
// the backdrop, opaque on the left and fading to clear over the right third.
Rgba Bands(int u, int v) {
    static constexpr Rgba kBandColors[] = {
        {255, 140, 0, 255}, {30, 100, 255, 255}, {128, 128, 128, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}};
    constexpr int kBand = 16, kGap = 8, kFadeStart = kSwatchWidth * 2 / 3;
    // Bands repeat every 24 rows after the first gap: v = 32 gives band 1, within 0, the first
    // blue row, while v = 30 gives within 22, a gap.
    const int band = (v - kGap) / (kBand + kGap), within = (v - kGap) % (kBand + kGap);
    // The test for v < kGap is needed because C++ division truncates towards zero: v = 7 would
    // give band 0 and within -1, and pass as part of the first band.
    if (v < kGap || band >= 5 || within >= kBand) return Rgba{};
    Rgba c = kBandColors[band];
    // The fade starts at u = 96 with 48/49 (alpha 250) and ends at u = 143 with 1/49 (alpha 5), so
    // it never reaches zero.
    if (u >= kFadeStart) c.a = Byte(double(kSwatchWidth - u) / double(kSwatchWidth - kFadeStart + 1));
    return c;
}

std::vector<uint8_t> SwatchPixels(Rgba (*pixel)(int, int)) {
    Image image(kSwatchWidth, kSwatchHeight);
    for (int v = 0; v < kSwatchHeight; ++v)
        for (int u = 0; u < kSwatchWidth; ++u) image.Set(u, v, pixel(u, v));
    return image.rgba;
}

// Cells are numbered along the rows: cell 7 is column 2 of row 1, at (296, 152).
int CellX(int cell) { return (cell % kColumns) * kCellWidth; }
int CellY(int cell) { return (cell / kColumns) * kCellHeight; }

void DrawText(Image& image, int x, int y, const std::string& text, Rgba ink) {
    for (char c : text) {
        const uint8_t* rows = GlyphRows(c);
        for (int row = 0; row < kGlyphHeight; ++row)
            for (int column = 0; column < kGlyphWidth; ++column)
                if (rows[row] & (0x10 >> column))
                    for (int dy = 0; dy < kLabelScale; ++dy)
                        for (int dx = 0; dx < kLabelScale; ++dx)
                            image.Set(x + column * kLabelScale + dx, y + row * kLabelScale + dy, ink);
        // Five columns and a blank one at scale 2 move the pen 12 pixels.
        x += (kGlyphWidth + 1) * kLabelScale;
    }
}

std::string Upper(std::string text) {
    // toupper is undefined for negative values other than EOF, which a plain char may hold, hence
    // the cast.
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}


LayerSpec Layer(std::string name, uint16_t mode = 0) {
    LayerSpec layer;
    layer.name = std::move(name);
    layer.blendMode = mode;
    return layer;
}

}  // namespace

DocumentSpec BuildBlendSample() {
    DocumentSpec d;
    d.width = kCellWidth * kColumns;
    d.height = kCellHeight * kRows;
    d.flags = asefile::kLayerOpacityValid;

    Image backdrop(d.width, d.height), labels(d.width, d.height);
    // The whole canvas gets the frame colour first; the swatches drawn over it leave their borders
    // showing.
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) backdrop.Set(x, y, kFrameColor);
    for (int cell = 0; cell < kColumns * kRows; ++cell) {
        const int x0 = CellX(cell), y0 = CellY(cell);
        for (int v = 0; v < kSwatchHeight; ++v)
            for (int u = 0; u < kSwatchWidth; ++u)
                backdrop.Set(x0 + kBorder + u, y0 + kLabelHeight + kBorder + v, SwatchBackdrop(u, v));
        // Only the label bands of this image are filled. The rest stays clear, so the top layer
        // does not hide the swatches.
        for (int y = 0; y < kLabelHeight; ++y)
            for (int x = 0; x < kCellWidth; ++x) labels.Set(x0 + x, y0 + y, kFrameColor);
        const std::string text = cell < kModes ? Upper(asefile::BlendModeName(uint16_t(cell))) : "NORMAL 50%";
        DrawText(labels, x0 + (kCellWidth - TextWidth(text, kLabelScale)) / 2,
                 y0 + (kLabelHeight - kGlyphHeight * kLabelScale) / 2, text, kLabelInk);
    }

    FrameSpec frame;
    LayerSpec background = Layer("Backdrop");
    background.flags |= asefile::kLayerBackground;
    d.layers.push_back(background);
    frame.cels.push_back(ImageCel(0, 0, 0, d.width, d.height, backdrop.rgba));

    const std::vector<uint8_t> bands = SwatchPixels(Bands);
    auto addSwatchCel = [&](int cell) {
        frame.cels.push_back(ImageCel(uint16_t(d.layers.size() - 1), CellX(cell) + kBorder, CellY(cell) + kLabelHeight + kBorder,
                                      kSwatchWidth, kSwatchHeight, bands));
    };
    // The mode number is also the cell number, which keeps each layer under the label written for
    // it above.
    for (int mode = 0; mode < kModes; ++mode) {
        d.layers.push_back(Layer(asefile::BlendModeName(uint16_t(mode)), uint16_t(mode)));
        addSwatchCel(mode);
    }
    // The last cell: a group holding a Normal layer at half opacity.
    LayerSpec group = Layer("Opacity"), half = Layer("Normal 50%");
    group.type = asefile::LayerType::Group;
    // Level 1 puts this layer inside the group, so the group has to be pushed directly before it.
    // The group gets no cel of its own.
    half.childLevel = 1;
    half.opacity = 128;
    d.layers.push_back(group);
    d.layers.push_back(half);
    addSwatchCel(kModes);

    d.layers.push_back(Layer("Labels"));
    frame.cels.push_back(ImageCel(uint16_t(d.layers.size() - 1), 0, 0, d.width, d.height, labels.rgba));
    d.frames = {frame};
    return d;
}

}  // namespace asesample
