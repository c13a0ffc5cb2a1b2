/*
 * Keeps a count per cel content of the frames still to draw it, decodes a content when a frame
 * first asks for it and drops the pixels when the count reaches zero. The constructor fills the
 * maps and nothing adds to them later, so threads look entries up without a lock and take the
 * entry's own mutex to decode or release. FrameDone must follow the frame's last Get, once per
 * listed frame, or the counts drift.
 */
#include "flatten/render/DecodedCels.h"

#include <stdexcept>

#include "asefile/DecodeCel.h"

namespace flatten {

template <class Visit>
void DecodedCels::ForEachDrawn(size_t frame, Visit&& visit) {
    for (const asefile::Cel& cel : document_.frames[frame].cels)
        if (drawn_[cel.layer]) visit(cel);
}

// The document and drawnLayers are kept by reference and must outlive the store; frames is read
// during construction alone.
DecodedCels::DecodedCels(const asefile::Document& document, const std::vector<size_t>& frames,
                         const std::vector<bool>& drawnLayers)
    : document_(document), drawn_(drawnLayers) {
    for (size_t frame : frames)
        ForEachDrawn(frame, [&](const asefile::Cel& cel) {
            std::unique_ptr<Entry>& entry = entries_[cel.content.get()];
            if (!entry) {
                entry = std::make_unique<Entry>();
                entry->bytes = asefile::DecodedBytes(document, *cel.content);
            }
            ++entry->remaining;
        });
    for (const asefile::Tileset& tileset : document.tilesets)
        if (tileset.hasImage) tilesets_[&tileset] = std::make_unique<TilesetEntry>();
}

std::shared_ptr<const asefile::CelContent> DecodedCels::Get(const asefile::Cel& cel) {
    if (!cel.content->compressed) return cel.content;  // raw cels are read decoded
    auto found = entries_.find(cel.content.get());
    if (found == entries_.end()) throw std::logic_error("a cel outside the frames was asked for");
    Entry& entry = *found->second;
    std::lock_guard<std::mutex> lock(entry.mutex);
    // A thread that waited on the mutex finds the pixels here. If decoding throws, the entry stays
    // empty, held_ is unchanged and the next caller tries again.
    if (!entry.decoded) {
        entry.decoded = std::make_shared<const asefile::CelContent>(
            asefile::DecodeCel(document_, document_.layers[cel.layer], *cel.content));
        held_ += entry.bytes;
    }
    return entry.decoded;
}

std::shared_ptr<const asefile::Image> DecodedCels::TilesetImage(const asefile::Tileset& tileset) {
    TilesetEntry& entry = *tilesets_.at(&tileset);
    std::lock_guard<std::mutex> lock(entry.mutex);
    if (!entry.image) {
        entry.image = std::make_shared<const asefile::Image>(asefile::DecodeTilesetImage(document_, tileset));
        held_ += entry.image->pixels.size();
    }
    return entry.image;
}

void DecodedCels::FrameDone(size_t frame) {
    ForEachDrawn(frame, [&](const asefile::Cel& cel) {
        auto found = entries_.find(cel.content.get());
        // Content drawn by frames 0 and 3 starts at 2: the first call leaves 1 and returns, the
        // second reaches 0 and releases.
        if (found == entries_.end() || --found->second->remaining > 0) return;
        Entry& entry = *found->second;
        std::lock_guard<std::mutex> lock(entry.mutex);
        if (entry.decoded) held_ -= entry.bytes;
        entry.decoded.reset();  // a frame still drawing with it keeps its own reference
    });
}

}  // namespace flatten
