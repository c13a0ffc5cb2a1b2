#pragma once
// Everything a command line asks of one run, as plain values: what to read, which frames and
// layers, which files to write and how to name them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "asefile/Limits.h"
#include "flatten/LayoutOptions.h"
#include "flatten/Quantize.h"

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

struct ExportRequest {
    std::vector<std::string> inputs;
    std::string output;          // -o / --save-as pattern
    std::optional<int> frame;    // --frame
    std::string frameRange;      // --frames FIRST-LAST
    std::string editorFrameRange;  // --frame-range FROM,TO
    bool oneFrame = false;       // --oneframe
    std::string tag;             // --tag / --frame-tag
    std::vector<std::string> layers;
    std::vector<std::string> ignoredLayers;
    bool allLayers = false;      // hidden layers drawn too
    bool splitLayers = false;
    bool splitTags = false;
    std::string sheet;           // pattern
    uint32_t sheetColumns = 0;
    uint32_t sheetRows = 0;
    LayoutOptions layout;
    bool writesData = false;
    std::string data;            // "-" or "" for standard output
    DataFormat format = DataFormat::JsonHash;
    bool formatGiven = false;
    std::string filenameFormat;  // empty: the editor's default
    std::string tagnameFormat;   // empty: "{tag}"
    bool listLayers = false, listLayerHierarchy = false, listTags = false, listSlices = false;
    bool list = false;           // --list
    bool listJson = false;       // --list --format json: the document as JSON
    ColorMode colorMode = ColorMode::Keep;
    PixelSource pixels = PixelSource::Editor;  // --pixels
    SaturationRule saturation = SaturationRule::Strict;  // --saturation-rule
    std::string palette;         // --palette FILE: the colours of indexed outputs
    unsigned jobs = 0;           // 0: the allowed cores, within maxMemory
    std::string pngCompression = "default";
    uint64_t maxMemory = 0;      // 0: flatten::DefaultMemoryBudget()
    bool quiet = false;
    std::string library;
    asefile::Limits limits;
    bool animatedPng = false;    // --animated: a .png output is one APNG
    Dithering dithering = Dithering::None;  // colours reduced for GIF and indexed PNGs
    bool watch = false;          // export again whenever an input is saved
    bool exportTileset = false;  // the sheet holds the drawn tilemap layers' tiles
    // Cuts and dry runs, in the editor's words.
    std::string crop;            // --crop X,Y,W,H: every image cut to that rectangle
    std::string slice;           // --slice NAME: every image cut to the slice's bounds at its frame
    bool splitSlices = false;    // one output per slice
    bool splitGrid = false;      // one output per cell of the sprite's grid
    bool preview = false;        // list the outputs, write nothing
    int verbosity = 0;           // 1 --verbose, 2 --debug: what is done, on standard error

    bool WritesFrames() const { return !output.empty(); }
    bool WritesSheet() const { return !sheet.empty(); }
    bool DataToStdout() const { return writesData && (data.empty() || data == "-"); }
};

}  // namespace flatten
