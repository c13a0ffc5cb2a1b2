// User data property maps decoded for the lists: every type, and hostile blocks answered with
// an error in place of the map (never a crash or an unbounded walk).
#include <gtest/gtest.h>

#include <cstring>

#include "flatten/json/PropertiesJson.h"

namespace flattener_test {
namespace {

using nlohmann::json;

// Builds a property block byte by byte, low byte first. Each call returns the block itself, so an
// entry reads as one chain: name, 16-bit type, then data.
struct Block {
    std::vector<uint8_t> maps;
    Block& U8(uint8_t v) { return maps.push_back(v), *this; }
    Block& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
    Block& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
    Block& Text(const std::string& t) {
        U16(uint16_t(t.size()));
        maps.insert(maps.end(), t.begin(), t.end());
        return *this;
    }
    // The leading size counts its own four bytes: 12 bytes of maps give a size of 16.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out;
        const uint32_t size = uint32_t(maps.size() + 4);
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(size >> (8 * i)));
        out.insert(out.end(), maps.begin(), maps.end());
        return out;
    }
};

// Going through text and back compares what would be printed: a NaN, which JSON cannot hold,
// arrives as null.
json Decode(const Block& b, uint64_t budget = flatten::kMostPropertyValues) {
    const std::vector<uint8_t> bytes = b.Bytes();
    return json::parse(flatten::PropertiesJson(bytes, budget).dump());
}

TEST(PropertiesJson, EveryTypeDecodes) {
    Block b;
    // One map, with key 0 (it comes out under the name ""), and 11 properties; the last number
    // must match the entries added below.
    b.U32(1).U32(0).U32(11);
    b.Text("i8").U16(0x02).U8(0xFE);
    b.Text("u16").U16(0x05).U16(65535);
    b.Text("i64").U16(0x08).U32(0xFFFFFFFF).U32(0xFFFFFFFF);
    // Fixed point with 16 fraction bits: 0x18000 is 98304, and 98304 / 65536 = 1.5.
    b.Text("fixed").U16(0x0A).U32(0x00018000);
    float f = 0.25f;
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    b.Text("float").U16(0x0B).U32(bits);
    b.Text("nan").U16(0x0B).U32(0x7FC00000);
    b.Text("size").U16(0x0F).U32(4).U32(5);
    b.Text("rect").U16(0x10).U32(1).U32(2).U32(3).U32(4);
    // Element type 0 means that each element brings its own type, here 0x03 and then 0x0D.
    b.Text("mixed").U16(0x11).U32(2).U16(0).U16(0x03).U8(7).U16(0x0D).Text("x");
    b.Text("map").U16(0x12).U32(1).Text("deep").U16(0x01).U8(0);
    b.Text("id").U16(0x13);
    for (int i = 0; i < 16; ++i) b.U8(uint8_t(i));
    EXPECT_EQ(Decode(b), json::parse(R"({"": {"i8": -2, "u16": 65535, "i64": -1, "fixed": 1.5, "float": 0.25, "nan": null,
        "size": {"w": 4, "h": 5}, "rect": {"x": 1, "y": 2, "w": 3, "h": 4}, "mixed": [7, "x"], "map": {"deep": false},
        "id": "00010203-0405-0607-0809-0a0b0c0d0e0f"}})"));
}

TEST(PropertiesJson, HostileBlocksGiveAnError) {
    Block deep;  // vectors in vectors, 200 deep
    deep.U32(1).U32(0).U32(1).Text("v");
    // Each vector leaves its element type open, so the 0x11 of the next round serves as the type
    // of its single element.
    for (int i = 0; i < 200; ++i) deep.U16(0x11).U32(1).U16(0);
    deep.U16(0x01).U8(1);
    Block unknown;
    unknown.U32(1).U32(0).U32(1).Text("x").U16(0x99);
    Block many;
    many.U32(1).U32(0).U32(1).Text("v").U16(0x11).U32(5).U16(0x01);
    for (int i = 0; i < 5; ++i) many.U8(1);
    Block cut;
    // The count claims four billion properties but one follows, so decoding must stop at the
    // second name, where the bytes run out.
    cut.U32(1).U32(0).U32(4000000000u).Text("a").U16(0x01).U8(1);
    const std::vector<std::pair<json, std::string>> cases = {
        {Decode(deep), "values nest deeper than 128"},
        {Decode(unknown), "unknown property type 153"},
        {Decode(many, 3), "more values than 65536 in the file"},
        {Decode(cut), "properties: property name needs 2 bytes, only 0 left"},
    };
    // The whole answer is compared, so no part of the map may come along with the error.
    for (const auto& [decoded, error] : cases) EXPECT_EQ(decoded, json({{"error", error}})) << error;
}

}  // namespace
}  // namespace flattener_test
