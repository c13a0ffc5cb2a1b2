#pragma once
// The command line's options: ours and the editor's batch spelling side by side, all filling
// one ExportRequest.
#include <CLI/CLI.hpp>

#include "flatten/ExportRequest.h"

namespace aseflatten {

// Raw values that are checked and converted after parsing.
struct ParsedText {
    std::string format;     // json-hash, json-array, json (with --list)
    std::string colorMode;  // rgb, or empty
    CLI::Option* data = nullptr;
    bool batch = false;     // accepted and ignored
    std::string dithering;  // none, ordered
};

void DeclareOptions(CLI::App& app, flatten::ExportRequest& request, ParsedText& text);
// Sheet layout options that need the layout engine; parsed here, refused by the caller
// with flatten::RefusedLayoutOption until the engine honours them.
void DeclareLayoutOptions(CLI::App& app, flatten::LayoutOptions& layout);

// Converts the raw values into the request; throws std::invalid_argument with a one-line
// message for a value that is not allowed.
void FinishRequest(flatten::ExportRequest& request, const ParsedText& text);

}  // namespace aseflatten
