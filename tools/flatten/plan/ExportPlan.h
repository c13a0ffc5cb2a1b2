#pragma once
// What a run writes, decided before any pixel is rendered: every frame image to render
// (per input, layer split and frame), the file each -o output gets, and the sheets with the
// frames they hold and their JSON. Name clashes between outputs are found here.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "asefile/AseFile.h"
#include "flatten/plan/ExportRequest.h"
#include "flatten/plan/NamePattern.h"
#include "flatten/UsageError.h"

namespace flatten {

// The command line asks for something its names cannot express; usage status.
struct PlanError : UsageError {
    using UsageError::UsageError;
};

struct Source {
    std::string path;
    asefile::Document document;
};

// Layers drawn together: all selected layers, or one of them under --split-layers.
struct LayerSet {
    std::vector<bool> drawn;
    std::string layer;  // the split layer's name, empty otherwise
    std::string group;
    std::vector<size_t> frames;  // the frames rendered with these layers, in the order of ExportPlan::renders
};

struct RenderKey {
    size_t source = 0;
    size_t layerSet = 0;
    size_t frame = 0;
};

struct PlannedFrame {
    size_t source = 0;
    size_t layerSet = 0;
    size_t frame = 0;
    int splitTag = -1;  // the tag this frame is exported under with --split-tags
    int tag = -1;       // the tag whose play order its run follows: --tag or splitTag
    size_t run = 0;     // frames of one (source, layer set, tag) share a run number
    size_t render = 0;  // index into ExportPlan::renders (cuts of one frame share its render)
    Cut cut;
    NameContext context;
};

struct PlannedSheet {
    std::string path;
    std::string data;  // JSON path; empty without --data
    bool dataToStdout = false;
    std::vector<size_t> frames;  // indices into ExportPlan::frames, in sheet order
};

struct FrameFile {
    std::string path;
    size_t frame = 0;  // index into ExportPlan::frames
};

// One animated file (-o NAME.gif, .apng, .webp): a run of frames in the order they play.
struct PlannedAnimation {
    std::string path;
    std::vector<size_t> frames;  // indices into ExportPlan::frames; a ping-pong tag repeats some
    uint32_t plays = 0;          // the tag's repeat count; 0 for ever
};

struct ExportPlan {
    std::vector<std::vector<LayerSet>> layerSets;  // per source
    std::vector<RenderKey> renders;                // each distinct image once
    std::vector<PlannedFrame> frames;
    std::vector<FrameFile> frameFiles;
    std::vector<PlannedAnimation> animations;  // instead of frameFiles when -o names an animation
    std::vector<PlannedSheet> sheets;
    std::vector<std::string> jsonNames;  // --filename-format per planned frame (sheets only)
    NamePattern tagName;
    std::vector<std::string> warnings;  // one line each, for standard error
    uint64_t memoryBudget = 0;          // --max-memory, or what this machine gives the process
};

// Throws PatternError for an unknown placeholder, PlanError for outputs whose names clash,
// asefile::LimitError when the outputs alone pass the work or memory budget (counted before
// any is planned),
// SelectionError / SelectionUsageError for names that select nothing.
ExportPlan PlanExport(const ExportRequest& request, const std::vector<Source>& sources);

}  // namespace flatten
