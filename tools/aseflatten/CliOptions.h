#pragma once
// The command line's options: ours and the editor's batch spelling side by side, all filling
// one ExportRequest.
#include <CLI/CLI.hpp>

#include "flatten/plan/ExportRequest.h"
#include "flatten/UsageError.h"

namespace aseflatten {

// Sheet layout choices as typed (packing, fixed sizes, paddings, trimming, extruding,
// scaling, merging identical frames), checked into the layout engine's options.
struct LayoutText {
    std::string sheetType;  // horizontal, vertical, rows, columns, packed; empty: rows by --sheet-columns
    bool sheetPack = false;
    uint32_t sheetColumns = 0, sheetRows = 0;
    uint32_t sheetWidth = 0, sheetHeight = 0;
    uint32_t borderPadding = 0, shapePadding = 0, innerPadding = 0;
    bool trim = false, trimSprite = false, trimByGrid = false, ignoreEmpty = false;
    bool extrude = false, mergeDuplicates = false;
    std::string scale;  // empty or "1": unscaled
};

// Raw values that are checked and converted after parsing.
struct ParsedText {
    std::string output, sheet, data;            // name patterns
    std::string filenameFormat, tagnameFormat;  // name patterns; empty: the defaults
    std::string frameRange;                     // --frames FIRST-LAST
    std::string editorFrameRange;               // --frame-range FROM,TO
    std::string crop;                           // --crop X,Y,W,H
    LayoutText layout;
    std::string format;     // json-hash, json-array, json (with --list)
    std::string colorMode;  // rgb, or empty
    CLI::Option* dataOption = nullptr;
    CLI::Option* saturation = nullptr;
    bool batch = false;  // accepted and ignored
    bool verbose = false, debug = false;
};

void DeclareOptions(CLI::App& app, flatten::ExportRequest& request, ParsedText& text);
// Sheet layout options, as typed.
void DeclareLayoutOptions(CLI::App& app, LayoutText& layout);

// For an option the parser does not know: the nearest option names ("--a or --b"), or "".
std::string OptionSuggestion(const CLI::App& app, const std::string& unknown);

// Converts the raw values into the request; throws flatten::UsageError with a one-line
// message for a value that is not allowed. The name patterns are the caller's, after its
// checks of the names as typed.
void FinishRequest(flatten::ExportRequest& request, const ParsedText& text);

}  // namespace aseflatten
