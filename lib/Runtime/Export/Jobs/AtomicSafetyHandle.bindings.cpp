/*
 * Forwards handle and job requests to the host, fetching the service function anew at each call.
 * Handles taken by value give the host a private copy, so the caller's record changes only when
 * the caller stores a result itself.
 */
#include "Runtime/Export/Jobs/AtomicSafetyHandle.bindings.h"

#include "entry/ServiceSlots.h"

namespace korro::AtomicSafetyHandleBindings {

namespace {
template <Service service>
void CallWithCopy(AtomicSafetyHandle handle) {
    ServiceFunction<service>()(&handle);
}

template <Service service>
AtomicSafetyHandle FilledByHost() {
    // Zeroed first, so a field the host leaves unwritten reads as zero, not as stack garbage.
    AtomicSafetyHandle handle{};
    ServiceFunction<service>()(&handle);
    return handle;
}
}  // namespace

bool IsDefaultValue(const AtomicSafetyHandle* handleInRecord) {
    // Here the host sees the record itself; the cast only drops const to suit the service's
    // parameter.
    return ServiceFunction<Service::IsDefaultValue>()(const_cast<AtomicSafetyHandle*>(handleInRecord));
}
AtomicSafetyHandle Create() { return FilledByHost<Service::CreateHandle>(); }
AtomicSafetyHandle GetTempMemoryHandle() { return FilledByHost<Service::GetTempMemoryHandle>(); }
void CheckDeallocateAndThrow(AtomicSafetyHandle handle) { CallWithCopy<Service::CheckDeallocate>(handle); }
bool IsTempMemoryHandle(AtomicSafetyHandle handle) { return ServiceFunction<Service::IsTempMemoryHandle>()(&handle); }
void Release(AtomicSafetyHandle handle) { CallWithCopy<Service::Release>(handle); }
void CheckReadAndThrowNoEarlyOut(AtomicSafetyHandle handle) { CallWithCopy<Service::CheckRead>(handle); }
void CheckWriteAndThrowNoEarlyOut(AtomicSafetyHandle handle) { CallWithCopy<Service::CheckWrite>(handle); }
bool IsExecutingJob() { return ServiceFunction<Service::IsExecutingJob>()(); }

}  // namespace korro::AtomicSafetyHandleBindings

namespace korro {

// If the host raises nothing, this returns and the element access that asked goes ahead.
void CheckReadSlow(const AtomicSafetyHandle& handle) { AtomicSafetyHandleBindings::CheckReadAndThrowNoEarlyOut(handle); }
void CheckWriteSlow(const AtomicSafetyHandle& handle) { AtomicSafetyHandleBindings::CheckWriteAndThrowNoEarlyOut(handle); }

}  // namespace korro
