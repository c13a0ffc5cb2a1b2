#include "host/Host.h"

#include <cstring>

namespace host {

namespace {

[[noreturn]] void Abort(const char* typeName, const char* message) {
    // Copies both texts before leaving the library's frames, which the exception unwinds.
    throw AbortException(typeName ? typeName : "", message ? message : "");
}

void* ResolveService(const char* name) {
    if (std::strcmp(name, "korro_abort") == 0) return reinterpret_cast<void*>(&Abort);
    return nullptr;
}

}  // namespace

Resolver HostResolver() { return &ResolveService; }

Library& SharedLibrary() {
    static Library library = [] {
        Library loaded = LoadLibrary();
        loaded.initialize(HostResolver());
        return loaded;
    }();
    return library;
}

}  // namespace host
