/*
 * Hands callers the KORRO_VERSION macro, which must expand to a C string.
 */
#include "flatten/Version.h"

namespace flatten {
const char* ToolVersion() { return KORRO_VERSION; }
}  // namespace flatten
