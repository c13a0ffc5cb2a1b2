#include "asefile/Inflate.h"

#include <zlib.h>

#include <climits>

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

}  // namespace

std::vector<uint8_t> InflateExactly(const uint8_t* data, size_t size, uint64_t expectedBytes, const std::string& what) {
    // Chunk sizes are 32-bit and the limits keep outputs far below 4 GiB.
    if (expectedBytes > UINT_MAX || size > UINT_MAX)
        throw ReadError(what + ": " + std::to_string(expectedBytes) + " bytes is too large to inflate");
    std::vector<uint8_t> out(static_cast<size_t>(expectedBytes));
    uint8_t probe = 0;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) throw ReadError(what + ": cannot start zlib");
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = uInt(size);
    stream.next_out = expectedBytes ? out.data() : &probe;
    stream.avail_out = uInt(expectedBytes);
    int status = expectedBytes ? inflate(&stream, Z_NO_FLUSH) : Z_OK;
    if (IsFailure(status)) {
        inflateEnd(&stream);
        FailCorrupt(what, stream, status);
    }
    uint64_t produced = stream.total_out;
    if (status != Z_STREAM_END && produced == expectedBytes) {
        // Full: the stream must end without producing another byte.
        stream.next_out = &probe;
        stream.avail_out = 1;
        status = inflate(&stream, Z_NO_FLUSH);
        bool longer = stream.avail_out == 0;
        if (IsFailure(status) && !longer) {
            inflateEnd(&stream);
            FailCorrupt(what, stream, status);
        }
        inflateEnd(&stream);
        if (longer)
            throw ReadError(what + ": zlib stream inflates to more than the expected " + std::to_string(expectedBytes) +
                            " bytes");
        if (status != Z_STREAM_END) throw ReadError(what + ": zlib stream is cut short before its end marker");
        return out;
    }
    inflateEnd(&stream);
    if (produced < expectedBytes)
        throw ReadError(what + ": zlib stream ends early, " + std::to_string(produced) + " of " +
                        std::to_string(expectedBytes) + " bytes");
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
