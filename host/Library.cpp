#include "host/Library.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace host {

namespace {

const char* const kModuleHashes[kModuleCount] = {
#define KORRO_MODULE(number, hash, cls, method, signature, ...) hash,
#include "korro/ModuleTable.def"
#undef KORRO_MODULE
};

const char* const kServiceNames[kServiceCount + 1] = {
    nullptr,
#define KORRO_SERVICE(number, service, function, name, ...) name,
#include "korro/Services.def"
#undef KORRO_SERVICE
};

void* Resolve(void* handle, const std::string& path, const std::string& name) {
    // Clears any earlier error state; the test below relies on the address alone and treats null
    // as missing.
    dlerror();
    void* address = dlsym(handle, name.c_str());
    if (!address) throw std::runtime_error(path + ": missing exported symbol '" + name + "'");
    return address;
}

}  // namespace

// The environment wins without a check that the file exists. The error_code overload makes a
// failed file test fall through to the installed path instead of throwing.
std::string DefaultLibraryPath() {
    if (const char* overridden = std::getenv("KORRO_LIBRARY")) return overridden;
    std::error_code error;
    if (std::filesystem::is_regular_file(KORRO_BUILT_LIBRARY_PATH, error)) return KORRO_BUILT_LIBRARY_PATH;
    return KORRO_INSTALLED_LIBRARY_PATH;
}

// Valid for 1 to kModuleCount; module 1 reads index 0. There is no range check.
const char* ModuleHash(int moduleNumber) { return kModuleHashes[moduleNumber - 1]; }
const char* ServiceName(int serviceNumber) { return kServiceNames[serviceNumber]; }

Library LoadLibrary(const std::string& path) {
    Library library;
    library.path = path;
    library.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library.handle) {
        const char* why = dlerror();
        throw std::runtime_error("cannot load library " + path + ": " + (why ? why : "unknown error"));
    }
    try {
        void* h = library.handle;
        library.initialize = reinterpret_cast<void (*)(Resolver)>(Resolve(h, path, "korro.initialize"));
        for (int m = 1; m <= kModuleCount; ++m) {
            std::string hash = ModuleHash(m);
            library.entries[m - 1] = Resolve(h, path, hash);
            library.binders[m - 1] = reinterpret_cast<void (*)(Resolver)>(Resolve(h, path, "korro.initialize.externals." + hash));
            library.statics[m - 1] = reinterpret_cast<void (*)()>(Resolve(h, path, "korro.initialize.statics." + hash));
        }
        for (int s = 1; s <= kServiceCount; ++s)
            library.slots[s] = static_cast<void**>(Resolve(h, path, std::string(ServiceName(s)) + "_Ptr"));
#define KORRO_MODULE(number, hash, cls, method, signature, ...) \
    library.cls.method = reinterpret_cast<std::add_pointer_t<signature>>(library.entries[number - 1]);
#include "korro/ModuleTable.def"
#undef KORRO_MODULE
    } catch (...) {
        dlclose(library.handle);
        throw;
    }
    return library;
}

// Resetting the struct nulls the pointers into the unloaded code and makes a second call harmless.
// Copies of the Library made earlier still hold dangling pointers.
void UnloadLibrary(Library& library) {
    if (library.handle) dlclose(library.handle);
    library = Library{};
}

}  // namespace host
