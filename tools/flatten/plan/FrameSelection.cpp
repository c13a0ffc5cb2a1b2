/*
 * Turns a request's frame options and tag name into concrete frame numbers, and finds the tags
 * around a frame. FindTag resolves a name to an index, which SelectFrames takes as its tag
 * argument, with -1 for no tag. Nothing is kept between calls, and requests the document cannot
 * satisfy end in SelectionUsageError.
 */
#include "flatten/plan/FrameSelection.h"

#include "asefile/NearestNames.h"
#include "asefile/QuotedName.h"
#include "flatten/Messages.h"

namespace flatten {

// When several tags share the name, the first in document order wins.
size_t FindTag(const asefile::Document& d, const std::string& name) {
    for (size_t i = 0; i < d.tags.size(); ++i)
        if (d.tags[i].name == name) return i;
    std::vector<std::string> names;
    for (const asefile::Tag& tag : d.tags) names.push_back(tag.name);
    throw SelectionUsageError(
        "--tag " + asefile::QuotedName(name) + ": no tag has this name" + asefile::DidYouMean(name, names) +
        (names.empty() ? " (the file has no tags)" : " (the file's tags: " + asefile::QuotedList(names) + ")"));
}

std::vector<size_t> SelectFrames(const ExportRequest& r, const asefile::Document& d, int tag) {
    const size_t count = d.frames.size();
    const std::string available = "the file has " + Counted(count, "frame") + " (0-" + std::to_string(count - 1) + ")";
    size_t first = 0, last = count - 1;
    // The first option set decides and the rest are ignored: a frame, then a range, then the tag,
    // then oneFrame.
    if (r.frame) {
        if (*r.frame < 0 || size_t(*r.frame) >= count)
            throw SelectionUsageError("--frame " + std::to_string(*r.frame) + ": " + available);
        first = last = size_t(*r.frame);
    } else if (r.frameRange) {
        if (r.frameRange->last >= count)
            throw SelectionUsageError(r.frameRange->option + " " + r.frameRange->text + ": " + available);
        first = r.frameRange->first;
        last = r.frameRange->last;
    } else if (tag >= 0) {
        first = d.tags[size_t(tag)].from;
        last = d.tags[size_t(tag)].to;
    } else if (r.oneFrame) {
        last = 0;
    }
    std::vector<size_t> frames;
    // The second bound clips a tag that runs past the end: from 2 to 9 in a file of 5 frames gives
    // 2, 3, 4.
    for (size_t f = first; f <= last && f < count; ++f) frames.push_back(f);
    return frames;
}

namespace {

int TagBySpan(const asefile::Document& d, size_t frame, bool smallest) {
    int best = -1;
    for (size_t i = 0; i < d.tags.size(); ++i) {
        const asefile::Tag& t = d.tags[i];
        if (frame < t.from || frame > t.to) continue;
        if (best < 0) {
            best = int(i);
            continue;
        }
        const asefile::Tag& b = d.tags[size_t(best)];
        const int span = t.to - t.from, bestSpan = b.to - b.from;
        // Strict comparisons leave ties to the earlier tag. With tags 0-9, 2-4 and 3-5, frame 3
        // sees spans 9, 2 and 2: the smallest is index 1, the largest index 0.
        if (smallest ? span < bestSpan : span > bestSpan) best = int(i);
    }
    return best;
}

}  // namespace

int InnerTag(const asefile::Document& d, size_t frame) { return TagBySpan(d, frame, true); }
int OuterTag(const asefile::Document& d, size_t frame) { return TagBySpan(d, frame, false); }

}  // namespace flatten
