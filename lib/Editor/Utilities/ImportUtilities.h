#pragma once
#include "Runtime/Export/NativeArray/NativeArray.h"

namespace korro::ImportUtilities {

// Disposes the array when it is created and its handle still valid; otherwise does nothing.
void DisposeIfCreated(NativeArray& array);

}  // namespace korro::ImportUtilities
