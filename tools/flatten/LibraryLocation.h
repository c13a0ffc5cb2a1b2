#pragma once
#include <string>

namespace flatten {

// Where aseflatten looks for the library, first found wins: `overridePath` when not empty;
// beside the installed executable (<prefix>/lib/<name> for <prefix>/bin/aseflatten, or the
// executable's own directory); then the build tree's copy (or $KORRO_LIBRARY).
std::string LocateLibrary(const std::string& overridePath);

}  // namespace flatten
