#pragma once
// The command line's options: ours and the editor's batch spelling side by side, all filling
// one ExportRequest.
#include <CLI/CLI.hpp>

#include "flatten/ExportRequest.h"
#include "flatten/UsageError.h"

namespace aseflatten {

// Raw values that are checked and converted after parsing.
struct ParsedText {
    std::string format;     // json-hash, json-array, json (with --list)
    std::string colorMode;  // rgb, or empty
    CLI::Option* data = nullptr;
    CLI::Option* saturation = nullptr;
    bool batch = false;     // accepted and ignored
    std::string dithering;  // none, ordered
    bool verbose = false, debug = false;
};

void DeclareOptions(CLI::App& app, flatten::ExportRequest& request, ParsedText& text);
// Sheet layout options that need the layout engine; parsed here, refused by the caller
// with flatten::RefusedLayoutOption until the engine honours them.
void DeclareLayoutOptions(CLI::App& app, flatten::LayoutOptions& layout);

// For an option the parser does not know: the nearest option names ("--a or --b"), or "".
std::string OptionSuggestion(const CLI::App& app, const std::string& unknown);

// Converts the raw values into the request; throws flatten::UsageError with a one-line
// message for a value that is not allowed.
void FinishRequest(flatten::ExportRequest& request, const ParsedText& text);

}  // namespace aseflatten
