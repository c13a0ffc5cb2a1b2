#pragma once
// The 41 entries under internal names; each calls its method with its arguments unchanged.
#include <cstdint>
#include <type_traits>

#include "Editor/Tasks/PixelBlends.h"
#include "Editor/Tasks/TextureTasks.h"

using korro::Color32;
using korro::int2;
using korro::MergeOutput;
using korro::NativeArray;
using korro::RectInt;

extern "C" {
#define KORRO_MODULE(number, hash, cls, method, signature, ...) std::type_identity_t<signature> korro_Entry_##cls##_##method;
#include "korro/ModuleTable.def"
#undef KORRO_MODULE
}
