/*
 * Computes a one-frame sample document in which the same soft-edged disc is drawn over the same
 * backdrop cell once per blend mode, so that differences between cells come from the blending
 * alone. BuildBlendSample renders both images to RGBA bytes, then adds layers and cels in step,
 * since a cel names its layer by index. It returns only the description; AseWriter's Write turns
 * it into a file.
 */
#include "asefile/writer/BlendSample.h"

#include <algorithm>
#include <cmath>

#include "asefile/BlendModeNames.h"

namespace asefile::writer {

namespace {

constexpr int kCell = 64, kColumns = 5, kRows = 4;

// Rounds to the nearest byte, so 0.95 gives 242. The bounds are long because std::clamp needs them
// to match lround's result.
uint8_t Byte(double v) { return uint8_t(std::clamp(std::lround(v * 255.0), 0L, 255L)); }

// Hue in [0, 1) to an RGB triple, full saturation.
void HueToRgb(double h, double& r, double& g, double& b) {
    // Each channel is a clamped ramp around its own hue. For h = 1/3, x is 2, which gives r 0, g
    // 1, b 0: pure green.
    double x = h * 6.0;
    r = std::clamp(std::fabs(x - 3.0) - 1.0, 0.0, 1.0);
    g = std::clamp(2.0 - std::fabs(x - 2.0), 0.0, 1.0);
    b = std::clamp(2.0 - std::fabs(x - 4.0), 0.0, 1.0);
}

// Hue running across each cell, darker towards the bottom, with a light stripe.
Rgba Backdrop(int x, int y) {
    int u = x % kCell, v = y % kCell;
    double r, g, b;
    HueToRgb(u / double(kCell), r, g, b);
    // Falls from 1.0 in a cell's top row to about 0.31 in its last.
    double shade = 1.0 - 0.7 * v / double(kCell);
    if (v >= 28 && v < 36) return Rgba{230, 230, 230, 255};
    return Rgba{Byte(r * shade), Byte(g * shade), Byte(b * shade), 255};
}

// A disc whose colour runs from magenta to yellow downwards, edge fading out.
Rgba Disc(int u, int v) {
    // The centre lies between pixels 31 and 32, which keeps the disc symmetric in a 64-pixel cell.
    double dx = u - 31.5, dy = v - 31.5, d = std::sqrt(dx * dx + dy * dy);
    // Opaque up to radius 22 and clear from 26; at 24 alpha is 0.5.
    double alpha = std::clamp((26.0 - d) / 4.0, 0.0, 1.0);
    double t = v / 63.0;
    return Rgba{Byte(0.95), Byte(0.15 + 0.75 * t), Byte(0.85 - 0.75 * t), Byte(alpha)};
}

CelSpec ImageCel(uint16_t layer, int x, int y, int width, int height, const std::vector<uint8_t>& pixels) {
    CelSpec cel;
    cel.layer = layer;
    cel.x = int16_t(x);
    cel.y = int16_t(y);
    cel.width = uint16_t(width);
    cel.height = uint16_t(height);
    cel.pixels = pixels;
    return cel;
}

}  // namespace

DocumentSpec BuildBlendSample() {
    DocumentSpec d;
    d.width = kCell * kColumns;
    d.height = kCell * kRows;
    d.flags = kLayerOpacityValid;
    std::vector<uint8_t> backdrop;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            Rgba c = Backdrop(x, y);
            backdrop.insert(backdrop.end(), {c.r, c.g, c.b, c.a});
        }
    std::vector<uint8_t> disc;
    for (int v = 0; v < kCell; ++v)
        for (int u = 0; u < kCell; ++u) {
            Rgba c = Disc(u, v);
            disc.insert(disc.end(), {c.r, c.g, c.b, c.a});
        }
    LayerSpec background;
    background.name = "Backdrop";
    background.flags = kLayerVisible | kLayerEditable | kLayerBackground;
    d.layers.push_back(background);
    FrameSpec frame;
    frame.cels.push_back(ImageCel(0, 0, 0, d.width, d.height, backdrop));
    for (uint16_t mode = 0; mode < 19; ++mode) {
        LayerSpec layer;
        layer.name = BlendModeName(mode);
        layer.blendMode = mode;
        d.layers.push_back(layer);
        // The backdrop is layer 0, so mode m sits on layer m + 1.
        const uint16_t index = uint16_t(d.layers.size() - 1);
        // Mode 7 lands in column 2, row 1, at (128, 64). Mode 18 ends in column 3 of the last row,
        // leaving one cell free.
        const int16_t x = int16_t((mode % kColumns) * kCell), y = int16_t((mode / kColumns) * kCell);
        frame.cels.push_back(ImageCel(index, x, y, kCell, kCell, disc));
    }
    // The last cell: a group holding a Normal layer at half opacity.
    LayerSpec group, half;
    group.name = "Opacity";
    group.type = LayerType::Group;
    half.name = "Normal 50%";
    half.childLevel = 1;
    half.opacity = 128;
    // The group has to come right before its child, as childLevel 1 attaches a layer to the group
    // preceding it. The group gets no cel; the disc goes to the child, layer 21.
    d.layers.push_back(group);
    d.layers.push_back(half);
    frame.cels.push_back(ImageCel(uint16_t(d.layers.size() - 1), 4 * kCell, 3 * kCell, kCell, kCell, disc));
    d.frames = {frame};
    return d;
}

}  // namespace asefile::writer
