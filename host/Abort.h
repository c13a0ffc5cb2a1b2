#pragma once
// The abort service: copies the library's texts and raises AbortException, which unwinds
// through the library's frames (they carry unwind tables) to the caller of the entry.
#include "host/Exceptions.h"
#include "host/Services.h"  // KorroAbort
