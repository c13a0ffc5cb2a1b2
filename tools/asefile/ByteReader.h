/*
 * Walks a byte range with a cursor that moves forward as fields are taken. The typed reads go
 * through Bytes, which calls Need before it moves the cursor, so a short range ends in a ReadError
 * instead of a read past the end. The range is borrowed, so its bytes must outlive the reader and
 * the pointers it hands out.
 */
#pragma once
// Little-endian reads from a byte range; every read is checked against the range's end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "asefile/ReadError.h"

namespace asefile {

class ByteReader {
public:
    // `what` names the range in error messages, e.g. "layer chunk at offset 312".
    ByteReader(const uint8_t* data, size_t size, std::string what) : data_(data), size_(size), what_(std::move(what)) {}

    size_t Position() const { return position_; }
    size_t Remaining() const { return size_ - position_; }
    const uint8_t* Here() const { return data_ + position_; }
    const std::string& What() const { return what_; }

    void Need(size_t count, const char* field) const {
        // Comparing with what is left, rather than adding count to the position, cannot overflow
        // for a huge count. The position never passes the size, so the subtraction in Remaining
        // cannot wrap.
        if (count > Remaining())
            throw ReadError(what_ + ": " + field + " needs " + std::to_string(count) + " bytes, only " +
                            std::to_string(Remaining()) + " left");
    }
    void Skip(size_t count, const char* field = "reserved bytes") {
        Need(count, field);
        position_ += count;
    }
    const uint8_t* Bytes(size_t count, const char* field) {
        Need(count, field);
        const uint8_t* at = data_ + position_;
        position_ += count;
        return at;
    }

    uint8_t U8(const char* field = "byte") { return *Bytes(1, field); }
    uint16_t U16(const char* field = "word") {
        const uint8_t* p = Bytes(2, field);
        return uint16_t(p[0] | (p[1] << 8));
    }
    uint32_t U32(const char* field = "dword") {
        const uint8_t* p = Bytes(4, field);
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
    int16_t I16(const char* field = "short") { return int16_t(U16(field)); }
    int32_t I32(const char* field = "long") { return int32_t(U32(field)); }
    std::string String(const char* field = "string") {
        uint16_t length = U16(field);
        // The length prefix is already consumed here, so if the text is cut short the cursor stays
        // just after the prefix.
        const uint8_t* p = Bytes(length, field);
        return std::string(reinterpret_cast<const char*>(p), length);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
    std::string what_;
};

}  // namespace asefile
