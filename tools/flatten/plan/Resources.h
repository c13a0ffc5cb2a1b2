#pragma once
// How many frames may be flattened at once: the cores this process may run on, within a
// memory budget.
#include <cstdint>
#include <string>
#include <vector>

#include "asefile/AseFile.h"
#include "flatten/render/RenderFrames.h"

namespace flatten {

// CPUs in this process's affinity mask (at least 1).
unsigned AllowedCores();

// A quarter of the memory this process can have: physical memory, or the control group's
// limit or the address-space limit (ulimit -v) when lower.
uint64_t DefaultMemoryBudget();
// The budget a run works within: `asked` (--max-memory), or the default when 0.
uint64_t MemoryBudget(uint64_t asked);

// Bytes one job holds at most while flattening one of these frames: the frame image, the
// merged image and its flipped copy, every cel block and group image of one merge, and the
// frame's decoded cels.
uint64_t BytesPerJob(const asefile::Document& document, const std::vector<size_t>& frames, const std::vector<bool>& drawnLayers);

// Most inflated bytes (cel pixels, tile maps, tileset images) held at once while `threads`
// threads flatten `jobs` in order: a cel's from the first job that draws it until the last
// has finished, while up to threads - 1 later jobs have started; a tileset's to the end.
uint64_t InflatedAtOnce(const std::vector<FrameJob>& jobs, unsigned threads);

struct JobChoice {
    unsigned jobs = 1;
    std::string note;  // when an asked-for count was lowered to fit the budget
};

// `requested` 0 means as many as there are allowed cores. The jobs are lowered (with a
// note when the count was asked for) until jobs × perJob + shared fits `budget`; throws
// asefile::LimitError when even one job does not fit.
JobChoice ChooseJobs(unsigned requested, size_t frameCount, uint64_t perJob, uint64_t shared, uint64_t budget);

}  // namespace flatten
