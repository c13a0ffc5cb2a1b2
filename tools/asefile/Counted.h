#pragma once
#include <cstddef>
#include <string>

namespace asefile {

// "1 layer", "3 layers".
inline std::string Counted(size_t n, const std::string& noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); }

}  // namespace asefile
