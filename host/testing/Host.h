#pragma once
// The testing host: the production host (Embedding.h) with its controls on top.
// Services are plain C functions without context, so their state is process-wide (and
// thread-safe). Production layer (library korro_host):
//   Exceptions.h        AbortException, HostSafetyException
//   Services.h          the 13 services, declared from korro/Services.def
//   Resolver.h          HostResolver()
//   Allocator.h         the allocator: labels, alignment, live blocks, free errors
//   SafetyHandles.h     version words: DenyRead, DenyWrite, Invalidate, Grant
//   Jobs.h              the per-thread job flag
//   Library.h           the loader; SharedLibrary.h the library loaded once
//   Arrays.h            HostArray<T>: NativeArray records over host memory
// The testing host's controls (library korro_host_testing, this folder):
//   Recorder.h          recorded service calls (StartRecording, RecordedCalls, ...)
//   RecordedServices.h  the services that record, as the test resolver answers them
//   ResolverControls.h  null/override answers, recorded resolver calls
//   AllocatorControls.h forced failures, 0xA5 fills, allocation marks
//   HandleControls.h    check answers, temp-memory marks
//   HostTest.h          a GoogleTest fixture that resets the host around each test
// The production host includes only the library's public records; the tests also speak
// the library's own vocabulary (blend modes, colour helpers).
#include "Editor/Tasks/PixelBlends.h"
#include "Editor/Tasks/TextureTasks.h"
#include "host/Embedding.h"
#include "host/testing/AllocatorControls.h"
#include "host/testing/HandleControls.h"
#include "host/testing/RecordedServices.h"
#include "host/testing/Recorder.h"
#include "host/testing/ResolverControls.h"

namespace host {

// Runs korro.initialize of the shared library again with HostResolver(), after a test
// bound it differently. Not while entries run on other threads.
void RebindSharedLibrary();

// Back to a clean host: recordings cleared and stopped, resolver answers, allocator
// failures and limits, check answers and temp marks back to defaults, this thread's job
// flag off. Live blocks and issued handles stay (they belong to live objects).
void ResetHost();

}  // namespace host
