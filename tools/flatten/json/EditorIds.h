#pragma once
// Values as the editor's JSON writes them.
#include <cstdio>
#include <string>

#include "asefile/AseFile.h"

namespace flatten {

// "#rrggbbaa"
inline std::string HexColor(const asefile::Rgba& c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
    return text;
}

// forward, reverse, pingpong, pingpong_reverse; nullptr for a value the file format does not define.
inline const char* TagDirectionId(uint8_t direction) {
    static const char* const kIds[] = {"forward", "reverse", "pingpong", "pingpong_reverse"};
    return direction < 4 ? kIds[direction] : nullptr;
}

}  // namespace flatten
