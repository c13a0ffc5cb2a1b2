#pragma once
// Small sprites for the editor-vocabulary tests: an animation with groups, a hidden layer,
// two layers of the same name, tags and a slice; indexed and grayscale sprites.
#include <nlohmann/json.hpp>

#include "FlattenerTestSupport.h"

namespace flattener_test {

inline asefile::writer::ChunkSpec SliceChunk(const std::string& name,
                                             const std::vector<std::array<int32_t, 5>>& keys /* frame, x, y, w, h */,
                                             bool pivot) {
    asefile::writer::ByteWriter w;
    w.U32(uint32_t(keys.size())).U32(pivot ? 2 : 0).U32(0).String(name);
    for (const auto& k : keys) {
        w.U32(uint32_t(k[0])).I32(k[1]).I32(k[2]).U32(uint32_t(k[3])).U32(uint32_t(k[4]));
        if (pivot) w.I32(1).I32(2);
    }
    return {0x2022, w.bytes, {}};
}

// 8x6 RGBA, 4 frames (100, 110, 120, 130 ms). Layers bottom to top: "back", group "body"
// with child "arm", group "legs" with child "arm", hidden "ghost". Tags "walk" 0-2 forward
// and "jump" 2-3 ping-pong; slice "hitbox" with keys at frames 0 and 2.
inline asefile::writer::DocumentSpec Animation() {
    using namespace asefile;
    using namespace asefile::writer;
    DocumentSpec d;
    d.width = 8;
    d.height = 6;
    d.layers = {Layer("back"),
                Layer("body", 0, 255, 0, LayerType::Group),
                Layer("arm", 0, 255, 1),
                Layer("legs", 0, 255, 0, LayerType::Group),
                Layer("arm", 2 /* screen */, 200, 1),
                Layer("ghost")};
    d.layers[5].flags = kLayerEditable;  // hidden
    for (int f = 0; f < 4; ++f) {
        FrameSpec frame;
        frame.duration = uint16_t(100 + 10 * f);
        const uint8_t v = uint8_t(40 * f);
        frame.cels.push_back(ImageCel(0, 0, 0, 8, 6, Fill(48, {v, 20, 200, 255})));
        frame.cels.push_back(ImageCel(2, int16_t(f), 1, 3, 3, Fill(9, {250, v, 10, 255})));
        frame.cels.push_back(ImageCel(4, 4, int16_t(f % 3), 4, 2, Fill(8, {10, 240, v, 255})));
        frame.cels.push_back(ImageCel(5, 0, 0, 2, 2, Fill(4, {255, 255, 255, 255})));
        d.frames.push_back(frame);
    }
    d.tags = {{0, 2, 0, "walk", {255, 0, 0, 255}}, {2, 3, 2, "jump", {0, 0, 255, 255}}};
    d.frames[0].extraChunks.push_back(SliceChunk("hitbox", {{0, 1, 1, 2, 2}, {2, 3, 1, 2, 3}}, true));
    return d;
}

// 4x4 indexed sprite with transparent index 1: index 1 around a block of indices 2 and 3.
inline asefile::writer::DocumentSpec Indexed() {
    using namespace asefile::writer;
    DocumentSpec d;
    d.width = d.height = 4;
    d.depth = 8;
    d.transparentIndex = 1;
    d.palette = {{0, 0, 0, 255}, {9, 9, 9, 255}, {200, 30, 30, 255}, {30, 200, 30, 255}};
    d.layers = {Layer("pixels")};
    FrameSpec frame;
    frame.cels.push_back(ImageCel(0, 0, 0, 4, 4, {1, 1, 1, 1, 1, 2, 3, 1, 1, 3, 2, 1, 1, 1, 1, 1}));
    d.frames = {frame, frame};
    return d;
}

// 4x4 grayscale sprite (value, alpha).
inline asefile::writer::DocumentSpec Gray() {
    using namespace asefile::writer;
    DocumentSpec d;
    d.width = d.height = 4;
    d.depth = 16;
    d.layers = {Layer("gray")};
    FrameSpec frame;
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), {uint8_t(16 * i), uint8_t(i < 4 ? 0 : 255 - 10 * i)});
    frame.cels.push_back(ImageCel(0, 0, 0, 4, 4, pixels));
    d.frames = {frame};
    return d;
}

inline nlohmann::json ReadJson(const fs::path& path) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    return nlohmann::json::parse(bytes.begin(), bytes.end());
}

// Keys in the file's order (json-hash frames are ordered by sheet position).
inline nlohmann::ordered_json ReadOrderedJson(const fs::path& path) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    return nlohmann::ordered_json::parse(bytes.begin(), bytes.end());
}

// The PNG colour type byte of the IHDR chunk: 2 RGB, 3 palette, 4 gray + alpha, 6 RGBA.
inline int PngColorType(const fs::path& path) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    return bytes.size() > 25 ? bytes[25] : -1;
}

}  // namespace flattener_test
