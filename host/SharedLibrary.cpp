/*
 * Binds the library inside a static's initialiser, so callers never get it loaded but
 * uninitialised.
 */
#include "host/SharedLibrary.h"

#include "host/Resolver.h"

namespace host {

Library& SharedLibrary() {
    static Library library = [] {
        Library loaded = LoadLibrary();
        loaded.initialize(HostResolver());
        return loaded;
    }();
    return library;
}

}  // namespace host
