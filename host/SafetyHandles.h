#pragma once
// Safety handles with real version words. Every issued handle points at its own host-owned
// 32-bit word (its address stays valid for the life of the process). The library's fast
// tests compare the handle's version with the word after clearing some of its three low
// bits: read ignores bits 1 and 2, write ignores bits 0 and 2, validity ignores all three.
// So bit 0 withdraws read access, bit 1 write access, bit 2 neither; a change above bit 2
// fails every test, validity included.
#include <cstdint>

#include "host/Services.h"  // the handle services as the resolver hands them out
#include "korro/Records.h"
#include "korro/Services.h"

namespace host {

using korro::AtomicSafetyHandle;

inline constexpr uint32_t kDenyReadBit = 1;
inline constexpr uint32_t kDenyWriteBit = 2;
inline constexpr uint32_t kNeutralBit = 4;  // every fast test still passes
inline constexpr int32_t kTempMemoryHostTag = 0x54454d50;

// A new handle with full access (what Create_Injected hands out).
AtomicSafetyHandle IssueHandle();
// The host's single temporary-memory handle.
AtomicSafetyHandle TempMemoryHandle();

// Changes to the word of a handle, seen by every copy of the handle.
void DenyRead(const AtomicSafetyHandle& handle);
void DenyWrite(const AtomicSafetyHandle& handle);
void SetNeutralBit(const AtomicSafetyHandle& handle);
void SetWordBits(const AtomicSafetyHandle& handle, uint32_t bits);
// Back to full access: the word equals the handle's version.
void Grant(const AtomicSafetyHandle& handle);
// Moves the word past the handle's version: every test fails for every copy.
void Invalidate(const AtomicSafetyHandle& handle);
uint32_t VersionWord(const AtomicSafetyHandle& handle);
void SetVersionWord(const AtomicSafetyHandle& handle, uint32_t word);

// What the check services judge: the word grants the access (a handle without a word
// grants nothing). Deallocation needs a handle that passes the validity test.
bool ReadAllowed(const AtomicSafetyHandle* handle);
bool WriteAllowed(const AtomicSafetyHandle* handle);
bool DeallocateAllowed(const AtomicSafetyHandle* handle);
// Raises the HostSafetyException of a refused check (CheckRead, CheckWrite or
// CheckDeallocate), with its text.
[[noreturn]] void RefuseCheck(korro::Service check, const AtomicSafetyHandle* handle);

}  // namespace host
