#pragma once
#include "host/Library.h"

namespace host {

// The library loaded from DefaultLibraryPath() and initialised with HostResolver(), once
// per process (thread-safe).
Library& SharedLibrary();

}  // namespace host
