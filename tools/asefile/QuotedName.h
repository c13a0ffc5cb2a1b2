#pragma once
// Names stored in a file (layers, tags, tilesets) go into error messages quoted, with every
// byte outside printable ASCII written as \xNN, so a hostile name cannot break the message
// onto several lines or send escape codes to the terminal.
#include <string>

namespace asefile {

inline std::string QuotedName(const std::string& name) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "'";
    for (unsigned char c : name) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += char(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out + "'";
}

}  // namespace asefile
