#pragma once
// The plain name lists plug-ins parse: one name a line on standard output.
#include <string>

#include "asefile/AseFile.h"

namespace flatten {

// The visible layers (every layer with `allLayers`): a hidden layer and everything inside a
// hidden group are left out. Names bottom to top, a group's own after its children.
std::string LayerNameList(const asefile::Document& document, bool allLayers);
// The same layers top-down as stored: groups end in '/', children are indented two spaces
// more than their group.
std::string LayerHierarchyList(const asefile::Document& document, bool allLayers);
std::string TagNameList(const asefile::Document& document);
std::string SliceNameList(const asefile::Document& document);

}  // namespace flatten
