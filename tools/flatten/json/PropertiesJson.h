#pragma once
// User data property maps as JSON: {"": {name: value, ...}} for the user's own map and
// {"<extension id>": {...}} for an extension's.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>

namespace flatten {

// At most this many values are decoded per document (a hostile file could otherwise make the
// list many times its own size); past it the rest is an "error".
inline constexpr uint64_t kMostPropertyValues = uint64_t(1) << 16;

// Decodes `block`; a block that breaks off, has an unknown type or nests deeper than 128
// maps and vectors gives {"error": what is wrong} in place of the map that could not be read.
// `budget` counts down the values left.
nlohmann::ordered_json PropertiesJson(std::span<const uint8_t> block, uint64_t& budget);

}  // namespace flatten
