#pragma once
// Each file registers its benchmarks; main pins the thread and picks the full or smoke run.
namespace bench {
void RegisterMergeBenchmarks();
void RegisterPixmanBenchmarks();
void RegisterFloorBenchmarks();
void RegisterAdjustmentBenchmarks();
void RegisterScalarRunBenchmarks();
void RegisterSpriteBenchmarks();
void RegisterCallCostBenchmarks();
// Only where the flattener's tools are built: the editor compositor's merge.
void RegisterEditorBenchmarks();
// Only where the flattener is built and the shared sample files lie beside the clone.
void RegisterReplayBenchmarks();
}  // namespace bench
