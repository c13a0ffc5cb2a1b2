/*
 * Picks the library's path by trying the explicit override, the environment and places near the
 * executable in turn.
 */
#include "flatten/render/LibraryLocation.h"

#include <unistd.h>

#include <filesystem>

#include "host/Library.h"

namespace flatten {

std::string LocateLibrary(const std::string& overridePath) {
    if (!overridePath.empty()) return overridePath;
    if (std::getenv("KORRO_LIBRARY")) return host::DefaultLibraryPath();
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    // The error-code overloads do not throw for a failed lookup, so it moves on to the next
    // choice. lexically_normal then turns /usr/bin/../lib into /usr/lib.
    if (!error) {
        const std::filesystem::path dir = self.parent_path();
        for (const std::filesystem::path& candidate :
             {dir / ".." / KORRO_INSTALL_LIBDIR / "aseflatten" / KORRO_LIBRARY_FILE_NAME, dir / KORRO_LIBRARY_FILE_NAME})
            if (std::filesystem::is_regular_file(candidate, error)) return candidate.lexically_normal().string();
    }
    return host::DefaultLibraryPath();
}

}  // namespace flatten
