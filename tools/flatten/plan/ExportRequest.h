#pragma once
// Everything a command line asks of one run, as values checked and typed once: what to read,
// which frames and layers, which files to write and how to name them. Nothing here is parsed
// again downstream; only what needs the files (frame numbers, tag and layer names) is checked
// against them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "asefile/Limits.h"
#include "flatten/animation/Animation.h"
#include "flatten/plan/NamePattern.h"
#include "flatten/png/Png.h"
#include "flatten/png/Quantize.h"
#include "sheetlayout/SheetLayout.h"

namespace flatten {

enum class DataFormat { JsonHash, JsonArray };
enum class ColorMode { Keep, Rgb, Indexed, Grayscale };  // Keep: palette or gray PNGs where lossless
// Whose compositing makes the pixels: the editor's export, or the engine's importer through
// the library.
enum class PixelSource { Editor, Importer };
// How the editor's Hue and Saturation pick the channels they re-saturate: Strict as the
// builds that made the shared exports (ties land on odd channels; a grey backdrop under
// Saturation turns coloured), Rescale as later builds (a plain rescale of all three).
enum class SaturationRule { Strict, Rescale };

// Part of the canvas an output is cut to (--crop, --slice, --split-slices, --split-grid);
// what lies outside the canvas is clear.
struct Cut {
    bool set = false;
    int64_t x = 0, y = 0;
    uint32_t width = 0, height = 0;
};

// --frames FIRST-LAST or --frame-range FROM,TO, in order; as typed for messages.
struct FrameRange {
    size_t first = 0, last = 0;
    std::string option;  // "--frames" or "--frame-range"
    std::string text;
};

struct ExportRequest {
    std::vector<std::string> inputs;
    NamePattern output;                    // -o / --save-as
    std::optional<int> frame;              // --frame
    std::optional<FrameRange> frameRange;  // --frames or --frame-range
    bool oneFrame = false;                 // --oneframe
    std::string tag;                       // --tag / --frame-tag
    std::vector<std::string> layers;
    std::vector<std::string> ignoredLayers;
    bool allLayers = false;  // hidden layers drawn too
    bool splitLayers = false;
    bool splitTags = false;
    NamePattern sheet;
    sheetlayout::LayoutOptions layout;  // the sheet's (--sheet-type, --sheet-columns, ...) and --scale
    bool writesData = false;
    NamePattern data;  // "-" or "" for standard output
    DataFormat format = DataFormat::JsonHash;
    bool formatGiven = false;
    NamePattern filenameFormat;  // empty: the editor's default
    NamePattern tagnameFormat;   // empty: "{tag}"
    bool listLayers = false, listLayerHierarchy = false, listTags = false, listSlices = false;
    bool list = false;      // --list
    bool listJson = false;  // --list --format json: the document as JSON
    ColorMode colorMode = ColorMode::Keep;
    PixelSource pixels = PixelSource::Editor;            // --pixels
    SaturationRule saturation = SaturationRule::Strict;  // --saturation-rule
    std::string palette;                                 // --palette FILE: the colours of indexed outputs
    unsigned jobs = 0;                                   // 0: the allowed cores, within maxMemory
    PngCompression pngCompression = PngCompression::Default;
    uint64_t maxMemory = 0;  // 0: flatten::DefaultMemoryBudget()
    bool quiet = false;
    std::string library;
    asefile::Limits limits;
    bool animatedPng = false;                           // --animated: a .png output is one APNG
    AnimationFormat animation = AnimationFormat::None;  // what -o is, by its extension and --animated
    Dithering dithering = Dithering::None;              // colours reduced for GIF and indexed PNGs
    bool watch = false;                                 // export again whenever an input is saved
    bool exportTileset = false;                         // the sheet holds the drawn tilemap layers' tiles
    // Cuts and dry runs, in the editor's words.
    std::optional<Cut> crop;   // --crop X,Y,W,H: every image cut to that rectangle
    std::string slice;         // --slice NAME: every image cut to the slice's bounds at its frame
    bool splitSlices = false;  // one output per slice
    bool splitGrid = false;    // one output per cell of the sprite's grid
    bool preview = false;      // list the outputs, write nothing
    int verbosity = 0;         // 1 --verbose, 2 --debug: what is done, on standard error

    bool WritesFrames() const { return !output.Text().empty(); }
    bool WritesSheet() const { return !sheet.Text().empty(); }
    bool DataToStdout() const { return writesData && (data.Text().empty() || data.Text() == "-"); }
};

}  // namespace flatten
