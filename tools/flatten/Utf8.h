#pragma once
#include <string>

namespace flatten {

// The text with every byte sequence that is not well-formed UTF-8 replaced by U+FFFD (one per
// maximal bad run start), as JSON requires; `replaced` is set when anything changed.
std::string ValidUtf8(const std::string& text, bool& replaced);

}  // namespace flatten
