/*
 * Supplies the build's KORRO_VERSION and the fixed JSON application name.
 */
#include "flatten/Version.h"

namespace flatten {
const char* ToolVersion() { return KORRO_VERSION; }
const char* SheetJsonApp() { return "aseflatten (.aseprite flattener)"; }
}  // namespace flatten
