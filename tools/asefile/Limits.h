#pragma once
// Bounds on what a file may make the reader and renderer commit. A file beyond them is
// refused before the memory is allocated or the work started.
#include <cstdint>

namespace asefile {

struct Limits {
    uint64_t maxFileBytes = uint64_t(1) << 30;          // 1 GiB read into memory
    uint64_t maxCanvasPixels = uint64_t(1) << 26;       // 64 Mpx, 256 MiB as RGBA
    uint64_t maxCelPixels = uint64_t(1) << 26;          // one cel, tilemaps expanded
    uint64_t maxDecompressedBytes = uint64_t(1) << 30;  // zlib output held at once (one stream, or the cels in flight)
    uint64_t maxWorkPixels = uint64_t(1) << 33;         // work units (about 1 ns of one core each)
    uint32_t maxGroupDepth = 64;                        // groups are rendered recursively
};

}  // namespace asefile
