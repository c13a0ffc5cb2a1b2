#pragma once
// For programs on the hosted (static) build of the library sources: binds its service
// slots to this host, as korro.initialize does for the shared object.
#include "korro/HostedEntry.h"
#include "host/Resolver.h"

namespace host {

inline void BindHostedLibrary() { korro_Initialize(HostResolver()); }

}  // namespace host
