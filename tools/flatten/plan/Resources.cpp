/*
 * Estimates what flattening costs in memory and picks how many jobs may run at once. BytesPerJob
 * finds the peak of a single job's own buffers, InflatedAtOnce the peak of decoded data that jobs
 * share, and MemoryBudget the limit. ChooseJobs weighs a per-job and a shared byte count against a
 * budget, and either returns a count or throws.
 */
#include "flatten/plan/Resources.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <tuple>

#include "asefile/DecodeCel.h"
#include "flatten/render/DrawOrder.h"
#include "flatten/plan/WorkEstimate.h"
#include "asefile/OutOfMemory.h"
#include "asefile/ReadError.h"

namespace flatten {

unsigned AllowedCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // A failed query falls back to one core instead of stopping the run.
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
    return unsigned(std::max(1, CPU_COUNT(&allowed)));
}

namespace {

// Tries the cgroup v2 file, then the v1 one; with no readable limit the maximum value drops out of
// the caller's std::min.
uint64_t ControlGroupLimit() {
    for (const char* path : {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
        std::ifstream file(path);
        uint64_t bytes = 0;
        if (file >> bytes && bytes > 0) return bytes;  // "max" (no limit) does not parse
    }
    return UINT64_MAX;
}

// Group images and cel blocks of one list held at once, with its merge output and flipped copy.
uint64_t ListBytes(const asefile::Document& document, const std::vector<flatten::DrawItem>& items) {
    const uint64_t canvas = uint64_t(document.header.width) * document.header.height * 4;
    uint64_t blocks = 0, deepest = 0;
    for (const flatten::DrawItem& item : items) {
        if (item.IsGroup()) {
            // While a child group is composited, the blocks of the items before it are still held;
            // afterwards it costs one canvas. With a 400-byte canvas, a 100-byte cel and then a
            // group of one such cel: the group peaks at 900, deepest is 1000, and the list's own
            // 500 + 800 = 1300 wins.
            deepest = std::max(deepest, blocks + ListBytes(document, item.children));
            blocks += canvas;
        } else {
            const uint64_t pixels = flatten::CelPixelCount(document, item.layer, *item.cel->content);
            blocks += std::min(pixels * 4, canvas);
        }
    }
    return std::max(deepest, blocks + 2 * canvas);
}

}  // namespace

uint64_t MemoryBudget(uint64_t asked) { return asked ? asked : DefaultMemoryBudget(); }

uint64_t DefaultMemoryBudget() {
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    // Assumes 4 GiB when the system does not report its memory.
    const uint64_t physical = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : uint64_t(1) << 32;
    struct rlimit space {};
    const uint64_t addressSpace = getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY ? uint64_t(space.rlim_cur)
                                                                                                       : UINT64_MAX;
    return std::min({physical, ControlGroupLimit(), addressSpace}) / 4;
}

uint64_t BytesPerJob(const asefile::Document& document, const std::vector<size_t>& frames, const std::vector<bool>& drawnLayers) {
    const uint64_t canvas = uint64_t(document.header.width) * document.header.height * 4;
    uint64_t most = 0;
    for (size_t frame : frames) {
        uint64_t decoded = 0;
        for (const asefile::Cel& cel : document.frames[frame].cels)
            if (drawnLayers[cel.layer]) decoded += asefile::DecodedBytes(document, *cel.content);
        // A maximum, not a sum, since a job holds one frame at a time.
        most = std::max(most, canvas + decoded + ListBytes(document, flatten::DrawOrder(document, frame, drawnLayers)));
    }
    return most;
}

uint64_t InflatedAtOnce(const std::vector<FrameJob>& jobs, unsigned threads) {
    struct Span {
        size_t first, last;
        uint64_t bytes;
    };
    // Each decoded-cel store (document and layer set) holds its own copies.
    std::map<std::tuple<const void*, const void*, const void*>, Span> spans;
    const auto use = [&](const void* store, const void* layers, const void* what, size_t job, uint64_t bytes, bool toTheEnd) {
        // A later use leaves first and bytes alone and only moves last, which is right because
        // jobs are visited in order.
        auto [it, added] = spans.try_emplace({store, layers, what}, Span{job, job, bytes});
        it->second.last = toTheEnd ? jobs.size() - 1 : job;
    };
    for (size_t j = 0; j < jobs.size(); ++j) {
        const asefile::Document& d = *jobs[j].document;
        for (const asefile::Cel& cel : d.frames[jobs[j].frame].cels) {
            // Content that is not compressed adds no inflated copy, so it costs nothing here.
            if (!(*jobs[j].drawnLayers)[cel.layer] || !cel.content->compressed) continue;
            use(&d, jobs[j].drawnLayers, cel.content.get(), j, asefile::DecodedBytes(d, *cel.content), false);
            if (!cel.content->isTilemap) continue;
            const asefile::Tileset* tileset = asefile::FindTileset(d, d.layers[cel.layer].tilesetIndex);
            if (tileset && tileset->hasImage)
                use(&d, jobs[j].drawnLayers, tileset, j,
                    uint64_t(tileset->image.width) * tileset->image.height * d.BytesPerPixel(), true);
        }
    }
    // Held from the job that first needs it until `threads` jobs after its last have started.
    const size_t lag = std::max(1u, threads);
    // Each span adds its bytes at its first job and removes them lag steps after its last; the
    // running sum is what is held. With 2 threads, a cel used by jobs 0 and 1 is added at 0 and
    // removed at 3. The extra slots hold removals past the last job.
    std::vector<int64_t> change(jobs.size() + lag + 1, 0);
    for (const auto& [key, span] : spans) {
        change[span.first] += int64_t(span.bytes);
        change[span.last + lag] -= int64_t(span.bytes);
    }
    int64_t held = 0, most = 0;
    for (int64_t delta : change) most = std::max(most, held += delta);
    return uint64_t(most);
}

JobChoice ChooseJobs(unsigned requested, size_t frameCount, uint64_t perJob, uint64_t shared, uint64_t budget) {
    JobChoice choice;
    const unsigned wanted = requested ? requested : AllowedCores();
    const uint64_t usable = std::min<uint64_t>(wanted, std::max<size_t>(frameCount, 1));
    // Must come before the subtraction below, which would wrap if shared exceeded the budget.
    if (shared + perJob > budget)
        throw asefile::LimitError(asefile::LimitKind::MemoryBytes, "flattening with one job needs about", shared + perJob,
                                  budget);
    const uint64_t fit = perJob ? (budget - shared) / perJob : usable;
    choice.jobs = unsigned(std::max<uint64_t>(1, std::min(usable, fit)));
    // With budget 1000, shared 200, perJob 300 and 4 jobs asked for over 10 frames, fit is 2 and
    // the note names 1400 bytes. A count lowered only by too few frames gets no note.
    if (requested && choice.jobs < usable)
        choice.note = "--jobs " + std::to_string(requested) + " would need about " + asefile::ByteSize(shared + usable * perJob) +
                      ", above the memory budget of " + asefile::ByteSize(budget) + "; running " + std::to_string(choice.jobs) +
                      (choice.jobs == 1 ? " job" : " jobs") + " (raise it with --max-memory)";
    return choice;
}

}  // namespace flatten
