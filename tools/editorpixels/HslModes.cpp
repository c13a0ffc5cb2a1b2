// Hue, Saturation, Color and Luminosity in IEEE double, evaluated left to right as the
// editor does; single precision or a rounded result gives other bytes.
#include "editorpixels/BlendRules.h"

#include <algorithm>

namespace editorpixels {

namespace {

struct Colour {
    double c[3];
};

double Lum(const Colour& x) { return 0.3 * x.c[0] + 0.59 * x.c[1] + 0.11 * x.c[2]; }
double Min(const Colour& x) { return std::min(std::min(x.c[0], x.c[1]), x.c[2]); }
double Max(const Colour& x) { return std::max(std::max(x.c[0], x.c[1]), x.c[2]); }
double Sat(const Colour& x) { return Max(x) - Min(x); }

// Lightness and extremes are taken once, before either correction.
Colour ClipColour(Colour x) {
    const double l = Lum(x), n = Min(x), m = Max(x);
    if (n < 0)
        for (double& c : x.c) c = l + ((c - l) * l) / (l - n);
    if (m > 1)
        for (double& c : x.c) c = l + ((c - l) * (1 - l)) / (m - l);
    return x;
}

Colour SetLum(Colour x, double lum) {
    const double d = lum - Lum(x);
    for (double& c : x.c) c += d;
    return ClipColour(x);
}

// Strict comparisons pick the roles, so on ties two roles can share a channel (the later
// write wins) and another keeps its value: a grey (v, v, v) keeps red and loses the rest.
Colour SetSatStrict(Colour x, double s) {
    double& r = x.c[0];
    double& g = x.c[1];
    double& b = x.c[2];
    double& lowest = r < std::min(g, b) ? r : g < b ? g : b;
    double& highest = r > std::max(g, b) ? r : g > b ? g : b;
    double& middle = r > g ? (g > b ? g : r > b ? b : r) : (g > b ? (b > r ? b : r) : g);
    const double vmin = lowest, vmid = middle, vmax = highest;
    if (vmax > vmin) {
        middle = (vmid - vmin) * s / (vmax - vmin);
        highest = s;
    } else {
        highest = 0;
        middle = 0;
    }
    lowest = 0;
    return x;
}

Colour SetSatRanged(Colour x, double s) {
    const double lowest = Min(x), range = Max(x) - lowest;
    for (double& c : x.c) c = range > 0 ? (c - lowest) * s / range : 0;
    return x;
}

Colour SetSat(const Colour& x, double s, SaturationRule rule) {
    return rule == SaturationRule::Strict ? SetSatStrict(x, s) : SetSatRanged(x, s);
}

Colour ToColour(Rgba p) { return Colour{{p.r / 255.0, p.g / 255.0, p.b / 255.0}}; }
uint8_t ToByte(double c) { return uint8_t(int(255.0 * c)); }  // truncated, not rounded

}  // namespace

Rgba HslColour(int mode, Rgba backdrop, Rgba source, SaturationRule rule) {
    const Colour b = ToColour(backdrop), s = ToColour(source);
    Colour d;
    switch (mode) {
        case 12: d = SetLum(SetSat(s, Sat(b), rule), Lum(b)); break;
        case 13: d = SetLum(SetSat(b, Sat(s), rule), Lum(b)); break;
        case 14: d = SetLum(s, Lum(b)); break;
        default: d = SetLum(b, Lum(s)); break;
    }
    return Rgba{ToByte(d.c[0]), ToByte(d.c[1]), ToByte(d.c[2]), source.a};
}

}  // namespace editorpixels
