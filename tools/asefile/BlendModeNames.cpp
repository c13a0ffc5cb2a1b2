#include "asefile/BlendModeNames.h"

namespace asefile {

std::string BlendModeName(uint16_t mode) {
    static const char* const kNames[] = {"Normal",      "Multiply",   "Screen",     "Overlay",   "Darken",
                                         "Lighten",     "Color Dodge", "Color Burn", "Hard Light", "Soft Light",
                                         "Difference",  "Exclusion",  "Hue",        "Saturation", "Color",
                                         "Luminosity",  "Addition",   "Subtract",   "Divide"};
    if (mode < sizeof kNames / sizeof kNames[0]) return kNames[mode];
    return "Unknown(" + std::to_string(mode) + ", drawn as Normal)";
}

}  // namespace asefile
