#include "flatten/lists/NameLists.h"

#include <vector>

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

// Per layer: listed, i.e. it and all its groups visible (or every layer with `allLayers`).
std::vector<bool> Listed(const asefile::Document& d, bool allLayers) {
    std::vector<bool> listed(d.layers.size());
    for (size_t i = 0; i < d.layers.size(); ++i) {
        const int parent = d.layers[i].parent;  // always an earlier layer
        listed[i] = allLayers || (d.layers[i].Visible() && (parent < 0 || listed[size_t(parent)]));
    }
    return listed;
}

}  // namespace

std::string LayerNameList(const asefile::Document& d, bool allLayers) {
    const std::vector<bool> listed = Listed(d, allLayers);
    // Stored order puts a group before its children; a group's name waits until the next
    // layer outside it, so it follows its children. The open groups are the ancestors of
    // the layer before, which include the next layer's parent.
    std::string out;
    std::vector<size_t> open;  // innermost last
    for (size_t i = 0; i <= d.layers.size(); ++i) {
        const int parent = i < d.layers.size() ? d.layers[i].parent : -1;
        while (!open.empty() && int(open.back()) != parent) {
            if (listed[open.back()]) out += Line(d.layers[open.back()].name);
            open.pop_back();
        }
        if (i == d.layers.size()) break;
        if (d.layers[i].IsGroup()) open.push_back(i);
        else if (listed[i]) out += Line(d.layers[i].name);
    }
    return out;
}

std::string TagNameList(const asefile::Document& d) { return Names(d.tags); }
std::string SliceNameList(const asefile::Document& d) { return Names(d.slices); }

std::string LayerHierarchyList(const asefile::Document& d, bool allLayers) {
    const std::vector<bool> listed = Listed(d, allLayers);
    std::string out;
    for (size_t i = 0; i < d.layers.size(); ++i) {
        const asefile::Layer& l = d.layers[i];
        if (listed[i]) out += std::string(2 * l.childLevel, ' ') + Line(l.IsGroup() ? l.name + "/" : l.name);
    }
    return out;
}

}  // namespace flatten
