// The pixel kernels compiled for Avx2 (this file's compile flags are set by its suffix in
// lib/CMakeLists.txt). Only the vocabulary and the kernels are included here, inside the
// target's namespace, so no inline function compiled for this target is shared with code
// that runs on a processor without it.
#include "Editor/Tasks/Kernels/Vector.Avx2.h"
#include "Editor/Tasks/Kernels/Kernels.h"

namespace korro::Kernels::Avx2 {
#include "Editor/Tasks/Kernels/Kernels.BlendFrame.inl"
#include "Editor/Tasks/Kernels/Kernels.NormalStack.inl"
#include "Editor/Tasks/Kernels/Kernels.SeparableRules.inl"
#include "Editor/Tasks/Kernels/Kernels.NonSeparableRules.inl"
#include "Editor/Tasks/Kernels/Kernels.ScaleAndCopy.inl"
#include "Editor/Tasks/Kernels/Kernels.Entries.inl"
}  // namespace korro::Kernels::Avx2
