/*
 * Makes arbitrary text fit to print on one line. Escaped walks the string one UTF-8 sequence at a
 * time, copying valid ones whole and turning anything else into \xNN; OneLine and PrintableName
 * differ only in whether quotes and backslashes are escaped too.
 */
#include "flatten/Messages.h"

#include <cstdint>

namespace flatten {

namespace {

void AppendEscaped(std::string& out, unsigned char c) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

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
    // Checked before the continuation bytes are read, so a sequence cut off by the end of the text
    // counts as invalid.
    if (at + length > s.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char k = s[at + i];
        if ((k & 0xc0) != 0x80) return 0;
        code = (code << 6) | (k & 0x3f);
    }
    // Indexed by length: e0 80 80 decodes to 0, below the 0x800 that three bytes must reach, and
    // is refused as overlong.
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    return length;
}

std::string Escaped(const std::string& text, bool quotes) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const unsigned char c = text[at];
        const size_t length = Utf8Length(text, at);
        const bool c1 = length == 2 && c == 0xc2 && (unsigned char)text[at + 1] < 0xa0;
        if (length == 0 || c1 || c < 0x20 || c == 0x7f || (quotes && (c == '"' || c == '\\'))) {
            // Only one byte is consumed, so the next is judged afresh: c2 85 gives \xc2, then the
            // lone 85 is invalid and gives \x85.
            AppendEscaped(out, c);
            ++at;
            continue;
        }
        out.append(text, at, length);
        at += length;
    }
    return out;
}

}  // namespace

std::string OneLine(const std::string& text) { return Escaped(text, false); }

std::string Shortened(const std::string& text) {
    constexpr size_t kMost = 120, kHead = 60, kTail = 40;
    if (text.size() <= kMost) return text;
    return text.substr(0, kHead) + "...(" + std::to_string(text.size()) + " bytes)..." + text.substr(text.size() - kTail);
}

std::string PrintableName(const std::string& name) { return Escaped(name, true); }

}  // namespace flatten
