#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace asefile {

// Inflates a zlib stream that must produce exactly `expectedBytes`; a stream that ends
// early, runs longer or is corrupt is a ReadError naming `what`. The output buffer is
// allocated only after the caller has checked `expectedBytes` against its limits.
std::vector<uint8_t> InflateExactly(const uint8_t* data, size_t size, uint64_t expectedBytes, const std::string& what);

// The zlib stream of `bytes` at the default level, for the fixture writer.
std::vector<uint8_t> Deflate(const uint8_t* data, size_t size);

}  // namespace asefile
