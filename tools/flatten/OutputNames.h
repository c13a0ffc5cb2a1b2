#pragma once
// Whether a name given for an output can be written: the right extension, something
// before it, a file name at all. "-" (standard output), an existing pipe or character
// device always can.
#include <string>

namespace flatten {

// Empty when `path` is usable for an output of this extension (".png", ".json"); otherwise
// what is wrong with it, to follow "OPTION PATH: ".
std::string OutputNameProblem(const std::string& path, const std::string& extension);

}  // namespace flatten
