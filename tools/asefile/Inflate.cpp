#include "asefile/Inflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <climits>
#include <memory>

#include "asefile/OutOfMemory.h"
#include "asefile/ReadError.h"

namespace asefile {

namespace {

[[noreturn]] void FailCorrupt(const std::string& what, const z_stream& stream, int status) {
    std::string detail = stream.msg ? stream.msg : "zlib error " + std::to_string(status);
    throw ReadError(what + ": corrupt zlib stream (" + detail + ")");
}

bool IsFailure(int status) {
    return status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_MEM_ERROR || status == Z_STREAM_ERROR;
}

// Reads the whole stream through zlib, keeping no more output than `out` holds (the rest
// is inflated into `out` again and dropped), and throws the ReadError that says what is
// wrong with it; returns when the stream is sound and exactly `expectedBytes` long.
void InflateThroughZlib(const uint8_t* data, size_t size, uint64_t expectedBytes, const std::string& what, uint8_t* out,
                        size_t outSize) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) throw ReadError(what + ": cannot start zlib");
    std::unique_ptr<z_stream, int (*)(z_stream*)> end(&stream, &inflateEnd);
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = uInt(size);
    uint8_t probe = 0;
    int status = Z_OK;
    // Up to the stated size, then one byte more: a full output must be the stream's end.
    while (status == Z_OK && stream.total_out < expectedBytes) {
        stream.next_out = out;
        stream.avail_out = uInt(std::min<uint64_t>(outSize, expectedBytes - stream.total_out));
        status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_BUF_ERROR) break;  // no progress: the input is used up
    }
    if (IsFailure(status)) FailCorrupt(what, stream, status);
    const uint64_t produced = stream.total_out;
    if (produced < expectedBytes)
        throw ReadError(what + ": zlib stream ends early, " + std::to_string(produced) + " of " + std::to_string(expectedBytes) +
                        " bytes");
    if (status == Z_STREAM_END) return;
    stream.next_out = &probe;
    stream.avail_out = 1;
    status = inflate(&stream, Z_NO_FLUSH);
    const bool longer = stream.avail_out == 0;
    if (IsFailure(status) && !longer) FailCorrupt(what, stream, status);
    if (longer)
        throw ReadError(what + ": zlib stream inflates to more than the expected " + std::to_string(expectedBytes) + " bytes");
    if (status != Z_STREAM_END) throw ReadError(what + ": zlib stream is cut short before its end marker");
}

// Says what is wrong with a stream libdeflate refused, in zlib's words.
[[noreturn]] void FailWithDiagnosis(const uint8_t* data, size_t size, uint64_t expectedBytes, const std::string& what) {
    std::vector<uint8_t> scratch(64 * 1024);
    InflateThroughZlib(data, size, expectedBytes, what, scratch.data(), scratch.size());
    throw ReadError(what + ": corrupt zlib stream");  // zlib took what libdeflate refused
}

struct FreeDecompressor {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

libdeflate_decompressor* ThreadDecompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor(libdeflate_alloc_decompressor());
    if (!decompressor) throw OutOfMemory("out of memory making a zlib decompressor");
    return decompressor.get();
}

// Deflate turns 2 bits into at most 258 bytes (a length-258 match), so a stream can
// never give more than 1032 bytes per byte read; the slack covers block and zlib framing.
bool CanHold(size_t size, uint64_t expectedBytes) { return expectedBytes <= 1032 * uint64_t(size) + 1024; }

// Output inflated before the full buffer is committed: the zlib header and the start of the
// first block must be sound.
constexpr size_t kProbeBytes = 32 * 1024;

}  // namespace

std::vector<uint8_t> InflateExactly(const uint8_t* data, size_t size, uint64_t expectedBytes, const std::string& what) {
    // Chunk sizes are 32-bit and the limits keep outputs far below 4 GiB.
    if (expectedBytes > UINT_MAX || size > UINT_MAX)
        throw ReadError(what + ": " + std::to_string(expectedBytes) + " bytes is too large to inflate");
    if (!CanHold(size, expectedBytes)) FailWithDiagnosis(data, size, expectedBytes, what);
    libdeflate_decompressor* decompressor = ThreadDecompressor();
    size_t produced = 0;
    if (expectedBytes > kProbeBytes) {
        std::vector<uint8_t> start(kProbeBytes);
        libdeflate_result result = libdeflate_zlib_decompress(decompressor, data, size, start.data(), start.size(), &produced);
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE) FailWithDiagnosis(data, size, expectedBytes, what);
    }
    std::vector<uint8_t> out = Making("the inflated pixels of " + what, expectedBytes,
                                      [&] { return std::vector<uint8_t>(size_t(expectedBytes)); });
    libdeflate_result result = libdeflate_zlib_decompress(decompressor, data, size, out.data(), out.size(), &produced);
    if (result != LIBDEFLATE_SUCCESS || produced != expectedBytes) FailWithDiagnosis(data, size, expectedBytes, what);
    return out;
}

std::vector<uint8_t> InflateExactlyWithZlib(const uint8_t* data, size_t size, uint64_t expectedBytes, const std::string& what) {
    if (expectedBytes > UINT_MAX || size > UINT_MAX)
        throw ReadError(what + ": " + std::to_string(expectedBytes) + " bytes is too large to inflate");
    std::vector<uint8_t> out(static_cast<size_t>(expectedBytes));
    InflateThroughZlib(data, size, expectedBytes, what, out.data(), out.size());
    return out;
}

std::vector<uint8_t> Deflate(const uint8_t* data, size_t size) {
    uLongf bound = compressBound(uLong(size));
    std::vector<uint8_t> out(bound);
    if (compress2(out.data(), &bound, data, uLong(size), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::runtime_error("zlib compression failed");
    out.resize(bound);
    return out;
}

}  // namespace asefile
