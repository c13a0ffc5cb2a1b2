// libFuzzer entry point of the library's entries fuzzer.
#include <cstddef>
#include <cstdint>

#include "fuzz/EntriesFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    korro::fuzz::RunEntriesInput(data, size);
    return 0;
}
