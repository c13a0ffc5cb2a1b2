/*
 * Turns an export plan into render jobs and settles how many may run at once, throwing when a
 * limit cannot be met. The work estimate is checked first; then the largest per-job memory need
 * goes to ChooseJobs, and the count it returns is lowered until the cels held inflated together
 * fit. The jobs point into the sources and the plan, so both must outlive the result and keep
 * their elements in place.
 */
#include <algorithm>

#include "asefile/ReadError.h"
#include "flatten/plan/EncodeWork.h"
#include "flatten/ExportRun.h"
#include "flatten/Messages.h"
#include "flatten/plan/WorkEstimate.h"

namespace flatten {

namespace {

uint64_t CheckWork(const flatten::ExportRequest& r, const std::vector<flatten::Source>& sources, const flatten::ExportPlan& plan,
                   uint64_t encodedPixels, flatten::PngCompression compression) {
    uint64_t total = flatten::PngWork(encodedPixels, compression);
    const uint64_t limit = r.limits.maxWorkPixels;
    for (size_t s = 0; s < sources.size(); ++s)
        for (size_t l = 0; l < plan.layerSets[s].size(); ++l) {
            const flatten::LayerSet& set = plan.layerSets[s][l];
            // What is left of the limit goes in as the last argument. The test before it matters
            // because PngWork alone may already exceed the limit, and limit - total would then
            // wrap round to a huge unsigned number.
            if (total <= limit) total += flatten::EstimateWork(sources[s].document, set.frames, set.drawn, limit - total);
            // Throwing at the first set that goes over leaves later sets uncounted, hence "at
            // least" in the message.
            if (total > limit)
                throw asefile::LimitError(asefile::LimitKind::WorkPixels, "flattening needs at least", total, limit);
        }
    return total;
}

}  // namespace

FrameJobs ChooseFrameJobs(ExportRun& run, const std::vector<Source>& sources, const ExportPlan& plan, uint64_t encodedPixels,
                          uint64_t sheetBytes) {
    const ExportRequest& r = run.request;
    const uint32_t scale = r.layout.scale;
    FrameJobs out;
    run.report.WorkEstimated(CheckWork(r, sources, plan, encodedPixels, r.pngCompression));
    // The memory one job takes is the most any document and layer set needs, with the
    // scaled copy a frame file is encoded from.
    uint64_t perJob = 0;
    for (size_t s = 0; s < sources.size(); ++s) {
        const asefile::Header& h = sources[s].document.header;
        // Widening the width first keeps the whole product in 64 bits. A 100 x 50 frame at scale 2
        // adds 100 * 50 * 2 * 2 * 4 = 80000 bytes.
        const uint64_t scaledFrame = plan.frameFiles.empty() || scale == 1 ? 0 : uint64_t(h.width) * h.height * scale * scale * 4;
        for (size_t l = 0; l < plan.layerSets[s].size(); ++l) {
            const flatten::LayerSet& set = plan.layerSets[s][l];
            if (!set.frames.empty())
                perJob = std::max(perJob, flatten::BytesPerJob(sources[s].document, set.frames, set.drawn) + scaledFrame);
        }
    }
    flatten::JobChoice& jobChoice = out.choice;
    jobChoice = flatten::ChooseJobs(r.jobs, plan.renders.size(), perJob, sheetBytes, plan.memoryBudget);
    std::vector<flatten::FrameJob>& jobs = out.jobs;
    for (const flatten::RenderKey& k : plan.renders) {
        const flatten::LayerSet& set = plan.layerSets[k.source][k.layerSet];
        jobs.push_back({&sources[k.source].document, k.frame, &set.drawn, &set.frames,
                        sources.size() > 1 ? &sources[k.source].path : nullptr});
    }
    // What the frames in flight hold inflated at once; fewer jobs hold less.
    const uint64_t inflateLimit = r.limits.maxDecompressedBytes;
    uint64_t inflated = flatten::InflatedAtOnce(jobs, jobChoice.jobs);
    // Drops one job at a time and stops at the first count that fits, or at one job. If 8 were
    // chosen and 5 fit, the note names both numbers and replaces any earlier note; without --jobs
    // the count drops silently.
    for (const unsigned asked = jobChoice.jobs; inflated > inflateLimit && jobChoice.jobs > 1;) {
        inflated = flatten::InflatedAtOnce(jobs, --jobChoice.jobs);
        if (r.jobs && inflated <= inflateLimit)
            jobChoice.note = "--jobs " + std::to_string(asked) + " would hold more inflated cels at once than " +
                             "--max-decompressed-bytes allows; running " + flatten::Counted(jobChoice.jobs, "job");
    }
    if (inflated > inflateLimit)
        throw asefile::LimitError(asefile::LimitKind::DecompressedBytes, "the cels the selected frames hold at once inflate to",
                                  inflated, inflateLimit);
    if (!jobChoice.note.empty() && !r.quiet) run.Say(run.Who() + jobChoice.note);
    return out;
}

}  // namespace flatten
