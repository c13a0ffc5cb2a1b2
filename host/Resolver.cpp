#include "host/Resolver.h"

#include <atomic>
#include <cstring>

#include "host/Abort.h"
#include "host/Allocator.h"
#include "host/Jobs.h"
#include "host/SafetyHandles.h"

namespace host {

namespace {

// Constant-initialised, so a resolver installed by another file's static initialiser is not
// overwritten later by this variable's own initialisation.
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
    // Loaded once, so the null test and the returned value agree even if another thread installs a
    // resolver meanwhile.
    Resolver installed = installedResolver.load();
    return installed ? installed : &ResolveProduction;
}

void InstallResolver(Resolver resolver) { installedResolver.store(resolver); }

korro::Service ServiceNamed(const char* name) {
    // Numbers start at 1, which leaves 0 free to mean no service.
    if (name)
        for (int s = 1; s <= kServiceCount; ++s)
            if (std::strcmp(name, ServiceName(s)) == 0) return korro::Service(s);
    return korro::Service(0);
}

void* ProductionServiceAddress(korro::Service service) {
    switch (service) {
#define KORRO_SERVICE(number, service, function, ...) \
    case korro::Service::service:                     \
        return Address(&function);
#include "korro/Services.def"
#undef KORRO_SERVICE
    }
    return nullptr;
}

}  // namespace host
