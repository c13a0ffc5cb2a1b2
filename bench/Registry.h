#pragma once
// Each file registers its benchmarks; main pins the thread and picks the full or smoke run.
namespace bench {
void RegisterMergeBenchmarks();
void RegisterPixmanBenchmarks();
void RegisterFloorBenchmarks();
void RegisterAdjustmentBenchmarks();
void RegisterScalarRunBenchmarks();
}  // namespace bench
