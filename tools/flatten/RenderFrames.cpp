#include "flatten/RenderFrames.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "flatten/Png.h"

namespace flatten {

RenderedFrames RenderFrames(const host::Library& library, const asefile::Document& document,
                            const std::vector<size_t>& frames, const std::vector<bool>& drawnLayers,
                            const RenderOptions& options) {
    std::vector<FrameJob> jobs;
    for (size_t frame : frames) jobs.push_back({&document, frame, &drawnLayers});
    return RenderFrames(library, jobs, options);
}

RenderedFrames RenderFrames(const host::Library& library, const std::vector<FrameJob>& frames, const RenderOptions& options) {
    RenderedFrames out;
    out.images.resize(options.keepImages ? frames.size() : 0);
    out.pngs.resize(options.encodePng ? frames.size() : 0);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::string error;
    size_t errorFrame = SIZE_MAX;
    auto work = [&] {
        for (size_t i; !failed && (i = next++) < frames.size();) {
            try {
                FrameImage image = FlattenFrame(library, *frames[i].document, frames[i].frame, *frames[i].drawnLayers);
                if (options.encodePng)
                    out.pngs[i] = options.encoder ? options.encoder(i, image) : EncodePng(image.width, image.height, image.pixels);
                if (options.keepImages) out.images[i] = std::move(image);
                if (options.frameDone) options.frameDone();
            } catch (const std::exception& e) {
                std::lock_guard<std::mutex> lock(errorMutex);
                if (i < errorFrame) {
                    errorFrame = i;
                    error = "frame " + std::to_string(frames[i].frame) + ": " + e.what();
                }
                failed = true;
            }
        }
    };
    const size_t threads = std::min<size_t>(std::max(1u, options.jobs), frames.size());
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    if (failed) throw std::runtime_error(error);
    return out;
}

}  // namespace flatten
