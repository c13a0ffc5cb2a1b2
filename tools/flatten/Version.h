#pragma once
namespace flatten {
// The project's version, "X.Y.Z", as written in the JSON and printed by --version.
const char* ToolVersion();
}  // namespace flatten
