/*
 * Chooses a reader by the path's extension alone and gives every outcome the same form: 1 to 256
 * colours in the order read, or a runtime_error that starts with the option and the path. The two
 * text readers count lines as they go so that an error can point at one, while the image and
 * sprite readers leave decoding to their own libraries. Emptiness and size are checked once, after
 * whichever reader ran, so a reader may return too few or too many colours.
 */
#include "flatten/png/PaletteFile.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <stdexcept>
#include <unordered_set>

#include "asefile/ReadAseFile.h"
#include "flatten/png/Png.h"

namespace flatten {

namespace {

using asefile::Rgba;

constexpr size_t kMaxEntries = 256;

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The last dot counts only when it comes after the last slash: "art.v2/colours" has no extension,
// "art.v2/colours.GPL" has "gpl".
std::string Extension(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return Lower(path.substr(dot + 1));
}

// Stripping '\r' as well lets files with CRLF line ends read the same as those with LF.
std::string Trimmed(const std::string& line) {
    const size_t begin = line.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return "";
    return line.substr(begin, line.find_last_not_of(" \t\r") + 1 - begin);
}

// Gives -1 for a character that is not a hex digit, which HexList looks for before it combines
// digits.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::vector<Rgba> HexList(const std::string& text) {
    std::vector<Rgba> palette;
    std::istringstream lines(text);
    std::string line;
    for (size_t number = 1; std::getline(lines, line); ++number) {
        std::string s = Trimmed(line);
        // Blank lines are skipped but still counted, so the number in an error matches what a text
        // editor shows.
        if (s.empty()) continue;
        if (s[0] == '#') s.erase(0, 1);
        std::vector<int> digits;
        for (char c : s) digits.push_back(HexDigit(c));
        const bool hex = std::none_of(digits.begin(), digits.end(), [](int d) { return d < 0; });
        if (!hex || (s.size() != 6 && s.size() != 8))
            throw std::runtime_error("line " + std::to_string(number) + " is not a colour (expected RRGGBB or RRGGBBAA)");
        // Two digits make a byte, high one first: "#ff8000" loses its '#', and byte(0) is 15 * 16
        // + 15 = 255, byte(2) is 128 and byte(4) is 0. Six digits leave alpha at 255. The length
        // check above keeps i + 1 in range.
        const auto byte = [&](size_t i) { return uint8_t(digits[i] * 16 + digits[i + 1]); };
        palette.push_back({byte(0), byte(2), byte(4), s.size() == 8 ? byte(6) : uint8_t(255)});
    }
    return palette;
}

std::vector<Rgba> GimpPalette(const std::string& text) {
    std::vector<Rgba> palette;
    std::istringstream lines(text);
    std::string line;
    for (size_t number = 1; std::getline(lines, line); ++number) {
        const std::string s = Trimmed(line);
        // An empty text never gets here: it gives an empty palette, which ReadPaletteFile rejects.
        if (number == 1) {
            if (s != "GIMP Palette") throw std::runtime_error("line 1 is not \"GIMP Palette\"");
            continue;
        }
        if (s.empty() || s[0] == '#' || s.rfind("Name:", 0) == 0 || s.rfind("Columns:", 0) == 0) continue;
        std::istringstream fields(s);
        // Extraction stops after the third number, so a colour name behind it is ignored.
        int r = -1, g = -1, b = -1;
        if (!(fields >> r >> g >> b) || r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255)
            throw std::runtime_error("line " + std::to_string(number) + " is not a colour (expected R G B from 0 to 255)");
        palette.push_back({uint8_t(r), uint8_t(g), uint8_t(b), 255});
    }
    return palette;
}

std::vector<Rgba> ImageColours(const std::string& path) {
    const asefile::RgbaImage image = ReadPng(path);
    std::vector<Rgba> palette;
    std::unordered_set<uint32_t> seen;
    for (const Rgba& p : image.pixels) {
        // Pixels with alpha 0 count as one colour whatever their hidden RGB, so they take up a
        // single entry.
        const Rgba c = p.a ? p : Rgba{0, 0, 0, 0};
        if (!seen.insert(uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24).second) continue;
        palette.push_back(c);
        // Stops at 257 colours, one past the limit: enough for ReadPaletteFile to refuse the image
        // without going through the rest of a photo.
        if (palette.size() > kMaxEntries) break;
    }
    return palette;
}

std::vector<Rgba> SpritePalette(const std::string& path, const asefile::Limits& limits) {
    const asefile::Document d = asefile::ReadAseFile(asefile::ReadFileBytes(path, limits), limits);
    std::vector<Rgba> palette = d.palette;
    // The index means something only in an indexed sprite, and may lie past the palette's end,
    // where there is no entry to clear.
    if (d.header.depth == 8 && d.header.transparentIndex < palette.size()) palette[d.header.transparentIndex].a = 0;
    return palette;
}

}  // namespace

std::vector<Rgba> ReadPaletteFile(const std::string& path, const asefile::Limits& limits) {
    const std::string prefix = "--palette " + path + ": ";
    std::vector<Rgba> palette;
    try {
        const std::string extension = Extension(path);
        if (extension == "aseprite" || extension == "ase") {
            palette = SpritePalette(path, limits);
        } else if (extension == "png") {
            palette = ImageColours(path);
        } else {
            const std::vector<uint8_t> bytes = asefile::ReadFileBytes(path, limits);
            const std::string text(bytes.begin(), bytes.end());
            palette = extension == "gpl" ? GimpPalette(text) : HexList(text);
        }
    } catch (const std::exception& e) {
        std::string why = e.what();
        if (why.rfind(path + ": ", 0) == 0) why.erase(0, path.size() + 2);  // the PNG reader names the file itself
        throw std::runtime_error(prefix + why);
    }
    if (palette.empty()) throw std::runtime_error(prefix + "no colours in it");
    if (palette.size() > kMaxEntries) throw std::runtime_error(prefix + "more than 256 colours; a palette PNG holds at most 256");
    return palette;
}

}  // namespace flatten
