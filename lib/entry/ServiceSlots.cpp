#include "entry/ServiceSlots.h"

void* korro_ServiceSlots[korro::kServiceCount + 1];

namespace korro {

namespace {
// Row n of the table must carry number n: the names below and the slots are indexed by it.
constexpr int kRowNumbers[] = {
    0,
#define KORRO_SERVICE(number, ...) number,
#include "korro/Services.def"
#undef KORRO_SERVICE
};
constexpr bool RowsInOrder() {
    for (int n = 0; n <= kServiceCount; ++n)
        if (kRowNumbers[n] != n) return false;
    return true;
}
static_assert(RowsInOrder());
}  // namespace

const char* const kServiceNames[kServiceCount + 1] = {
    nullptr,
#define KORRO_SERVICE(number, service, function, name, ...) name,
#include "korro/Services.def"
#undef KORRO_SERVICE
};

}  // namespace korro

#ifdef KORRO_EXPORT_PROTOCOL_NAMES
#include "entry/ExportedNames.h"
#define KORRO_SERVICE(number, service, function, name, ...) \
    asm(KORRO_EXPORT_OBJECT(name "_Ptr", "korro_ServiceSlots+8*" #number, 8));
#include "korro/Services.def"
#undef KORRO_SERVICE
#endif
