#include "flatten/NameLists.h"

namespace flatten {

namespace {

// A name is one line: a line break or other control byte in it would split it or reach the
// terminal, so those are written as \xNN (with the backslash itself doubled).
std::string Line(const std::string& name) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : name) {
        if (c == '\\') out += "\\\\";
        else if (c < 0x20 || c == 0x7f) out += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
        else out += char(c);
    }
    return out + "\n";
}

template <typename Items>
std::string Names(const Items& items) {
    std::string out;
    for (const auto& item : items) out += Line(item.name);
    return out;
}

}  // namespace

std::string LayerNameList(const asefile::Document& d) { return Names(d.layers); }
std::string TagNameList(const asefile::Document& d) { return Names(d.tags); }
std::string SliceNameList(const asefile::Document& d) { return Names(d.slices); }

std::string LayerHierarchyList(const asefile::Document& d) {
    std::string out;
    for (const asefile::Layer& l : d.layers)
        out += std::string(2 * l.childLevel, ' ') + Line(l.IsGroup() ? l.name + "/" : l.name);
    return out;
}

}  // namespace flatten
