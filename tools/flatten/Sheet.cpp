#include "flatten/Sheet.h"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

#include "asefile/BlendModeNames.h"
#include "asefile/OutOfMemory.h"

namespace flatten {

SheetLayout LayOutSheet(size_t frameCount, uint32_t columns, uint32_t frameWidth, uint32_t frameHeight) {
    SheetLayout layout;
    layout.columns = columns == 0 ? uint32_t(frameCount) : std::min<uint32_t>(columns, uint32_t(frameCount));
    if (layout.columns == 0) layout.columns = 1;
    layout.rows = uint32_t((frameCount + layout.columns - 1) / layout.columns);
    layout.frameWidth = frameWidth;
    layout.frameHeight = frameHeight;
    return layout;
}

FrameImage NewSheet(const SheetLayout& layout) {
    FrameImage sheet;
    sheet.width = layout.columns * layout.frameWidth;
    sheet.height = layout.rows * layout.frameHeight;
    sheet.pixels = asefile::Making("the " + std::to_string(sheet.width) + "x" + std::to_string(sheet.height) + " sheet",
                                   uint64_t(sheet.width) * sheet.height * 4,
                                   [&] { return std::vector<asefile::Rgba>(size_t(sheet.width) * sheet.height); });
    return sheet;
}

void PlaceInSheet(FrameImage& sheet, const SheetLayout& layout, size_t index, const FrameImage& frame) {
    const size_t x0 = (index % layout.columns) * layout.frameWidth, y0 = (index / layout.columns) * layout.frameHeight;
    for (uint32_t y = 0; y < layout.frameHeight; ++y)
        std::memcpy(&sheet.pixels[(y0 + y) * sheet.width + x0], &frame.pixels[size_t(y) * layout.frameWidth],
                    size_t(layout.frameWidth) * 4);
}

namespace {

const char* DirectionName(uint8_t direction) {
    switch (direction) {
        case 1: return "reverse";
        case 2: return "pingpong";
        case 3: return "pingpong_reverse";
        default: return "forward";
    }
}

std::string HexColor(const asefile::Rgba& c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
    return text;
}

}  // namespace

std::string SheetJson(const asefile::Document& document, const std::vector<size_t>& frameNumbers,
                      const SheetLayout& layout, const std::string& inputName, const std::string& imageName) {
    using nlohmann::ordered_json;
    ordered_json frames = ordered_json::array();
    for (size_t i = 0; i < frameNumbers.size(); ++i) {
        uint32_t x = uint32_t(i % layout.columns) * layout.frameWidth, y = uint32_t(i / layout.columns) * layout.frameHeight;
        frames.push_back({{"filename", inputName + " " + std::to_string(frameNumbers[i])},
                          {"frameNumber", frameNumbers[i]},
                          {"frame", {{"x", x}, {"y", y}, {"w", layout.frameWidth}, {"h", layout.frameHeight}}},
                          {"duration", document.frames[frameNumbers[i]].duration}});
    }
    // Tags in sheet positions: the part of each tag that was rendered.
    ordered_json tags = ordered_json::array();
    for (const asefile::Tag& tag : document.tags) {
        // frameNumbers is increasing: the tag's part of it is one run.
        auto begin = std::lower_bound(frameNumbers.begin(), frameNumbers.end(), size_t(tag.from));
        auto end = std::upper_bound(frameNumbers.begin(), frameNumbers.end(), size_t(tag.to));
        if (begin >= end) continue;
        long first = long(begin - frameNumbers.begin()), last = long(end - frameNumbers.begin()) - 1;
        ordered_json entry = {{"name", tag.name}, {"from", first}, {"to", last}, {"direction", DirectionName(tag.direction)}};
        if (tag.repeat) entry["repeat"] = tag.repeat;
        entry["color"] = HexColor(tag.userData.color);
        if (tag.userData.hasText) entry["data"] = tag.userData.text;
        tags.push_back(entry);
    }
    ordered_json layers = ordered_json::array();
    for (const asefile::Layer& layer : document.layers) {
        ordered_json entry = {{"name", layer.name}};
        if (layer.parent >= 0) entry["group"] = document.layers[size_t(layer.parent)].name;
        if (!layer.IsGroup()) {
            entry["opacity"] = asefile::EffectiveLayerOpacity(document, layer);
            entry["blendMode"] = asefile::BlendModeName(layer.blendMode);
        }
        if (layer.userData.hasText) entry["data"] = layer.userData.text;
        layers.push_back(entry);
    }
    ordered_json slices = ordered_json::array();
    for (const asefile::Slice& slice : document.slices) {
        ordered_json keys = ordered_json::array();
        for (const asefile::SliceKey& k : slice.keys) {
            ordered_json key = {{"frame", k.frame}, {"bounds", {{"x", k.x}, {"y", k.y}, {"w", k.width}, {"h", k.height}}}};
            if (k.hasCenter)
                key["center"] = {{"x", k.centerX}, {"y", k.centerY}, {"w", k.centerWidth}, {"h", k.centerHeight}};
            if (k.hasPivot) key["pivot"] = {{"x", k.pivotX}, {"y", k.pivotY}};
            keys.push_back(key);
        }
        slices.push_back({{"name", slice.name}, {"keys", keys}});
    }
    ordered_json root = {
        {"frames", frames},
        {"meta",
         {{"app", "aseflatten"},
          {"image", imageName},
          {"format", "RGBA8888"},
          {"size", {{"w", layout.columns * layout.frameWidth}, {"h", layout.rows * layout.frameHeight}}},
          {"frameTags", tags},
          {"layers", layers},
          {"slices", slices}}}};
    return root.dump(1, ' ') + "\n";
}

}  // namespace flatten
