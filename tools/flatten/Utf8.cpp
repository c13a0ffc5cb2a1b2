/*
 * Copies text while swapping malformed bytes for U+FFFD. ValidUtf8 asks SequenceLength at each
 * position, then either copies the whole sequence or replaces a single byte and tries again at the
 * next.
 */
#include "flatten/Utf8.h"

#include <cstdint>

namespace flatten {

namespace {

// Length of the well-formed sequence at `at`, or 0 (overlong forms, surrogates and values
// past U+10FFFF are not well-formed).
size_t SequenceLength(const std::string& s, size_t at) {
    // Reading past the end gives 0, which is no continuation byte, so a sequence cut short by the
    // end fails.
    const auto byte = [&](size_t i) { return i < s.size() ? uint8_t(s[i]) : uint8_t(0); };
    const uint8_t b0 = byte(at);
    const auto tail = [&](size_t i, uint8_t low = 0x80, uint8_t high = 0xbf) { return byte(i) >= low && byte(i) <= high; };
    if (b0 < 0x80) return 1;
    if (b0 >= 0xc2 && b0 <= 0xdf) return tail(at + 1) ? 2 : 0;
    if (b0 >= 0xe0 && b0 <= 0xef) {
        // The second byte settles the special cases: e0 80 would be overlong, ed a0 a surrogate.
        const uint8_t low = b0 == 0xe0 ? 0xa0 : 0x80, high = b0 == 0xed ? 0x9f : 0xbf;
        return tail(at + 1, low, high) && tail(at + 2) ? 3 : 0;
    }
    if (b0 >= 0xf0 && b0 <= 0xf4) {
        const uint8_t low = b0 == 0xf0 ? 0x90 : 0x80, high = b0 == 0xf4 ? 0x8f : 0xbf;
        return tail(at + 1, low, high) && tail(at + 2) && tail(at + 3) ? 4 : 0;
    }
    return 0;
}

}  // namespace

std::string ValidUtf8(const std::string& text, bool& replaced) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        size_t length = SequenceLength(text, at);
        if (length == 0) {
            out += "\xef\xbf\xbd";
            // Set but never cleared, so one flag can gather several calls.
            replaced = true;
            // Skipping one byte keeps a good character after a bad lead: c3 41 becomes U+FFFD and
            // "A".
            ++at;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    return out;
}

}  // namespace flatten
