#pragma once
// A host for the entries fuzzer: every service the library binds, with state the fuzzer
// sets per run (version words, refusals, the job flag, an allocation cap) and records that
// let the target check what a call left behind. Single-threaded, reset before every run.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Export/Jobs/AtomicSafetyHandle.h"
#include "entry/ServiceSlots.h"

namespace korro::fuzz {

// The library's abort request, raised as a C++ exception through the library's frames.
struct AbortRaised {
    std::string typeName;
    std::string message;
};

// The host's own refusal inside a check service.
struct HostRefused {
    Service service;
};

// Stops the run with a message: the fuzzer records the input as a crash.
[[noreturn]] void Fail(const std::string& what);

inline constexpr size_t kGuardBytes = 32;
inline constexpr uint8_t kGuardByte = 0xA5;
inline constexpr uint8_t kFreshByte = 0xCD;  // what the host's allocator delivers
inline constexpr int32_t kTempTag = 0x7e3b;  // hostTag of temporary-memory handles
inline constexpr int kCellCount = 64;

struct Block {
    uint8_t* raw = nullptr;
    int64_t size = 0;
    int32_t alignment = 0;
    int32_t label = 0;
};

struct HostState {
    // Requests above this many bytes get a null block, as an exhausted host allocator would.
    int64_t allocationCap = int64_t(1) << 20;
    bool zeroSizeGivesNull = false;
    bool executingJob = false;
    // Version words, one per array; the handle of array k points at cell k.
    uint32_t cells[kCellCount] = {};
    bool refuseChecks[kCellCount] = {};      // services 12 and 13 raise the host's exception
    bool refuseDeallocate[kCellCount] = {};  // service 9 does
    int nextCell = 1;                        // cell 0 is the temporary-memory cell
    std::map<const void*, Block> live;       // blocks from MallocTracked not yet freed
    // Low bits of the version and of the word of every handle Create_Injected issues.
    uint32_t createdVersionBits = 0, createdWordBits = 0;
    AtomicSafetyHandle lastCreated{};    // what Create_Injected issued last
    std::vector<Service> calls;          // every service call, in order
    std::vector<const void*> allocated;  // MallocTracked results, in order (null included)
    std::vector<const void*> freed;      // FreeTracked arguments, in order
};

HostState& Host();
// Frees every block still live (leftovers of error paths) and resets the state.
void ResetHost();
// Binds the services once per process.
void InitializeLibraryOnce();

// A handle on a fresh cell, version a multiple of 8, the word equal to the version.
AtomicSafetyHandle NewHandle(int32_t hostTag = 0);
int CellIndex(const AtomicSafetyHandle& handle);

// A block from the host's allocator, as the host would hand out for its own arrays.
void* HostAllocate(int64_t size, int32_t label);
// Guard bytes around a block still intact?
bool GuardsIntact(const Block& block);

int CountCalls(Service service);

}  // namespace korro::fuzz
