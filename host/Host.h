#pragma once
// The host stand-in: everything the editor's runtime does for the library. Services are
// plain C functions without context, so their state is process-wide (and thread-safe).
//   Exceptions.h    AbortException, HostSafetyException
//   Resolver.h      HostResolver(), null/override answers, recorded resolver calls
//   Recorder.h      recorded service calls (StartRecording, RecordedCalls, ...)
//   Allocator.h     the tracking allocator, leaks and free errors
//   SafetyHandles.h version words: DenyRead, DenyWrite, Invalidate, Grant, check answers
//   Jobs.h          the per-thread job flag
//   Arrays.h        HostArray<T>: NativeArray records over host memory
//   HostTest.h      a GoogleTest fixture that resets the host around each test
#include "host/Abort.h"
#include "host/Allocator.h"
#include "host/Arrays.h"
#include "host/Exceptions.h"
#include "host/Jobs.h"
#include "host/Library.h"
#include "host/Recorder.h"
#include "host/Resolver.h"
#include "host/SafetyHandles.h"

namespace host {

// The library loaded from the default path and initialised with HostResolver(), once per
// process.
Library& SharedLibrary();

// Runs korro.initialize of the shared library again with HostResolver(), after a test
// bound it differently. Not while entries run on other threads.
void RebindSharedLibrary();

// Back to a clean host: recordings cleared and stopped, resolver answers, allocator
// failures and limits, check answers and temp marks back to defaults, this thread's job
// flag off. Live blocks and issued handles stay (they belong to live objects).
void ResetHost();

}  // namespace host
