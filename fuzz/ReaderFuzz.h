#pragma once
#include <cstddef>
#include <cstdint>

namespace korro::fuzz {

// One run of the reader fuzzer: the bytes as an .aseprite file, read under tight limits and,
// when accepted, every frame flattened through the shared object. Either a clear one-line
// error or well-formed frames; anything else (another exception, a frame of the wrong size,
// an array of the library left undisposed) aborts the process.
void RunReaderInput(const uint8_t* data, size_t size);

}  // namespace korro::fuzz
