#pragma once
#include <string>

namespace flatten {

// Where aseflatten looks for the library, first found wins: `overridePath` when not empty;
// $KORRO_LIBRARY; its private plug-in relative to the executable (<prefix>/lib/aseflatten/
// <name> for <prefix>/bin/aseflatten), or the executable's own directory; then the build
// tree's copy.
std::string LocateLibrary(const std::string& overridePath);

}  // namespace flatten
