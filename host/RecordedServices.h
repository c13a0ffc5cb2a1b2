#pragma once
// The services as the test controls hand them out: each records its call (Recorder.h) and
// obeys the controls (forced failures, check answers, temp marks), then does what the
// production service does. The test resolver answers these; a test that wraps a service
// calls them to keep the recording.
#include <cstdint>

#include "Runtime/Export/Jobs/AtomicSafetyHandle.h"
#include "entry/ServiceSlots.h"

namespace host {

// The address the test resolver answers for a service (ignoring its overrides).
void* ServiceAddress(korro::Service service);

namespace recorded {

using korro::AtomicSafetyHandle;

[[noreturn]] void KorroAbort(const char* typeName, const char* message);
void* MallocTracked(int64_t size, int32_t alignment, int32_t label, int32_t fourth);
void FreeTracked(void* block, int32_t label);
bool IsExecutingJob();
bool IsDefaultValue(AtomicSafetyHandle* handle);
void CreateInjected(AtomicSafetyHandle* handle);
void GetTempMemoryHandleInjected(AtomicSafetyHandle* handle);
void SetNestedContainerInjected(AtomicSafetyHandle* handle, bool nested);
void CheckDeallocateAndThrowInjected(AtomicSafetyHandle* handle);
bool IsTempMemoryHandleInjected(AtomicSafetyHandle* handle);
void ReleaseInjected(AtomicSafetyHandle* handle);
void CheckReadAndThrowNoEarlyOutInjected(AtomicSafetyHandle* handle);
void CheckWriteAndThrowNoEarlyOutInjected(AtomicSafetyHandle* handle);

}  // namespace recorded
}  // namespace host
