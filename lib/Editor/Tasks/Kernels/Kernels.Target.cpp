#include <cpuid.h>

#include "Editor/Tasks/Kernels/Kernels.h"

namespace korro::Kernels {

namespace {

// The register state the operating system saves on a context switch (XCR0).
uint64_t SavedRegisterState() {
    uint32_t low, high;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (uint64_t(high) << 32) | low;
}

#if defined(KORRO_HOSTED_BUILD)
int32_t forcedTarget = -1;  // constant-initialised: no constructor runs
int64_t processorQueries = 0;
#endif

}  // namespace

Target SupportedTarget() {
#if defined(KORRO_HOSTED_BUILD)
    __atomic_fetch_add(&processorQueries, 1, __ATOMIC_RELAXED);
#endif
    // Only the two leaves needed, asked directly: under a hypervisor each cpuid is an exit
    // costing microseconds. Leaf 1 exists on every x86-64 processor. One that reports
    // OSXSAVE has XSAVE, whose state is described by leaf 13, so its highest leaf is at
    // least 13 and leaf 7 exists too.
    unsigned a, b, c, d;
    __cpuid(1, a, b, c, d);
    if (!(c & bit_OSXSAVE) || !(c & bit_AVX)) return Target::Sse2;
    const uint64_t saved = SavedRegisterState();
    if ((saved & 0x6) != 0x6) return Target::Sse2;  // xmm and ymm
    __cpuid_count(7, 0, a, b, c, d);
    if (!(b & bit_AVX2)) return Target::Sse2;
    // Opmask, upper halves of zmm0-15 and zmm16-31, besides xmm and ymm.
    const bool osSavesZmm = (saved & 0xE6) == 0xE6;
    if (osSavesZmm && (b & bit_AVX512F) && (b & bit_AVX512BW) && (b & bit_AVX512VL)) return Target::Avx512;
    return Target::Avx2;
}

#if defined(KORRO_HOSTED_BUILD)
int32_t ForcedTarget() { return __atomic_load_n(&forcedTarget, __ATOMIC_RELAXED); }
int64_t ProcessorQueries() { return __atomic_load_n(&processorQueries, __ATOMIC_RELAXED); }
void ForceTarget(Target target) { __atomic_store_n(&forcedTarget, int32_t(target), __ATOMIC_RELAXED); }
void StopForcingTarget() { __atomic_store_n(&forcedTarget, -1, __ATOMIC_RELAXED); }
#endif

}  // namespace korro::Kernels
