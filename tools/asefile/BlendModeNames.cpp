/*
 * Turns a stored blend mode number into text by using it as an index into one of two parallel
 * tables, display names and editor identifiers. Entry n must mean the same mode in both, so a new
 * mode goes at the same position in each.
 */
#include "asefile/BlendModeNames.h"

namespace asefile {

std::string BlendModeName(uint16_t mode) {
    static const char* const kNames[] = {"Normal",      "Multiply",   "Screen",     "Overlay",   "Darken",
                                         "Lighten",     "Color Dodge", "Color Burn", "Hard Light", "Soft Light",
                                         "Difference",  "Exclusion",  "Hue",        "Saturation", "Color",
                                         "Luminosity",  "Addition",   "Subtract",   "Divide"};
    // The bound comes from the table itself, 19 entries, so mode 18 gives "Divide" and mode 19
    // gives "Unknown(19, drawn as Normal)".
    if (mode < sizeof kNames / sizeof kNames[0]) return kNames[mode];
    return "Unknown(" + std::to_string(mode) + ", drawn as Normal)";
}

std::string BlendModeEditorId(uint16_t mode) {
    static const char* const kIds[] = {"normal",     "multiply",   "screen",     "overlay",        "darken",
                                       "lighten",    "color_dodge", "color_burn", "hard_light",     "soft_light",
                                       "difference", "exclusion",  "hsl_hue",    "hsl_saturation", "hsl_color",
                                       "hsl_luminosity", "addition", "subtract",  "divide"};
    if (mode < sizeof kIds / sizeof kIds[0]) return kIds[mode];
    return "unknown";
}

}  // namespace asefile
