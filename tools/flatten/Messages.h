#pragma once
// The wording of the tool's lines: counts with the right plural, and any text (paths and
// names from the command line or a file among it) kept on one line with no control codes.
#include <cstddef>
#include <cstdint>
#include <string>

namespace flatten {

// "1 layer", "3 layers".
inline std::string Counted(size_t n, const std::string& noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// Control characters (C0 and DEL) written as \xNN, so a message stays one line and cannot
// drive the terminal; other bytes, UTF-8 included, pass unchanged.
inline void AppendEscaped(std::string& out, unsigned char c) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

inline std::string OneLine(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c != 0x7f)
            out += char(c);
        else
            AppendEscaped(out, c);
    }
    return out;
}

// A name from a file, to print between double quotes: valid UTF-8 shows as it is; control
// characters (C0, DEL and the C1 range, which terminals also obey), bytes that are not UTF-8,
// the quote and the backslash are written as \xNN.
std::string PrintableName(const std::string& name);

}  // namespace flatten
