/*
 * Looks up the display name or the editor's identifier of a blend mode in one table built from
 * BlendModeTable.def.
 */
#include "asefile/BlendModeNames.h"

namespace asefile {

namespace {

struct ModeNames {
    const char* display;
    const char* editorId;
};

// The number column is dropped here, so a mode finds its row by position: the .def rows must run
// from 0 upwards without gaps.
constexpr ModeNames kModes[] = {
#define KORRO_BLEND_MODE(number, name, kind, display, editorId) {display, editorId},
#include "korro/BlendModeTable.def"
#undef KORRO_BLEND_MODE
};
constexpr uint16_t kModeCount = sizeof kModes / sizeof kModes[0];

}  // namespace

std::string BlendModeName(uint16_t mode) {
    if (mode < kModeCount) return kModes[mode].display;
    return "Unknown(" + std::to_string(mode) + ", drawn as Normal)";
}

std::string BlendModeEditorId(uint16_t mode) { return mode < kModeCount ? kModes[mode].editorId : "unknown"; }

}  // namespace asefile
