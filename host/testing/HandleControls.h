#pragma once
// The testing host's controls on the safety handles: how the check services answer, and handles the
// host says belong to temporary memory.
#include "host/SafetyHandles.h"

namespace host {

// Makes IsTempMemoryHandle_Injected answer true for handles on this handle's word.
void MarkAsTempMemory(const AtomicSafetyHandle& handle);

// How the host's check services answer. Judge (the default of the read and write checks)
// allows when the word really grants the access and refuses otherwise, as the editor does.
enum class CheckAnswer { Judge, Allow, Refuse };
void SetReadCheckAnswer(CheckAnswer answer);
void SetWriteCheckAnswer(CheckAnswer answer);
// Default Allow; Judge refuses a handle that fails the validity test.
void SetDeallocateCheckAnswer(CheckAnswer answer);

// Check answers back to their defaults, temp marks cleared; issued words stay as they are.
void ResetSafetyHandles();

}  // namespace host
