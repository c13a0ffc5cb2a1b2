#pragma once
// The plain name lists plug-ins parse: one name a line on standard output.
#include <string>

#include "asefile/AseFile.h"

namespace flatten {

// Layer names bottom to top (groups included).
std::string LayerNameList(const asefile::Document& document);
// Groups end in '/', children are indented two spaces per level.
std::string LayerHierarchyList(const asefile::Document& document);
std::string TagNameList(const asefile::Document& document);
std::string SliceNameList(const asefile::Document& document);

}  // namespace flatten
