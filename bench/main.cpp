// korro_bench: every benchmark pinned to one core, single-threaded. `--smoke` runs the
// short pass (256 x 256 only, brief timings) that CI runs; bench/ratios.py turns the JSON
// output of a run into the table of ratios.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/BenchInputs.h"
#include "bench/Registry.h"

namespace {

// The last core this process may run on, and only that one (the first tends to take the
// interrupts).
void PinToOneCore() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (sched_setaffinity(0, sizeof one, &one) == 0) benchmark::AddCustomContext("pinned_cpu", std::to_string(cpu));
        return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) bench::SetSmoke(true);
        else args.push_back(argv[i]);
    }
    int count = int(args.size());
    PinToOneCore();
    bench::RegisterMergeBenchmarks();
    bench::RegisterPixmanBenchmarks();
    bench::RegisterFloorBenchmarks();
    bench::RegisterAdjustmentBenchmarks();
    bench::RegisterScalarRunBenchmarks();
    bench::RegisterSpriteBenchmarks();
    bench::RegisterCallCostBenchmarks();
#if defined(KORRO_BENCH_EDITOR)
    bench::RegisterEditorBenchmarks();
#endif
#if defined(KORRO_BENCH_SAMPLES_DIR)
    bench::RegisterReplayBenchmarks();
#endif
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
