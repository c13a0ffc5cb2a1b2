#pragma once
// Frames flattened on several threads: each frame by one thread, results in frame order,
// so the output does not depend on the thread count.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "flatten/FlattenFrame.h"

namespace flatten {

struct RenderedFrames {
    std::vector<FrameImage> images;           // when kept
    std::vector<std::vector<uint8_t>> pngs;   // when encoded
};

struct RenderOptions {
    unsigned jobs = 1;
    bool keepImages = true;
    bool encodePng = false;
    // Encodes job i's image when set (e.g. as a palette PNG); RGBA PNG otherwise.
    std::function<std::vector<uint8_t>(size_t, const FrameImage&)> encoder;
    std::function<void()> frameDone;  // called after each frame, from the worker thread
};

// One frame of one document with its drawn layers; several documents may share a run.
struct FrameJob {
    const asefile::Document* document = nullptr;
    size_t frame = 0;
    const std::vector<bool>* drawnLayers = nullptr;
};

// Throws std::runtime_error "frame N: ..." for the lowest-numbered frame that failed.
RenderedFrames RenderFrames(const host::Library& library, const asefile::Document& document,
                            const std::vector<size_t>& frames, const std::vector<bool>& drawnLayers,
                            const RenderOptions& options);
// The same over jobs of several documents; results in job order, the first failed job's
// error thrown.
RenderedFrames RenderFrames(const host::Library& library, const std::vector<FrameJob>& jobs, const RenderOptions& options);

}  // namespace flatten
