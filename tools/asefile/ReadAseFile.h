#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "asefile/AseFile.h"
#include "asefile/Limits.h"
#include "asefile/ReadError.h"

namespace asefile {

// Parses a whole file held in memory. Throws ReadError (or LimitError) on anything it
// cannot read safely; never reads outside [data, data + size).
Document ReadAseFile(const uint8_t* data, size_t size, const Limits& limits = {});
inline Document ReadAseFile(const std::vector<uint8_t>& bytes, const Limits& limits = {}) {
    return ReadAseFile(bytes.data(), bytes.size(), limits);
}

// Reads a file's bytes, refusing files above limits.maxFileBytes before reading them.
std::vector<uint8_t> ReadFileBytes(const std::string& path, const Limits& limits = {});

}  // namespace asefile
