#pragma once
// Whether a name given for an output can be written: the right extension, something
// before it, a file name at all. "-" (standard output), an existing pipe or character
// device always can.
#include <optional>
#include <string>

namespace flatten {

// Empty when `path` is usable for an output of this extension (".png", ".json"); otherwise
// what is wrong with it, to follow "OPTION PATH: ".
std::string OutputNameProblem(const std::string& path, const std::string& extension);

// The descriptor a name stands for, written straight rather than opened by name: "-" and
// /dev/stdout are 1, /dev/stderr 2, /dev/fd/N and /proc/self/fd/N are N.
std::optional<int> NamedDescriptor(const std::string& path);

}  // namespace flatten
