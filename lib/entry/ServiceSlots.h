#pragma once
// The host's services, bound by name at initialisation and called through one slot each.

namespace korro {

// Numbered as the host protocol numbers them; the number is the slot index.
enum class Service : int {
    Abort = 1,
    MallocTracked,
    IsDefaultValue,
    FreeTracked,
    IsExecutingJob,
    CreateHandle,
    GetTempMemoryHandle,
    SetNestedContainer,
    CheckDeallocate,
    IsTempMemoryHandle,
    Release,
    CheckRead,
    CheckWrite,
};
inline constexpr int kServiceCount = 13;

using Resolver = void* (*)(const char* name);

// Resolver names, indexed by service number (index 0 unused).
extern const char* const kServiceNames[kServiceCount + 1];

}  // namespace korro

// Slot i holds service i; exported under "<resolver name>_Ptr". Plain storage: written
// only while binding, read afterwards.
extern "C" void* korro_ServiceSlots[korro::kServiceCount + 1];

namespace korro {

template <class Fn>
inline Fn ServiceFunction(Service service) {
    return reinterpret_cast<Fn>(korro_ServiceSlots[int(service)]);
}

}  // namespace korro
