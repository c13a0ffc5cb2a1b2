/*
 * Defines array creation and disposal, the range error and string formatting so that each call
 * ends in NotAvailable, before any argument is read or written.
 */
#include "Editor/Utilities/ImportUtilities.h"
#include "Runtime/KorroString.h"
#include "NotYetAvailable/NotYetAvailable.h"

namespace korro {

void FailOutOfRangeError(const NativeArray&, int32_t) { NotAvailable("FailOutOfRangeError"); }
NativeArray CreateNativeArray(int32_t, int32_t, NativeArrayOptions) { NotAvailable("CreateNativeArray"); }
void Dispose(NativeArray&) { NotAvailable("Dispose"); }
// Raises for an array that was never created too, since nothing is tested first.
void ImportUtilities::DisposeIfCreated(NativeArray&) { NotAvailable("DisposeIfCreated"); }
void KorroString::Format(char*, int32_t&, int32_t, const char*, int32_t, int32_t) { NotAvailable("Format"); }
void KorroString::Format(char*, int32_t&, int32_t, int32_t, int32_t) { NotAvailable("Format"); }


}  // namespace korro
