/*
 * Decodes the binary property maps of a user data block into JSON. PropertiesJson checks the
 * block's stated size, then runs a Decoder for each map over one shared reader; Map and Value call
 * each other for nested maps, and both consume bytes strictly in file order. Trouble is thrown
 * from whatever depth it is met at and caught in PropertiesJson, which keeps the maps finished so
 * far and adds an "error" entry.
 */
#include "flatten/json/PropertiesJson.h"

#include <cstring>
#include <string>

#include "asefile/ByteReader.h"
#include "flatten/Utf8.h"

namespace flatten {

namespace {

using nlohmann::ordered_json;

constexpr int kDeepestMap = 128;

struct OutOfBudget {};

class Decoder {
public:
    Decoder(asefile::ByteReader& r, uint64_t& budget) : r_(r), budget_(budget) {}

    ordered_json Map(int depth) {
        if (depth > kDeepestMap) throw asefile::ReadError("maps nest deeper than " + std::to_string(kDeepestMap));
        const uint32_t count = r_.U32("property count");
        ordered_json map = ordered_json::object();
        // Nothing is reserved from `count`, so a huge number in the file costs no memory by
        // itself. A repeated name overwrites the earlier value.
        for (uint32_t i = 0; i < count; ++i) {
            std::string name = Text(r_.String("property name"));
            const uint16_t type = r_.U16("property type");
            map[name] = Value(type, depth);
        }
        return map;
    }

private:
    std::string Text(const std::string& s) {
        bool replaced = false;
        return ValidUtf8(s, replaced);
    }
    int64_t Signed(size_t bytes) {
        uint64_t v = 0;
        const uint8_t* p = r_.Bytes(bytes, "property value");
        for (size_t i = 0; i < bytes; ++i) v |= uint64_t(p[i]) << (8 * i);
        // Fills the upper bits with the sign: the single byte 0xFE is read as 254, its bit 7 is
        // set, and the result is -2. With 8 bytes there is nothing to fill, and a shift by 64
        // would be undefined.
        if (bytes < 8 && (v >> (8 * bytes - 1)) & 1) v |= ~uint64_t(0) << (8 * bytes);
        return int64_t(v);
    }
    uint64_t Unsigned(size_t bytes) {
        uint64_t v = 0;
        const uint8_t* p = r_.Bytes(bytes, "property value");
        for (size_t i = 0; i < bytes; ++i) v |= uint64_t(p[i]) << (8 * i);
        return v;
    }

    ordered_json Value(uint16_t type, int depth) {
        if (depth > kDeepestMap) throw asefile::ReadError("values nest deeper than " + std::to_string(kDeepestMap));
        // Containers cost one like plain values: a vector of three numbers takes 4. The counter
        // stays at zero once spent, so the next value that uses it fails at once.
        if (budget_ == 0) throw OutOfBudget{};
        --budget_;
        switch (type) {
            case 0x01: return r_.U8("bool") != 0;
            case 0x02: return Signed(1);
            case 0x03: return Unsigned(1);
            case 0x04: return Signed(2);
            case 0x05: return Unsigned(2);
            case 0x06: return Signed(4);
            case 0x07: return Unsigned(4);
            case 0x08: return Signed(8);
            case 0x09: return Unsigned(8);
            // Fixed point with 16 fraction bits: 98304 becomes 1.5.
            case 0x0A: return double(Signed(4)) / 65536.0;
            case 0x0B: {
                const uint32_t bits = uint32_t(Unsigned(4));
                float f;
                std::memcpy(&f, &bits, 4);
                // NaN differs from itself, and infinity minus infinity is NaN, so the two tests
                // let finite numbers through.
                return f == f && f - f == 0 ? ordered_json(double(f)) : ordered_json(nullptr);  // JSON has no NaN or infinity
            }
            case 0x0C: {
                const uint64_t bits = Unsigned(8);
                double d;
                std::memcpy(&d, &bits, 8);
                return d == d && d - d == 0 ? ordered_json(d) : ordered_json(nullptr);
            }
            case 0x0D: return Text(r_.String("property string"));
            case 0x0E: {
                const int64_t x = Signed(4), y = Signed(4);
                return {{"x", x}, {"y", y}};
            }
            case 0x0F: {
                const int64_t w = Signed(4), h = Signed(4);
                return {{"w", w}, {"h", h}};
            }
            case 0x10: {
                const int64_t x = Signed(4), y = Signed(4), w = Signed(4), h = Signed(4);
                return {{"x", x}, {"y", y}, {"w", w}, {"h", h}};
            }
            case 0x11: {
                const uint32_t count = r_.U32("vector size");
                const uint16_t elementType = r_.U16("vector element type");
                ordered_json items = ordered_json::array();
                // A vector type of 0 means that each element has its own type ahead of its value.
                for (uint32_t i = 0; i < count; ++i)
                    items.push_back(Value(elementType ? elementType : r_.U16("element type"), depth + 1));
                return items;
            }
            case 0x12: return Map(depth + 1);
            case 0x13: {
                static const char kHex[] = "0123456789abcdef";
                const uint8_t* p = r_.Bytes(16, "uuid");
                std::string text;
                for (int i = 0; i < 16; ++i) {
                    // Hyphens go before bytes 4, 6, 8 and 10, giving groups of 8, 4, 4, 4 and 12
                    // digits.
                    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
                    text += kHex[p[i] >> 4];
                    text += kHex[p[i] & 15];
                }
                return text;
            }
            default: throw asefile::ReadError("unknown property type " + std::to_string(type));
        }
    }

    asefile::ByteReader& r_;
    uint64_t& budget_;
};

}  // namespace

ordered_json PropertiesJson(std::span<const uint8_t> block, uint64_t& budget) {
    ordered_json maps = ordered_json::object();
    asefile::ByteReader r(block.data(), block.size(), "properties");
    try {
        const uint32_t size = r.U32("properties size");
        // The size counts its own 4 bytes, and 4 more hold the map count, hence at least 8. A size
        // of 20 leaves 16 bytes for `inside`, so reading ends at the stated size and not at the
        // end of the chunk.
        if (size < 8 || size > block.size())
            throw asefile::ReadError("properties: the block says " + std::to_string(size) + " bytes, the chunk holds " +
                                     std::to_string(block.size()));
        asefile::ByteReader inside(block.data() + 4, size - 4, "properties");
        const uint32_t count = inside.U32("map count");
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t key = inside.U32("map key");
            Decoder decoder(inside, budget);
            const std::string name = key == 0 ? "" : std::to_string(key);
            // The right side is evaluated first, so if Map throws, no half-read entry stays in
            // `maps`.
            maps[name] = decoder.Map(0);
        }
    } catch (const asefile::ReadError& e) {
        maps["error"] = std::string(e.what());
    } catch (const OutOfBudget&) {
        maps["error"] = "more values than " + std::to_string(kMostPropertyValues) + " in the file";
    }
    return maps;
}

}  // namespace flatten
