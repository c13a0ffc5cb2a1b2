/*
 * Tells whether an output name can be written, and which descriptor a name stands for. The check
 * lets pipes, character devices and descriptor names through first, then reports the first rule a
 * plain name breaks. Neither function opens anything; the answer is the return value.
 */
#include "flatten/output/OutputNames.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace flatten {

namespace {

std::string Lower(std::string text) {
    // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
    // above 127 can be as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string WhatIsWritten(const std::string& extension) {
    return extension == ".json" ? "the data is written as JSON" : "only PNG is written";
}

}  // namespace

std::optional<int> NamedDescriptor(const std::string& path) {
    if (path == "-" || path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        // One to six digits are accepted, so stoi cannot overflow: /dev/fd/999999 passes,
        // /dev/fd/1234567 does not.
        if (path.rfind(prefix, 0) != 0 || path.size() == prefix.size() || path.size() > prefix.size() + 6) continue;
        const std::string digits = path.substr(prefix.size());
        if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::stoi(digits);
    }
    return std::nullopt;
}

std::string OutputNameProblem(const std::string& path, const std::string& extension) {
    // A pipe or device takes the bytes whatever its name, and so does a descriptor named by
    // the system's links (/dev/stdout, /dev/fd/3) whatever it was opened on.
    struct stat st {};
    if (path == "-" || (stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)))) return "";
    for (const char* descriptor : {"/dev/stdout", "/dev/stderr", "/dev/fd/", "/proc/self/fd/"})
        if (path.rfind(descriptor, 0) == 0) return "";
    // Must come before back(), which is undefined on an empty string.
    if (path.empty()) return "the name is empty; give a file name ending in " + extension;
    if (path.back() == '/') return "names a folder; give a file name ending in " + extension;
    const std::string lower = Lower(path);
    // The size is tested first, as the unsigned subtraction would wrap for a short name. Only the
    // path is lowered, so `extension` must be lower case: OUT.PNG passes for .png.
    if (lower.size() < extension.size() || lower.compare(lower.size() - extension.size(), extension.size(), extension) != 0)
        return WhatIsWritten(extension) + "; give a name ending in " + extension;
    const size_t slash = lower.rfind('/');
    // Looks at the last path component alone, so dir/.png is refused too.
    if (lower.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, extension) == 0)
        return "the name is only the extension; give a name before it, such as out" + extension;
    return "";
}

}  // namespace flatten
