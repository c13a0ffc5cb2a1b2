#pragma once
// The host's services, bound by name at initialisation and called through one slot each.
#include <cstdint>

#include "Runtime/Export/Jobs/AtomicSafetyHandle.h"

namespace korro {

// Numbered as the host protocol numbers them; the number is the slot index.
enum class Service : int {
#define KORRO_SERVICE(number, service, ...) service = number,
#include "korro/Services.def"
#undef KORRO_SERVICE
};
inline constexpr int kServiceCount = 0
#define KORRO_SERVICE(...) +1
#include "korro/Services.def"
#undef KORRO_SERVICE
    ;

using Resolver = void* (*)(const char* name);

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
