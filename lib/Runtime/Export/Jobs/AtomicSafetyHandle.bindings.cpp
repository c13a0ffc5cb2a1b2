/*
 * Wraps the host's safety-handle services in typed functions, casting each service slot to the
 * pointer type its call needs. Handles go out by address: as a by-value copy, as a fresh local for
 * the host to fill, or, for IsDefaultValue alone, as the caller's own field. The slow checks at
 * the end join the inline tests to these calls.
 */
#include "Runtime/Export/Jobs/AtomicSafetyHandle.bindings.h"

#include "entry/ServiceSlots.h"

namespace korro::AtomicSafetyHandleBindings {

namespace {
using HandleFn = void (*)(AtomicSafetyHandle*);
using HandleQueryFn = bool (*)(AtomicSafetyHandle*);

// The service sees this parameter's address, so whatever it writes there is lost on return.
void CallWithCopy(Service service, AtomicSafetyHandle handle) { ServiceFunction<HandleFn>(service)(&handle); }

AtomicSafetyHandle FilledByHost(Service service) {
    // Value-initialised, so a field the service leaves alone is not stack garbage.
    AtomicSafetyHandle handle{};
    ServiceFunction<HandleFn>(service)(&handle);
    return handle;
}
}  // namespace

bool IsDefaultValue(const AtomicSafetyHandle* handleInRecord) {
    return ServiceFunction<HandleQueryFn>(Service::IsDefaultValue)(const_cast<AtomicSafetyHandle*>(handleInRecord));
}
AtomicSafetyHandle Create() { return FilledByHost(Service::CreateHandle); }
AtomicSafetyHandle GetTempMemoryHandle() { return FilledByHost(Service::GetTempMemoryHandle); }
void CheckDeallocateAndThrow(AtomicSafetyHandle handle) { CallWithCopy(Service::CheckDeallocate, handle); }
bool IsTempMemoryHandle(AtomicSafetyHandle handle) {
    return ServiceFunction<HandleQueryFn>(Service::IsTempMemoryHandle)(&handle);
}
void Release(AtomicSafetyHandle handle) { CallWithCopy(Service::Release, handle); }
void CheckReadAndThrowNoEarlyOut(AtomicSafetyHandle handle) { CallWithCopy(Service::CheckRead, handle); }
void CheckWriteAndThrowNoEarlyOut(AtomicSafetyHandle handle) { CallWithCopy(Service::CheckWrite, handle); }
bool IsExecutingJob() { return ServiceFunction<bool (*)()>(Service::IsExecutingJob)(); }

}  // namespace korro::AtomicSafetyHandleBindings

namespace korro {

// If the service returns without raising, so does this, and the caller's access goes ahead.
void CheckReadSlow(const AtomicSafetyHandle& handle) { AtomicSafetyHandleBindings::CheckReadAndThrowNoEarlyOut(handle); }
void CheckWriteSlow(const AtomicSafetyHandle& handle) { AtomicSafetyHandleBindings::CheckWriteAndThrowNoEarlyOut(handle); }

}  // namespace korro
