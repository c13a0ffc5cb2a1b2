/*
 * Renders a list of frame jobs on several threads. Jobs with the same groupFrames pointer share
 * one DecodedCels store; workers, the calling thread among them, take the next job index from an
 * atomic counter, render, pass the image to frameReady and then tell the store the frame is done.
 * The first failure stops further jobs from being taken, and the error is thrown once all threads
 * have joined.
 */
#include "flatten/render/RenderFrames.h"

#include "flatten/LimitHint.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "asefile/ReadError.h"
#include "flatten/render/DecodedCels.h"
#include "flatten/render/EditorPixels.h"

namespace flatten {

void RenderFrames(const host::Library& library, const asefile::Document& document, const std::vector<size_t>& frames,
                  const std::vector<bool>& drawnLayers, const RenderOptions& options) {
    std::vector<FrameJob> jobs;
    // Every job points at the same frames vector, which puts them all in one store.
    for (size_t frame : frames) jobs.push_back({&document, frame, &drawnLayers, &frames});
    RenderFrames(library, jobs, options);
}

void RenderFrames(const host::Library& library, const std::vector<FrameJob>& jobs, const RenderOptions& options) {
    // One decoded-cel store per group, counting the frames it serves.
    std::map<const std::vector<size_t>*, std::unique_ptr<DecodedCels>> cels;
    // Stores are keyed by the vector's address, not its contents, and built from the first job
    // that names it. Jobs sharing a groupFrames pointer must therefore share the document and
    // drawn layers too.
    for (const FrameJob& job : jobs)
        if (std::unique_ptr<DecodedCels>& store = cels[job.groupFrames]; !store)
            store = std::make_unique<DecodedCels>(*job.document, *job.groupFrames, *job.drawnLayers);

    editorpixels::FrameOptions editor;
    editor.saturation = options.saturation == SaturationRule::Strict ? editorpixels::SaturationRule::Strict
                                                                     : editorpixels::SaturationRule::Ranged;
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::string error;
    size_t errorJob = SIZE_MAX;
    auto fail = [&](size_t job, std::string message) {
        if (jobs[job].name) message = *jobs[job].name + ": " + message;
        std::lock_guard<std::mutex> lock(errorMutex);
        // The lowest job index wins: if job 5 fails and then job 2, job 2's message is kept.
        // Indices are handed out in order and a taken job runs to its end, so the error reported
        // does not depend on thread timing.
        if (job < errorJob) {
            errorJob = job;
            error = std::move(message);
        }
        failed = true;
    };
    auto work = [&] {
        for (size_t i; !failed && (i = next++) < jobs.size();) {
            const FrameJob& job = jobs[i];
            // at() does not insert, so the workers can read the map together without a lock.
            DecodedCels& store = *cels.at(job.groupFrames);
            try {
                {
                    const asefile::RgbaImage image = options.pixels == PixelSource::Editor
                                                         ? EditorFrame(*job.document, job.frame, *job.drawnLayers, store, editor)
                                                         : FlattenFrame(library, *job.document, job.frame, *job.drawnLayers,
                                                                        store);
                    // Called on the worker's thread, possibly at the same time as for other jobs
                    // and out of order; the index tells the receiver which frame it has. The image
                    // is gone once this block ends.
                    if (options.frameReady) options.frameReady(i, image);
                }
                store.FrameDone(job.frame);
                if (options.frameDone) options.frameDone();
            } catch (const asefile::LimitError& e) {
                fail(i, WithLimitHint(e));
            } catch (const asefile::ReadError& e) {
                fail(i, e.what());
            } catch (const std::bad_alloc&) {  // one not caught where it is made
                fail(i, "frame " + std::to_string(job.frame) + ": out of memory");
            } catch (const std::exception& e) {
                fail(i, "frame " + std::to_string(job.frame) + ": " + e.what());
            }
        }
    };
    // With 8 jobs allowed and 3 frames this gives 3 threads: two in the pool and the caller. A
    // setting of 0 counts as 1.
    const size_t threads = std::min<size_t>(std::max(1u, options.jobs), jobs.size());
    // A thread the system will not start (a process or address-space limit) is not an
    // error: the work is shared among those that did, the calling one at least.
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (std::thread& t : pool) t.join();
    // After the joins no worker can still write error, so it is read without the mutex.
    if (failed) throw std::runtime_error(error);
}

}  // namespace flatten
