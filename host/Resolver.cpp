#include "host/Resolver.h"

#include <atomic>
#include <cstring>

#include "host/Abort.h"
#include "host/Allocator.h"
#include "host/Jobs.h"
#include "host/SafetyHandles.h"

namespace host {

namespace {

constinit std::atomic<Resolver> installedResolver{nullptr};

template <class Fn>
void* Address(Fn* function) {
    return reinterpret_cast<void*>(function);
}

void* ResolveProduction(const char* name) {
    korro::Service service = ServiceNamed(name);
    return int(service) ? ProductionServiceAddress(service) : nullptr;
}

}  // namespace

Resolver HostResolver() {
    Resolver installed = installedResolver.load();
    return installed ? installed : &ResolveProduction;
}

void InstallResolver(Resolver resolver) { installedResolver.store(resolver); }

korro::Service ServiceNamed(const char* name) {
    if (name)
        for (int s = 1; s <= kServiceCount; ++s)
            if (std::strcmp(name, ServiceName(s)) == 0) return korro::Service(s);
    return korro::Service(0);
}

void* ProductionServiceAddress(korro::Service service) {
    using korro::Service;
    switch (service) {
        case Service::Abort: return Address(&KorroAbort);
        case Service::MallocTracked: return Address(&MallocTracked);
        case Service::IsDefaultValue: return Address(&IsDefaultValue);
        case Service::FreeTracked: return Address(&FreeTracked);
        case Service::IsExecutingJob: return Address(&IsExecutingJob);
        case Service::CreateHandle: return Address(&CreateInjected);
        case Service::GetTempMemoryHandle: return Address(&GetTempMemoryHandleInjected);
        case Service::SetNestedContainer: return Address(&SetNestedContainerInjected);
        case Service::CheckDeallocate: return Address(&CheckDeallocateAndThrowInjected);
        case Service::IsTempMemoryHandle: return Address(&IsTempMemoryHandleInjected);
        case Service::Release: return Address(&ReleaseInjected);
        case Service::CheckRead: return Address(&CheckReadAndThrowNoEarlyOutInjected);
        case Service::CheckWrite: return Address(&CheckWriteAndThrowNoEarlyOutInjected);
    }
    return nullptr;
}

}  // namespace host
