#include "entry/Initialize.h"

namespace {

// Asks for each service in the order given and stores the answer unchecked.
template <int... services>
inline void BindServices(korro::Resolver resolver) {
    ((korro_ServiceSlots[services] = resolver(korro::kServiceNames[services])), ...);
}

}  // namespace

extern "C" {

#define KORRO_MODULE(number, hash, cls, method, signature, ...) \
    void korro_Bind_##cls##_##method(korro::Resolver resolver) { BindServices<__VA_ARGS__>(resolver); }
#include "korro/ModuleTable.def"
#undef KORRO_MODULE

// No module has static data; every static initialiser is this one.
void korro_StaticsNothing() {}

void korro_Initialize(korro::Resolver resolver) {
#define KORRO_MODULE(number, hash, cls, method, signature, ...) korro_Bind_##cls##_##method(resolver);
#include "korro/ModuleTable.def"
#undef KORRO_MODULE
#define KORRO_MODULE(number, hash, cls, method, signature, ...) korro_StaticsNothing();
#include "korro/ModuleTable.def"
#undef KORRO_MODULE
}

}  // extern "C"

#ifdef KORRO_EXPORT_PROTOCOL_NAMES
#include "entry/ExportedNames.h"
asm(KORRO_EXPORT_FUNCTION("korro.initialize", "korro_Initialize"));
#define KORRO_MODULE(number, hash, cls, method, signature, ...)                                   \
    asm(KORRO_EXPORT_FUNCTION("korro.initialize.externals." hash, "korro_Bind_" #cls "_" #method) \
            KORRO_EXPORT_FUNCTION("korro.initialize.statics." hash, "korro_StaticsNothing"));
#include "korro/ModuleTable.def"
#undef KORRO_MODULE
#endif
