#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace asefile {

// Inflates a zlib stream that must produce exactly `expectedBytes`, through libdeflate into
// a buffer of that size; a stream that ends early, runs longer or is corrupt is a
// ReadError naming `what` (in zlib's words). The buffer is committed only once the
// stream's length can hold that many bytes and its header and first output are sound, and
// after the caller has checked `expectedBytes` against its limits.
std::vector<uint8_t> InflateExactly(const uint8_t* data, size_t size, uint64_t expectedBytes, const std::string& what);

// The same through zlib alone: the baseline the benchmark measures libdeflate against.
std::vector<uint8_t> InflateExactlyWithZlib(const uint8_t* data, size_t size, uint64_t expectedBytes, const std::string& what);

// The zlib stream of `bytes` at the default level, for the fixture writer.
std::vector<uint8_t> Deflate(const uint8_t* data, size_t size);

}  // namespace asefile
