#pragma once
// Frames flattened on several threads, each frame by one thread and handed on as soon as
// it is done, so memory holds a frame per thread whatever the frame count.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "flatten/plan/ExportRequest.h"
#include "flatten/render/FlattenFrame.h"

namespace flatten {

struct RenderOptions {
    unsigned jobs = 1;
    PixelSource pixels = PixelSource::Editor;
    SaturationRule saturation = SaturationRule::Strict;  // editor pixels only
    // Called on the worker thread with each flattened frame (its index in the jobs) in no
    // set order; the image is let go when it returns. May throw, which fails the run.
    std::function<void(size_t index, const asefile::RgbaImage& image)> frameReady;
    std::function<void()> frameDone;  // after each frame, from the worker thread
};

// One frame of one document with its drawn layers; several documents may share a run.
struct FrameJob {
    const asefile::Document* document = nullptr;
    size_t frame = 0;
    const std::vector<bool>* drawnLayers = nullptr;
    // Every frame the run renders of this document with these layers, in job order (the jobs
    // of one group point at one list): they share a store of decoded cels.
    const std::vector<size_t>* groupFrames = nullptr;
    const std::string* name = nullptr;  // when several files share a run: named in its error
};

// Stops at the first failure and throws std::runtime_error "frame N: ..." for the first
// job that failed (a reader's error about a stream says where it is).
void RenderFrames(const host::Library& library, const asefile::Document& document, const std::vector<size_t>& frames,
                  const std::vector<bool>& drawnLayers, const RenderOptions& options);
// The same over jobs of several documents; cels are decoded once per document and layer set.
void RenderFrames(const host::Library& library, const std::vector<FrameJob>& jobs, const RenderOptions& options);

}  // namespace flatten
