#include "flatten/Messages.h"

namespace flatten {

namespace {

// Length of the valid UTF-8 sequence at `at` (shortest form, no surrogates, at most
// U+10FFFF), or 0.
size_t Utf8Length(const std::string& s, size_t at) {
    const unsigned char c = s[at];
    size_t length;
    uint32_t code;
    if (c < 0x80) return 1;
    if (c >= 0xc2 && c <= 0xdf) {
        length = 2;
        code = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
        length = 3;
        code = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
        length = 4;
        code = c & 0x07;
    } else {
        return 0;
    }
    if (at + length > s.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char k = s[at + i];
        if ((k & 0xc0) != 0x80) return 0;
        code = (code << 6) | (k & 0x3f);
    }
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    return length;
}

}  // namespace

std::string PrintableName(const std::string& name) {
    std::string out;
    for (size_t at = 0; at < name.size();) {
        const unsigned char c = name[at];
        const size_t length = Utf8Length(name, at);
        const bool c1 = length == 2 && c == 0xc2 && (unsigned char)name[at + 1] < 0xa0;
        if (length == 0 || c1 || c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
            AppendEscaped(out, c);
            ++at;
            continue;
        }
        out.append(name, at, length);
        at += length;
    }
    return out;
}

}  // namespace flatten
