#pragma once
// The decoded pixels of the cels a set of frames draws: each inflated once, on first use,
// by the thread that needs it (linked cels share one copy), and let go as soon as no frame
// still to be drawn uses it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "asefile/AseFile.h"

namespace flatten {

class DecodedCels {
public:
    // Counts, for every cel content the frames draw on the drawn layers, the frames that use
    // it. A frame listed twice counts twice.
    DecodedCels(const asefile::Document& document, const std::vector<size_t>& frames, const std::vector<bool>& drawnLayers);
    DecodedCels(const DecodedCels&) = delete;
    DecodedCels& operator=(const DecodedCels&) = delete;

    // The cel's content with its pixels. Thread-safe; others needing the same content wait
    // for the one thread inflating it. The cel must be drawn by one of the frames.
    std::shared_ptr<const asefile::CelContent> Get(const asefile::Cel& cel);
    // The decoded image of a tileset; kept until the end.
    std::shared_ptr<const asefile::Image> TilesetImage(const asefile::Tileset& tileset);
    // One of the frames is drawn: what no remaining frame uses is released. Thread-safe.
    void FrameDone(size_t frame);

    // Decoded bytes held now (tests and figures).
    uint64_t BytesHeld() const { return held_; }

private:
    struct Entry {
        std::mutex mutex;
        std::shared_ptr<const asefile::CelContent> decoded;
        std::atomic<int64_t> remaining{0};
        uint64_t bytes = 0;
    };
    struct TilesetEntry {
        std::mutex mutex;
        std::shared_ptr<const asefile::Image> image;
    };
    template <class Visit>
    void ForEachDrawn(size_t frame, Visit&& visit);

    const asefile::Document& document_;
    const std::vector<bool>& drawn_;
    std::unordered_map<const asefile::CelContent*, std::unique_ptr<Entry>> entries_;
    std::unordered_map<const asefile::Tileset*, std::unique_ptr<TilesetEntry>> tilesets_;
    std::atomic<uint64_t> held_{0};
};

}  // namespace flatten
