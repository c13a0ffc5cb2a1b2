#pragma once
// Failed allocations reported as what was being made and how large it was.
#include <cstdint>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>

namespace asefile {

struct OutOfMemory : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "300 bytes", "12.5 KiB", "256 MiB", "1.5 GiB".
inline std::string ByteSize(uint64_t bytes) {
    static const char* const kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    double value = double(bytes);
    int unit = 0;
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    if (unit == 0 || value >= 100 || value == double(uint64_t(value)))
        std::snprintf(text, sizeof text, "%.0f %s", value, kUnits[unit]);
    else std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

[[noreturn]] inline void ThrowOutOfMemory(const std::string& what, uint64_t bytes) {
    throw OutOfMemory("out of memory making " + what + " (" + ByteSize(bytes) + ")");
}

// Runs `make`; a std::bad_alloc from it becomes OutOfMemory naming `what` and its size.
template <class Make>
auto Making(const std::string& what, uint64_t bytes, Make&& make) -> decltype(make()) {
    try {
        return make();
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory(what, bytes);
    }
}

}  // namespace asefile
