#pragma once
// The work a run is estimated at before any pixel is flattened, to check --max-work.
#include <cstdint>
#include <vector>

#include "asefile/AseFile.h"

namespace flatten {

// Work to flatten these frames, in units of about a nanosecond of one core: every drawn
// cel's pixels (tilemaps expanded), each frame's canvas (merge, flip, copy) and each group
// composited apart, weighted by what a pixel of each costs, with a minimum per cel and per
// merge. Stops counting once the total passes `stopAbove`, so checking a limit costs no
// more than the limit allows; call it before rendering. PNG encoding comes on top
// (FlattenWork).
uint64_t EstimateWork(const asefile::Document& document, const std::vector<size_t>& frames, const std::vector<bool>& drawnLayers,
                      uint64_t stopAbove = UINT64_MAX);

// The least EstimateWork counts for one frame (its canvas merge alone), so that the count of
// frames to render bounds the work before any of them is planned.
uint64_t MinimumFrameWork(const asefile::Document& document);

// Pixels of a cel as drawn: a tilemap's expanded size.
uint64_t CelPixelCount(const asefile::Document& document, int layer, const asefile::CelContent& content);

}  // namespace flatten
