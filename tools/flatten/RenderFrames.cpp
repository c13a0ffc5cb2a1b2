/*
 * Flattens the chosen frames on a pool of threads that share one decoded-cel cache and an atomic
 * counter. Each thread claims the next position, flattens that frame, hands the image to a
 * callback, then tells the cache the frame is finished. After a failure no new positions are
 * claimed, and the recorded error is rethrown once all threads have joined.
 */
#include "flatten/RenderFrames.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "asefile/ReadError.h"
#include "flatten/DecodedCels.h"

namespace flatten {

void RenderFrames(const host::Library& library, const asefile::Document& document, const std::vector<size_t>& frames,
                  const std::vector<bool>& drawnLayers, const RenderOptions& options) {
    DecodedCels cels(document, frames, drawnLayers);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::string error;
    size_t errorFrame = SIZE_MAX;
    // Positions are claimed in order and a claimed frame always runs, so with ascending frames the
    // lowest failing one is reported whatever the timing.
    auto fail = [&](size_t frame, std::string message) {
        std::lock_guard<std::mutex> lock(errorMutex);
        if (frame < errorFrame) {
            errorFrame = frame;
            error = std::move(message);
        }
        failed = true;
    };
    auto work = [&] {
        for (size_t i; !failed && (i = next++) < frames.size();) {
            try {
                {
                    // The inner block frees the image before the frame is reported done.
                    const FrameImage image = FlattenFrame(library, document, frames[i], drawnLayers, cels);
                    if (options.frameReady) options.frameReady(i, image);
                }
                cels.FrameDone(frames[i]);
                if (options.frameDone) options.frameDone();
            } catch (const asefile::ReadError& e) {
                fail(frames[i], e.what());
            } catch (const std::exception& e) {
                fail(frames[i], "frame " + std::to_string(frames[i]) + ": " + e.what());
            }
        }
    };
    // The calling thread counts as one: 8 jobs over 3 frames start 2 more.
    const size_t threads = std::min<size_t>(std::max(1u, options.jobs), frames.size());
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    if (failed) throw std::runtime_error(error);
}

}  // namespace flatten
