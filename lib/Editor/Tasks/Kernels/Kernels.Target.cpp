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
#endif

}  // namespace

Target SupportedTarget() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return Target::Sse2;
    const bool osSavesYmm = (c & bit_OSXSAVE) && (c & bit_AVX) && (SavedRegisterState() & 0x6) == 0x6;
    if (!osSavesYmm || !__get_cpuid_count(7, 0, &a, &b, &c, &d)) return Target::Sse2;
    if (!(b & bit_AVX2)) return Target::Sse2;
    // Opmask, upper halves of zmm0-15 and zmm16-31, besides xmm and ymm.
    const bool osSavesZmm = (SavedRegisterState() & 0xE6) == 0xE6;
    if (osSavesZmm && (b & bit_AVX512F) && (b & bit_AVX512BW) && (b & bit_AVX512VL)) return Target::Avx512;
    return Target::Avx2;
}

Target SelectTarget() {
#if defined(KORRO_HOSTED_BUILD)
    const int32_t forced = __atomic_load_n(&forcedTarget, __ATOMIC_RELAXED);
    if (forced >= 0) return Target(forced);
#endif
    return SupportedTarget();
}

#if defined(KORRO_HOSTED_BUILD)
void ForceTarget(Target target) { __atomic_store_n(&forcedTarget, int32_t(target), __ATOMIC_RELAXED); }
void StopForcingTarget() { __atomic_store_n(&forcedTarget, -1, __ATOMIC_RELAXED); }
#endif

TargetKernels KernelsFor(Target target) {
    switch (target) {
        case Target::Sse2: return {&Sse2::BlendRun, &Sse2::BlendLayersOverRun, &Sse2::ScaleAlphaRun, &Sse2::CopyRun};
        case Target::Avx2: return {&Avx2::BlendRun, &Avx2::BlendLayersOverRun, &Avx2::ScaleAlphaRun, &Avx2::CopyRun};
        case Target::Avx512: return {&Avx512::BlendRun, &Avx512::BlendLayersOverRun, &Avx512::ScaleAlphaRun, &Avx512::CopyRun};
        case Target::Scalar:
        default: return {nullptr, nullptr, nullptr, nullptr};
    }
}

}  // namespace korro::Kernels
