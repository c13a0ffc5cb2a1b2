#pragma once
#include <cstddef>
#include <cstdint>

namespace korro::fuzz {

// One run of the entries fuzzer: a few calls of the library's entries on records the bytes
// choose within the caller's contract, each checked against a model of what the call must
// write, raise and leave allocated. A failed check aborts the process.
void RunEntriesInput(const uint8_t* data, size_t size);

}  // namespace korro::fuzz
