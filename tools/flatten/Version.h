#pragma once
namespace flatten {
// The project's version, "X.Y.Z", as written in the JSON and printed by --version.
const char* ToolVersion();
// meta.app of the sheet JSON: names this tool, and holds the word ".aseprite" that loaders
// (melonJS among them) look for in that field to pick the editor's sheet layout.
const char* SheetJsonApp();
}  // namespace flatten
