// libFuzzer entry point of the .aseprite reader and renderer fuzzer.
#include <cstddef>
#include <cstdint>

#include "fuzz/ReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    korro::fuzz::RunReaderInput(data, size);
    return 0;
}
