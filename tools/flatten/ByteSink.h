#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

namespace flatten {

// Receives a file's bytes in order, piece by piece; may throw.
using ByteSink = std::function<void(const uint8_t* bytes, size_t size)>;

}  // namespace flatten
