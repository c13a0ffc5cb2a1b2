/*
 * Defines the service slots and the name table that shares their numbering, plus optional
 * assembler symbols that point into single slots.
 */
#include "entry/ServiceSlots.h"

void* korro_ServiceSlots[korro::kServiceCount + 1];

namespace korro {

// The number is dropped here, so the service list must run upward from 1 without gaps.
const char* const kServiceNames[kServiceCount + 1] = {
    nullptr,
#define KORRO_SERVICE(number, name) name,
#include "entry/ServiceTable.def"
#undef KORRO_SERVICE
};

}  // namespace korro

#ifdef KORRO_EXPORT_PROTOCOL_NAMES
#include "entry/ExportedNames.h"
#define KORRO_SERVICE(number, name) \
    asm(KORRO_EXPORT_OBJECT(name "_Ptr", "korro_ServiceSlots+8*" #number, 8));
#include "entry/ServiceTable.def"
#undef KORRO_SERVICE
#endif
