/*
 * Turns a list of frames into the bytes of one GIF. EncodeGif first reduces the frames to pixels
 * that are either clear or opaque, then settles whether one colour table serves the whole
 * animation or each frame brings its own, and only then writes. Writing lags one frame behind: how
 * a frame is removed depends on the frame after it, so it waits in a Pending until its successor
 * is known, and PutFrame then writes it against the image that lies beneath. giflib hands its
 * output to Write, which appends to the vector that EncodeGif returns.
 */
#include "flatten/animation/Gif.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace flatten {

namespace {

using asefile::Rgba;

constexpr Rgba kClear{0, 0, 0, 0};
constexpr size_t kMaxColours = 255;  // and the transparent index

// Drops alpha, so it tells colours apart only among opaque pixels; the pixels passed here have
// been tested for alpha first.
uint32_t Key(const Rgba& c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

// Alpha 0 or 255 only, as a GIF shows it.
std::vector<Rgba> TwoLevelAlpha(const asefile::RgbaImage& image) {
    std::vector<Rgba> out(image.pixels.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const Rgba& p = image.pixels[i];
        out[i] = p.a < 128 ? kClear : Rgba{p.r, p.g, p.b, 255};
    }
    return out;
}

// The visible colours, up to `limit` + 1 of them (more than that says "too many").
std::vector<Rgba> VisibleColours(const std::vector<Rgba>& pixels, size_t limit, std::unordered_map<uint32_t, uint8_t>& seen) {
    // Stopping at limit + 1 also keeps the index within a byte: with a limit of 255 the last
    // colour added gets index 255.
    std::vector<Rgba> colours;
    for (const Rgba& p : pixels)
        if (p.a && seen.emplace(Key(p), uint8_t(colours.size())).second) {
            colours.push_back(p);
            if (colours.size() > limit) break;
        }
    return colours;
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};

// giflib's output callback: it must return the number of bytes taken, as another count means a
// failed write.
int Write(GifFileType* gif, const GifByteType* bytes, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + size);
    return size;
}

void Check(int status, GifFileType* gif, const char* what) {
    if (status == GIF_OK) return;
    const char* text = GifErrorString(gif->Error);
    throw std::runtime_error(std::string("GIF encoder: ") + what + ": " + (text ? text : "failed"));
}

struct ColourMap {
    std::unique_ptr<ColorMapObject, decltype(&GifFreeMapObject)> map{nullptr, GifFreeMapObject};
    std::unordered_map<uint32_t, uint8_t> index;
    int transparent = 0;
};

// The colours plus the transparent index after them, in a table of a power-of-two size.
ColourMap MakeMap(const std::vector<Rgba>& colours) {
    // The table needs one entry more than there are colours: 4 colours make 5, so size becomes 8
    // and the transparent index 4; 255 colours fill 256 exactly. giflib refuses a size that is not
    // a power of two.
    int size = 2;
    while (size < int(colours.size()) + 1) size *= 2;
    std::vector<GifColorType> entries(size_t(size), GifColorType{0, 0, 0});
    ColourMap m;
    for (size_t i = 0; i < colours.size(); ++i) {
        entries[i] = {colours[i].r, colours[i].g, colours[i].b};
        m.index.emplace(Key(colours[i]), uint8_t(i));
    }
    m.transparent = int(colours.size());
    m.map.reset(GifMakeMapObject(size, entries.data()));
    if (!m.map) throw std::bad_alloc();
    return m;
}

// A frame waiting for the next one to decide how it is cleared away.
struct Pending {
    std::vector<Rgba> base;   // what the decoder shows before the frame is drawn
    std::vector<Rgba> shown;  // the frame as it shows
    Box box;
    uint16_t delay = 0;
};

// A null `global` means the frame gets a table of its own, holding just the colours it really
// draws. `shown` must have no clear pixel where `base` is visible; EncodeGif arranges that through
// the disposal of the previous frame.
void PutFrame(GifFileType* gif, Pending f, uint32_t width, int disposal, const ColourMap* global) {
    if (!f.box.width) f.box = {0, 0, 1, 1};  // nothing changes: one kept pixel (never cleared away)
    // Pixels the frame keeps (as they were, or clear over clear) take the transparent index.
    std::vector<Rgba> colours;
    std::unordered_map<uint32_t, uint8_t> seen;
    if (!global)
        for (uint32_t y = f.box.y; y < f.box.y + f.box.height; ++y)
            for (uint32_t x = f.box.x; x < f.box.x + f.box.width; ++x) {
                const size_t i = size_t(y) * width + x;
                if (f.shown[i].a && !(f.shown[i] == f.base[i]) && seen.emplace(Key(f.shown[i]), 0).second)
                    colours.push_back(f.shown[i]);
            }
    ColourMap local;
    if (!global) local = MakeMap(colours);
    const ColourMap& map = global ? *global : local;

    // The disposal sits above the transparency bit, so 1 gives 5 and 2 gives 9; the delay goes low
    // byte first, 300 as 44 and 1.
    const GifByteType control[4] = {GifByteType(disposal << 2 | 1), GifByteType(f.delay & 0xff), GifByteType(f.delay >> 8),
                                    GifByteType(map.transparent)};
    Check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control), gif, "frame control");
    Check(EGifPutImageDesc(gif, int(f.box.x), int(f.box.y), int(f.box.width), int(f.box.height), false,
                           global ? nullptr : local.map.get()),
          gif, "frame");
    std::vector<GifPixelType> row(f.box.width);
    for (uint32_t y = f.box.y; y < f.box.y + f.box.height; ++y) {
        for (uint32_t x = 0; x < f.box.width; ++x) {
            const size_t i = size_t(y) * width + f.box.x + x;
            const Rgba& p = f.shown[i];
            row[x] = GifPixelType(!p.a || p == f.base[i] ? map.transparent : map.index.at(Key(p)));
        }
        Check(EGifPutLine(gif, row.data(), int(row.size())), gif, "pixels");
    }
}

// No pixel that the base shows must turn clear: a transparent index keeps what is below.
bool CanClearNothing(const std::vector<Rgba>& base, const std::vector<Rgba>& shown) {
    for (size_t i = 0; i < base.size(); ++i)
        if (base[i].a && !shown[i].a) return false;
    return true;
}

// The box of the pixels the base shows that turn clear.
Box TurningClear(const std::vector<Rgba>& base, const std::vector<Rgba>& shown, uint32_t width, uint32_t height) {
    uint32_t left = width, right = 0, top = height, bottom = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const size_t i = size_t(y) * width + x;
            if (!base[i].a || shown[i].a) continue;
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = y;
        }
    // `left` still at `width` means that no pixel was found; the empty box has width 0, which
    // Union tests for.
    if (left == width) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

Box Union(const Box& a, const Box& b) {
    if (!b.width) return a;
    if (!a.width) return b;
    const uint32_t x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.x + a.width, b.x + b.width) - x, std::max(a.y + a.height, b.y + b.height) - y};
}

// Mirrors in memory what a decoder does for disposal 2, so the next frame is compared with what
// will really be on screen.
void ClearBox(std::vector<Rgba>& image, uint32_t width, const Box& box) {
    for (uint32_t y = box.y; y < box.y + box.height; ++y)
        std::fill_n(image.begin() + long(size_t(y) * width + box.x), box.width, kClear);
}

}  // namespace

std::vector<uint16_t> GifDelays(const std::vector<uint32_t>& durationsMs) {
    std::vector<uint16_t> delays;
    uint64_t end = 0, shownUntil = 0;  // in ms; the frames so far end at shownUntil hundredths
    for (uint32_t d : durationsMs) {
        // Works on the running end time, not on single durations: three frames of 33 ms end at 33,
        // 66 and 99, rounded to 3, 7 and 10, so the delays are 3, 4 and 3.
        end += d;
        const uint64_t until = (end + 5) / 10;
        // A delay capped at 65535 leaves shownUntil behind, and the rest goes to the following
        // frames.
        delays.push_back(uint16_t(std::min<uint64_t>(until - shownUntil, 0xffff)));
        shownUntil += delays.back();
    }
    return delays;
}

std::vector<uint8_t> EncodeGif(const std::vector<AnimationFrame>& frames, const AnimationOptions& options) {
    if (frames.empty()) throw std::runtime_error("GIF encoder: no frames");
    // The first frame sets the canvas; the others are indexed with its size, so they must have the
    // same one.
    const uint32_t width = frames[0].image->width, height = frames[0].image->height;
    if (width > kGifMostSide || height > kGifMostSide)
        throw std::runtime_error("GIF encoder: frames larger than 65535 pixels a side");

    // What each frame shows, reduced to a palette where needed.
    std::vector<std::vector<Rgba>> shown;
    std::unordered_map<uint32_t, uint8_t> all;
    std::vector<Rgba> globalColours;
    bool fitsOnePalette = true;
    for (const AnimationFrame& f : frames) {
        shown.push_back(TwoLevelAlpha(*f.image));
        if (fitsOnePalette) {
            // A fresh set for each frame, since the limit is for one frame's colours; `all` then
            // merges them. A frame with over 255 colours returns 256, which by itself rules out
            // one palette.
            std::unordered_map<uint32_t, uint8_t> seen;
            for (const Rgba& c : VisibleColours(shown.back(), kMaxColours, seen))
                if (all.emplace(Key(c), 0).second) globalColours.push_back(c);
            fitsOnePalette = globalColours.size() <= kMaxColours;
        }
    }
    if (!fitsOnePalette)
        for (std::vector<Rgba>& s : shown) {
            std::unordered_map<uint32_t, uint8_t> seen;
            if (VisibleColours(s, kMaxColours, seen).size() <= kMaxColours) continue;
            MapToPalette(s, width, MedianCutPalette(s, kMaxColours), options.dithering);
        }
    std::sort(globalColours.begin(), globalColours.end(), [](const Rgba& a, const Rgba& b) { return Key(a) < Key(b); });
    ColourMap global;
    if (fitsOnePalette) global = MakeMap(globalColours);

    std::vector<uint8_t> bytes;
    int error = 0;
    // `bytes` is declared before `gif` and so outlives it: closing still writes the end of the
    // file through Write.
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&bytes, Write, &error));
    if (!gif) throw std::runtime_error(std::string("GIF encoder: ") + GifErrorString(error));
    EGifSetGifVersion(gif.get(), true);
    Check(EGifPutScreenDesc(gif.get(), int(width), int(height), 8, 0, fitsOnePalette ? global.map.get() : nullptr), gif.get(),
          "screen");
    // A GIF plays once without the loop block; with it, it repeats the count given.
    if (options.plays != 1) {
        // Plays count the first showing and repeats do not, so 3 plays store 2; 0 stands for
        // endless in both.
        const uint32_t repeats = options.plays == 0 ? 0 : std::min<uint32_t>(options.plays - 1, 0xffff);
        const GifByteType loop[3] = {1, GifByteType(repeats & 0xff), GifByteType(repeats >> 8)};
        Check(EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE), gif.get(), "loop");
        Check(EGifPutExtensionBlock(gif.get(), 11, "NETSCAPE2.0"), gif.get(), "loop");
        Check(EGifPutExtensionBlock(gif.get(), 3, loop), gif.get(), "loop");
        Check(EGifPutExtensionTrailer(gif.get()), gif.get(), "loop");
    }

    std::vector<uint32_t> durations;
    for (const AnimationFrame& f : frames) durations.push_back(f.durationMs);
    const std::vector<uint16_t> delays = GifDelays(durations);
    const ColourMap* map = fitsOnePalette ? &global : nullptr;
    Pending pending;
    for (size_t i = 0; i < frames.size(); ++i) {
        std::vector<Rgba> base(size_t(width) * height, kClear);
        int disposal = 1;  // leave the previous frame in place
        if (i > 0) {
            base = pending.shown;
            if (!CanClearNothing(base, shown[i])) {
                // Clear the previous frame's rectangle away, grown to hold the pixels
                // outside it that must turn clear too (it keeps them as they are).
                disposal = 2;
                ClearBox(base, width, pending.box);
                if (!CanClearNothing(base, shown[i])) {
                    // Pixels that still turn clear lie outside the cleared rectangle. The base is
                    // then rebuilt from the previous image, because the box has grown.
                    pending.box = Union(pending.box, TurningClear(base, shown[i], width, height));
                    base = pending.shown;
                    ClearBox(base, width, pending.box);
                }
            }
            PutFrame(gif.get(), pending, width, disposal, map);
        }
        // Measured against the base after clearing, so whatever the clearing removed and this
        // frame shows is drawn again. It must come before the moves below, which empty both
        // images.
        const Box box = ChangedBox(base, shown[i], width, height);
        pending = {std::move(base), std::move(shown[i]), box, delays[i]};
    }
    PutFrame(gif.get(), pending, width, 1, map);
    // Released first so that GifCloser, which serves the exception path, does not close it again;
    // the result matters because closing writes the last bytes.
    GifFileType* done = gif.release();
    if (EGifCloseFile(done, &error) != GIF_OK) throw std::runtime_error(std::string("GIF encoder: ") + GifErrorString(error));
    return bytes;
}

}  // namespace flatten
