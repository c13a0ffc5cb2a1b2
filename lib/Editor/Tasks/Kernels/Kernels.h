#pragma once
// Vector fast paths of the texture tasks, per processor target: SSE2 (the x86-64
// baseline), AVX2 and AVX-512. Each kernel is written once over a small vector vocabulary
// (Vector.<Target>.h) and compiled once per target in its own namespace. Every lane does
// the scalar path's IEEE single operations in the scalar order, so the bytes are the
// scalar bytes; the scalar functions stay the definition and do all the rest.

#include <cstdint>

#include "Runtime/Export/Math/Color32.h"
#include "korro/BlendModes.h"

namespace korro::Kernels {

enum class Target : int32_t { Scalar = 0, Sse2 = 1, Avx2 = 2, Avx512 = 3 };

// The widest target the processor and the operating system support, asked afresh on every
// call (two cpuid leaves, and xgetbv for the register state the system saves).
Target SupportedTarget();

#if defined(KORRO_HOSTED_BUILD)
// Hosted build only: the target a test or benchmark forced, or -1.
int32_t ForcedTarget();
// Hosted build only: how many times SupportedTarget has asked the processor so far.
int64_t ProcessorQueries();
#endif

// The target a texture task uses for this call: SSE2 without asking when work (the task's
// own measure of it) is below worthAsking, else SupportedTarget(); in the hosted build the
// target a test or benchmark forced, whatever the work. Every target gives the same bytes,
// so only the time depends on it. Inline, with KernelsFor, so that a small call picks the
// SSE2 kernels without a call or a table of pointers.
inline Target SelectTarget(int64_t work, int64_t worthAsking) {
#if defined(KORRO_HOSTED_BUILD)
    const int32_t forced = ForcedTarget();
    if (forced >= 0) return Target(forced);
#endif
    // SSE2 is the x86-64 baseline: taking it needs no question.
    if (work < worthAsking) return Target::Sse2;
    return SupportedTarget();
}
// Where asking the processor (two cpuid leaves, slow under a hypervisor) costs more than
// the wider vectors save, measured on builds that always or never ask: layer pixels of a
// merge (its image's pixels times its layer count), pixels of an opacity change. Below this
// SSE2 merges sprite-like layers faster than AVX-512 plus the question and random ones about
// as fast; beyond it random layers take twice as long on SSE2. A flip is a copy, bound by
// memory and allocation, where wider vectors gain nothing measurable: it never asks.
// The figures: docs/performance.md, "Small merges and the threshold".
inline constexpr int64_t kMergeWorkWorthAsking = 8192;
// A merge of Normal layers of fewer layer pixels than this starts on SSE2 without asking and
// asks only once a run shows its layers taking the full blend (WiderVectorsPay) with at
// least kMergeWorkWorthAsking layer pixels left: on sprite-like layers, nearly all clear and
// opaque pixels, SSE2 is about as fast as AVX-512 until well past this size. Other modes ask
// at once (SSE2 runs their rules at half speed).
inline constexpr int64_t kMergeWorkAskedAtOnce = 131072;
inline constexpr int64_t kOpacityWorkWorthAsking = 32768;
inline constexpr int64_t kFlipWorkWorthAsking = INT64_MAX;

#if defined(KORRO_HOSTED_BUILD)
// Hosted build only: every later call takes this target (Scalar: the exact per-element
// path) until StopForcingTarget. Forcing a target the processor lacks is the caller's error.
void ForceTarget(Target target);
void StopForcingTarget();
#endif

// canvas[k] = mode(canvas[k], layer[k]) for k < count, for every value of mode (Normal for
// values outside the blend-mode table). layer and canvas do not overlap.
using BlendRunFunction = void (*)(int32_t mode, const Color32* layer, Color32* canvas, int32_t count);
// One layer's part of a run of the merged image: count pixels from source onto the run's
// pixels offset .. offset + count - 1. rowUp: the same pixels of the layer one image row up,
// which the kernel asks the processor for while it blends these (null where there are none).
struct LayerSegment {
    const Color32* source;
    int32_t mode;
    int32_t offset;
    int32_t count;
    const Color32* rowUp = nullptr;
};
// A run of at most kLayersRunPixels pixels of the merged image, with the segments blended
// onto it in order: the same pixels as blending each segment in turn with BlendRunFunction.
// The run is held as pixels, where the short-cuts cost least; as pixels whose lanes that
// need the full blend are packed together and blended kLanes at a time, where many vectors
// have one or two such lanes (AVX-512 only; the other targets take it as pixels); or as
// float planes, where full blends of layer after layer cost least (no conversion between
// layers). Every form gives the same bytes. Returns the form for the next run, chosen from
// how this run's pixels went.
inline constexpr int32_t kLayersRunPixels = 512;
enum class RunForm : int32_t { Pixels, PackedPixels, Planes };
// The backdrop the segments blend onto: the run's own pixels, or clear pixels in place of
// whatever the run holds (a new image, never written, that the run clears where it must:
// the stack of layers that cover it reads no backdrop at all).
enum class RunBackdrop : int32_t { Canvas, Clear };
// What a run tells the merge: the form for the next run, and how many of its (vector, layer)
// steps took the full blend out of how many there were.
struct RunOutcome {
    RunForm next;
    int32_t blended, vectors;
};
// A merge that started on SSE2 without asking asks once a run takes the full blend in more
// than a quarter of its steps: random layers do, and run about twice as fast on the widest
// target even with the question; sprite-like layers, whose clear and opaque pixels take the
// short-cuts, do not, and gain less from wider vectors than the question costs.
inline bool WiderVectorsPay(const RunOutcome& outcome) { return 4 * int64_t(outcome.blended) > outcome.vectors; }
using BlendLayersOverRunFunction = RunOutcome (*)(const LayerSegment* segments, int32_t segmentCount, Color32* canvas,
                                                  int32_t count, RunForm form, RunBackdrop backdrop);
// The alpha of each pixel scaled by opacity as AddOpacity does it.
using ScaleAlphaRunFunction = void (*)(Color32* pixels, int32_t count, float opacity);
using CopyRunFunction = void (*)(const Color32* from, Color32* to, int32_t count);

// The kernels of one target; all null for Scalar.
struct TargetKernels {
    BlendRunFunction blendRun;
    BlendLayersOverRunFunction blendLayersOverRun;
    ScaleAlphaRunFunction scaleAlphaRun;
    CopyRunFunction copyRun;
};
TargetKernels KernelsFor(Target target);

#define KORRO_TARGET_KERNELS                                                                                          \
    void BlendRun(int32_t mode, const Color32* layer, Color32* canvas, int32_t count);                                \
    RunOutcome BlendLayersOverRun(const LayerSegment* segments, int32_t segmentCount, Color32* canvas, int32_t count, \
                                  RunForm form, RunBackdrop backdrop);                                                \
    void ScaleAlphaRun(Color32* pixels, int32_t count, float opacity);                                                \
    void CopyRun(const Color32* from, Color32* to, int32_t count);
namespace Sse2 {
KORRO_TARGET_KERNELS
}
namespace Avx2 {
KORRO_TARGET_KERNELS
}
namespace Avx512 {
KORRO_TARGET_KERNELS
}
#undef KORRO_TARGET_KERNELS

inline TargetKernels KernelsFor(Target target) {
    switch (target) {
        case Target::Sse2: return {&Sse2::BlendRun, &Sse2::BlendLayersOverRun, &Sse2::ScaleAlphaRun, &Sse2::CopyRun};
        case Target::Avx2: return {&Avx2::BlendRun, &Avx2::BlendLayersOverRun, &Avx2::ScaleAlphaRun, &Avx2::CopyRun};
        case Target::Avx512: return {&Avx512::BlendRun, &Avx512::BlendLayersOverRun, &Avx512::ScaleAlphaRun, &Avx512::CopyRun};
        case Target::Scalar:
        default: return {nullptr, nullptr, nullptr, nullptr};
    }
}

}  // namespace korro::Kernels
