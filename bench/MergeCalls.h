#pragma once
// The timed calls shared by the benchmark files: one merge of a stack through the shared
// object or on the hosted build with a forced path, and pixman compositing the same stack.
#include <benchmark/benchmark.h>

#include <vector>

#include "Editor/Tasks/Kernels/Kernels.h"
#include "bench/BenchInputs.h"

namespace bench {

// Hands a merged image the library created back to the testing host.
void Dispose(korro::MergeOutput& output);

// MergeTextures of the stack as its modes array stands; items are layer pixels.
void MergeStackThroughLibrary(benchmark::State& state, LayerStack& stack);
void MergeStackHostedForced(benchmark::State& state, korro::Kernels::Target target, LayerStack& stack);

// pixman: layer i composited with ops[i % size] onto one cleared destination.
void PixmanCompositeStack(benchmark::State& state, LayerStack& stack, const std::vector<int>& ops);

const char* PathName(korro::Kernels::Target target);

}  // namespace bench
