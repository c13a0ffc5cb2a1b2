// The pixel kernels compiled for Avx512 (this file's compile flags are set by its suffix in
// lib/CMakeLists.txt). Only the vocabulary and the kernels are included here, inside the
// target's namespace, so no inline function compiled for this target is shared with code
// that runs on a processor without it.
// GCC 12's own AVX-512 intrinsics read an "undefined" vector it warns about.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "Editor/Tasks/Kernels/Vector.Avx512.h"
#include "Editor/Tasks/Kernels/Kernels.h"

namespace korro::Kernels::Avx512 {
#include "Editor/Tasks/Kernels/Kernels.BlendFrame.inl"
#include "Editor/Tasks/Kernels/Kernels.NormalStack.inl"
#include "Editor/Tasks/Kernels/Kernels.PackedBlend.inl"
#include "Editor/Tasks/Kernels/Kernels.SeparableRules.inl"
#include "Editor/Tasks/Kernels/Kernels.NonSeparableRules.inl"
#include "Editor/Tasks/Kernels/Kernels.ScaleAndCopy.inl"
#include "Editor/Tasks/Kernels/Kernels.Entries.inl"
}  // namespace korro::Kernels::Avx512
