#pragma once
// The host's services, bound by name at initialisation and called through one slot each.
#include <cstdint>

#include "korro/Records.h"
#include "korro/Services.h"

namespace korro {

// Resolver names, indexed by service number (index 0 unused).
extern const char* const kServiceNames[kServiceCount + 1];

// The function type of each service, as the table gives it.
template <Service>
struct ServiceSignature;
#define KORRO_SERVICE(number, service, function, name, returns, parameters, ...) \
    template <>                                                                  \
    struct ServiceSignature<Service::service> {                                  \
        using Type = returns parameters;                                         \
    };
#include "korro/Services.def"
#undef KORRO_SERVICE

}  // namespace korro

// Slot i holds service i; exported under "<resolver name>_Ptr". Plain storage: written
// only while binding, read afterwards.
extern "C" void* korro_ServiceSlots[korro::kServiceCount + 1];

namespace korro {

// The service in its slot, typed by the table.
template <Service service>
inline typename ServiceSignature<service>::Type* ServiceFunction() {
    return reinterpret_cast<typename ServiceSignature<service>::Type*>(korro_ServiceSlots[int(service)]);
}

}  // namespace korro
