#pragma once
// The production host: what a program needs to embed the library. Load the shared object,
// bind it to these services once, then call its entries with HostArray records:
//   host::Library lib = host::LoadLibrary(path);
//   lib.initialize(host::HostResolver());
// Errors raised inside a call arrive as host::AbortException (the library's own refusals)
// or host::HostSafetyException (a safety handle forbade the access).
#include "host/Abort.h"
#include "host/Allocator.h"
#include "host/Arrays.h"
#include "host/Exceptions.h"
#include "host/Jobs.h"
#include "host/Library.h"
#include "host/Resolver.h"
#include "host/SafetyHandles.h"
#include "host/SharedLibrary.h"
