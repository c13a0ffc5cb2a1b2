// Cels inflated on demand: libdeflate gives zlib's bytes, a broken stream keeps its specific
// message wherever it breaks, linked cels share one decoded copy, and a copy is let go
// after the last frame that draws it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "FlattenerTestSupport.h"
#include "asefile/Inflate.h"
#include "asefile/ReadError.h"
#include "flatten/render/DecodedCels.h"

namespace flattener_test {
namespace {

using namespace asefile;
using namespace asefile::writer;

std::vector<uint8_t> Compressed(const std::vector<uint8_t>& raw, int level) {
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), uLong(raw.size()), level), Z_OK);
    out.resize(size);
    return out;
}

template <class Inflate>
std::string InflateError(Inflate&& inflate, const std::vector<uint8_t>& stream, uint64_t expected) {
    try {
        inflate(stream.data(), stream.size(), expected, "cel");
    } catch (const ReadError& e) {
        return e.what();
    }
    return "";
}

TEST(Inflate, LibdeflateGivesZlibsBytesAtEveryLevelAndSize) {
    std::mt19937 random(3);
    for (size_t size : {size_t(0), size_t(1), size_t(1000), size_t(32 * 1024), size_t(32 * 1024 + 1), size_t(3 << 20)}) {
        std::vector<uint8_t> raw(size);
        for (size_t i = 0; i < size; ++i) raw[i] = uint8_t(i % 7 == 0 ? random() : i / 4096);  // runs and noise
        for (int level : {0, 1, 6, 9}) {
            const std::vector<uint8_t> z = Compressed(raw, level);
            EXPECT_EQ(InflateExactly(z.data(), z.size(), size, "cel"), raw) << size << " at level " << level;
            EXPECT_EQ(InflateExactlyWithZlib(z.data(), z.size(), size, "cel"), raw) << size << " at level " << level;
        }
    }
}

TEST(Inflate, BrokenStreamsAreNamedForWhatIsWrongWhereverTheyBreak) {
    std::vector<uint8_t> raw(1 << 20);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = uint8_t(i * 7 / 3);
    const std::vector<uint8_t> z = Compressed(raw, 6);
    std::vector<uint8_t> lateDamage = z, badCheck = z, cut = z;
    lateDamage[z.size() * 3 / 4] ^= 0x55;  // past the start that is checked before the buffer is made
    badCheck[z.size() - 1] ^= 1;           // the Adler-32 at the end
    cut.resize(z.size() - 4);              // the checksum is missing
    struct Case {
        const char* what;
        const std::vector<uint8_t>& stream;
        uint64_t expected;
        std::string message;
    } cases[] = {
        {"damage late in the stream", lateDamage, raw.size(), "cel: "},
        {"wrong checksum", badCheck, raw.size(), "cel: corrupt zlib stream (incorrect data check)"},
        {"checksum cut off", cut, raw.size(), "cel: zlib stream is cut short before its end marker"},
        {"one byte more than stated", z, raw.size() - 1, "cel: zlib stream inflates to more than the expected 1048575 bytes"},
        {"one byte less than stated", z, raw.size() + 1, "cel: zlib stream ends early, 1048576 of 1048577 bytes"},
    };
    for (const Case& c : cases) {
        // In zlib's words, whichever library found the fault.
        const std::string message = InflateError(InflateExactly, c.stream, c.expected);
        EXPECT_EQ(message, InflateError(InflateExactlyWithZlib, c.stream, c.expected)) << c.what;
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.what << ": " << message;
    }
}

// Frames 0 and 2 have their own cels; 1 and 3 link to frame 0's.
Document Linked() {
    DocumentSpec d;
    d.width = d.height = 64;
    d.layers = {Layer("a")};
    auto cel = [](uint8_t shade) { return ImageCel(0, 0, 0, 64, 64, Fill(64 * 64, {shade, 1, 2, 255})); };
    CelSpec link;
    link.type = CelType::Linked;
    link.linkedFrame = 0;
    d.frames = {FrameSpec{100, {cel(10)}, {}}, FrameSpec{100, {link}, {}}, FrameSpec{100, {cel(20)}, {}},
                FrameSpec{100, {link}, {}}};
    return ReadAseFile(Write(d));
}

TEST(DecodedCels, LinkedCelsShareOneCopyKeptUntilTheirLastFrame) {
    const Document d = Linked();
    const std::vector<bool> drawn = DefaultLayers(d);
    flatten::DecodedCels cels(d, {0, 1, 2, 3}, drawn);
    const uint64_t one = 64 * 64 * 4;
    EXPECT_EQ(cels.BytesHeld(), 0u);  // nothing before a frame asks
    const auto first = cels.Get(d.frames[0].cels[0]);
    EXPECT_EQ(first, cels.Get(d.frames[1].cels[0]));
    EXPECT_EQ(first->image.pixels, Fill(64 * 64, {10, 1, 2, 255}));
    EXPECT_EQ(cels.BytesHeld(), one);
    cels.FrameDone(0);
    cels.FrameDone(1);
    EXPECT_EQ(cels.BytesHeld(), one);  // frame 3 still draws it
    cels.Get(d.frames[2].cels[0]);
    cels.FrameDone(2);
    EXPECT_EQ(cels.BytesHeld(), one);
    cels.FrameDone(3);
    EXPECT_EQ(cels.BytesHeld(), 0u);
    EXPECT_EQ(first->image.pixels.size(), one);  // a frame still holding it keeps its copy
}

}  // namespace
}  // namespace flattener_test
