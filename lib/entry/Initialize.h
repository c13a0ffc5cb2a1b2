#pragma once
#include "entry/ServiceSlots.h"
#include "korro/HostedEntry.h"

// korro.initialize and the per-module binders and static initialisers under internal names;
// the exported names are aliases of these (see ExportedNames.h).
extern "C" {
void korro_StaticsNothing();
#define KORRO_MODULE(number, hash, cls, method, signature, ...) void korro_Bind_##cls##_##method(korro::Resolver resolver);
#include "korro/ModuleTable.def"
#undef KORRO_MODULE
}
