// aseflatten's memory and time on small crafted files: frames streamed to their files,
// cels inflated only when needed and let go after their last frame, streams checked before
// their buffers are committed, the work estimate and the memory budget refusing before any
// work starts. Limits are asserted with wide margins (the runs share a busy machine); the
// figures are printed for the record.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "FlattenerTestSupport.h"
#include "flatten/plan/LayerSelection.h"
#include "asefile/Inflate.h"
#include "flatten/plan/EncodeWork.h"

namespace flattener_test {
namespace {

using namespace asefile;
using namespace asefile::writer;

constexpr long kMiB = 1024;  // in the KiB of RunResult::peakKiB

// A sanitizer's shadow memory and quarantine make resident memory say nothing about the
// program's own, and it cannot start under an address-space limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The run's peak stayed below the limit (not checked in a sanitized build).
void ExpectPeakBelow(const RunResult& r, long limitKiB, const std::string& what) {
    std::printf("[ figures  ] %-44s peak %ld KiB\n", what.c_str(), r.peakKiB);
    if (!kSanitized) {
        EXPECT_LT(r.peakKiB, limitKiB) << what;
    }
}

CelSpec Linked(uint16_t frame) {
    CelSpec c;
    c.type = CelType::Linked;
    c.linkedFrame = frame;
    return c;
}

// One noise cel covering the canvas, linked from every other frame: rendering work per frame
// is a full canvas, the file stays the size of one cel.
DocumentSpec NoiseLinkedOver(int frames, uint16_t size) {
    std::mt19937 random(5);
    DocumentSpec d;
    d.width = d.height = size;
    d.layers = {Layer("noise")};
    std::vector<uint8_t> pixels(size_t(size) * size * 4);
    for (uint8_t& b : pixels) b = uint8_t(random());
    d.frames = {FrameSpec{100, {ImageCel(0, 0, 0, size, size, pixels)}, {}}};
    for (int f = 1; f < frames; ++f) d.frames.push_back(FrameSpec{100, {Linked(0)}, {}});
    return d;
}

// Every frame its own canvas-sized cel of one colour: each inflates to size² × 4 bytes from a
// stream of a few KiB.
DocumentSpec DistinctFlatCels(int frames, uint16_t size) {
    DocumentSpec d;
    d.width = d.height = size;
    d.layers = {Layer("flat")};
    for (int f = 0; f < frames; ++f)
        d.frames.push_back(
            FrameSpec{100, {ImageCel(0, 0, 0, size, size, Fill(size_t(size) * size, {uint8_t(f), 9, 9, 255}))}, {}});
    return d;
}

TEST(BoundedRun, ManyFramesAreStreamedToTheirFiles) {
    // 120 frames of 512² noise: held until the end, their PNGs alone would pass 120 MiB.
    ScratchDir dir;
    fs::path input = dir.Write("noise.aseprite", Write(NoiseLinkedOver(120, 512)));
    RunResult r = RunAseflatten(
        {input.string(), "-q", "-j", "2", "--png-compression", "fast", "-o", (dir / "f{frame}.png").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.Entries().size(), 121u);
    // (2 jobs + 2) canvases of 1 MiB, the decoded cel and the file, plus the program itself.
    ExpectPeakBelow(r, 64 * kMiB, "120 frames of 512^2 noise, -j 2");
}

TEST(BoundedRun, SheetHoldsTheSheetAndTheFramesInFlightOnly) {
    // Kept frames, the sheet and its encoded copy would be three times the sheet's 32 MiB.
    ScratchDir dir;
    fs::path input = dir.Write("noise.aseprite", Write(NoiseLinkedOver(32, 512)));
    RunResult r = RunAseflatten({input.string(), "-q", "-j", "2", "--png-compression", "fast", "--sheet",
                                 (dir / "sheet.png").string(), "--sheet-columns", "8"});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectPeakBelow(r, 64 * kMiB, "sheet of 32 frames of 512^2 noise, -j 2");
}

TEST(BoundedRun, CelsAreInflatedWhenNeededAndLetGoAfterTheirLastFrame) {
    // 80 cels of 4 MiB each: 320 MiB if all were inflated at once.
    ScratchDir dir;
    fs::path input = dir.Write("flat.aseprite", Write(DistinctFlatCels(80, 1024)));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        long limitKiB;
    };
    for (const Case& c : std::vector<Case>{
             {"--list", {"--list"}, 24 * kMiB},
             {"--frame 40", {"--frame", "40", "-o", (dir / "one.png").string()}, 48 * kMiB},
             {"all 80 frames, -j 1", {"-j", "1", "--png-compression", "fast", "-o", (dir / "f{frame}.png").string()}, 48 * kMiB},
         }) {
        std::vector<std::string> args = {input.string(), "-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = RunAseflatten(args);
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        ExpectPeakBelow(r, c.limitKiB, c.what);
    }
}

TEST(BoundedRun, ListingNeitherInflatesNorRefusesFilesAboveThePixelLimits) {
    // A cel whose stream is broken still lists: nothing is inflated.
    DocumentSpec broken = DistinctFlatCels(2, 16);
    ByteWriter body;
    body.U16(16).U16(16).Append({0x78, 0x9c, 0xff, 0xff, 0xff});
    broken.frames[1].cels[0].bodyOverride = body.bytes;
    // A canvas and a cel above the default pixel limits.
    DocumentSpec huge = DistinctFlatCels(1, 16);
    ScratchDir dir;
    std::vector<uint8_t> hugeFile = Write(huge);
    hugeFile[8] = hugeFile[9] = hugeFile[10] = hugeFile[11] = 0xff;  // 65535 x 65535
    fs::path brokenInput = dir.Write("broken.aseprite", Write(broken)), hugeInput = dir.Write("huge.aseprite", hugeFile);

    RunResult listed = RunAseflatten({brokenInput.string(), "--list"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    RunResult flattened = RunAseflatten({brokenInput.string(), "-o", (dir / "f{frame}.png").string()});
    EXPECT_EQ(flattened.status, 1);
    EXPECT_NE(flattened.err.find("frame 1, chunk 0 at offset"), std::string::npos) << flattened.err;
    EXPECT_NE(flattened.err.find("corrupt zlib stream"), std::string::npos) << flattened.err;

    RunResult huge1 = RunAseflatten({hugeInput.string(), "--list"});
    EXPECT_EQ(huge1.status, 0) << huge1.err;
    EXPECT_NE(huge1.out.find("65535x65535 RGBA"), std::string::npos) << huge1.out;
    EXPECT_NE(huge1.out.find("beyond the limits"), std::string::npos) << huge1.out;
    EXPECT_NE(huge1.out.find("(raise it with --max-canvas-pixels)"), std::string::npos) << huge1.out;
    RunResult huge2 = RunAseflatten({hugeInput.string(), "-o", (dir / "h.png").string()});
    EXPECT_EQ(huge2.status, 1);
    EXPECT_NE(huge2.err.find("above the limit of 67108864 (raise it with --max-canvas-pixels)"), std::string::npos) << huge2.err;
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"broken.aseprite", "huge.aseprite"}));
}

TEST(BoundedRun, TheDecompressionLimitBoundsWhatTheSelectedFramesHoldAtOnce) {
    // Twelve frames of one 1 MiB cel each, then a frame of five such layers at once.
    DocumentSpec d = DistinctFlatCels(12, 512);
    for (int l = 1; l < 5; ++l) d.layers.push_back(Layer("more" + std::to_string(l)));
    FrameSpec stacked;
    for (uint16_t l = 0; l < 5; ++l)
        stacked.cels.push_back(ImageCel(l, 0, 0, 512, 512, Fill(512 * 512, {uint8_t(l), 1, 1, 255})));
    d.frames.push_back(stacked);
    ScratchDir dir;
    fs::path input = dir.Write("in.aseprite", Write(d));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    for (const Case& c : std::vector<Case>{
             {{"--frames", "0-11", "-j", "1"}, 0, ""},
             {{"--frames", "0-11", "-j", "8"},
              0,
              "--jobs 8 would hold more inflated cels at once than --max-decompressed-bytes allows; running 4 jobs"},
             {{"--frame", "12"},
              1,
              "the cels the selected frames hold at once inflate to 5242880 decompressed bytes, above the limit "
              "of 4194304 (raise it with --max-decompressed-bytes)"},
         }) {
        std::vector<std::string> args = {input.string(), "--max-decompressed-bytes", std::to_string(4 << 20), "-o",
                                         (dir / "f{frame}.png").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = RunAseflatten(args);
        EXPECT_EQ(r.status, c.status) << c.args[1] << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(BoundedRun, StreamsThatCannotHoldTheirStatedSizeAreRefusedBeforeItIsCommitted) {
    // A 8160² cel (254 MiB) stated over a stream of a few bytes, sound or not.
    auto file = [](std::vector<uint8_t> stream) {
        DocumentSpec d;
        d.width = d.height = 8192;
        d.layers = {Layer("a")};
        CelSpec cel;
        ByteWriter body;
        body.U16(8160).U16(8160).Append(stream);
        cel.bodyOverride = body.bytes;
        d.frames = {FrameSpec{100, {cel}, {}}};
        return Write(d);
    };
    std::vector<uint8_t> zeros(4096), sound = Deflate(zeros.data(), zeros.size());
    std::vector<uint8_t> badBlock = sound;
    badBlock[2] |= 0x06;  // block type 3, which does not exist
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        std::string message;
    } cases[] = {
        {"sound but short", sound, "zlib stream ends early, 4096 of 266342400 bytes"},
        {"bad header", {0x78, 0x9d, 0x01, 0x02}, "corrupt zlib stream (incorrect header check)"},
        {"bad first block", badBlock, "corrupt zlib stream (invalid block type)"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        fs::path input = dir.Write("bad.aseprite", file(c.stream));
        RunResult r = RunAseflatten({input.string(), "-o", (dir / "out.png").string()});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        ExpectPeakBelow(r, 32 * kMiB, c.what);
    }
}

TEST(BoundedRun, WorkBeyondTheBudgetIsRefusedAtOnce) {
    DocumentSpec empty;  // 64 empty frames of 8192²: minutes of PNG encoding
    empty.width = empty.height = 8192;
    empty.layers = {Layer("a")};
    empty.frames.assign(64, FrameSpec{});
    DocumentSpec groups;  // 60 nested groups composited apart over 4096², each covered by a cel
    groups.width = groups.height = 4096;
    groups.flags |= kGroupBlendValid;
    FrameSpec nested;
    for (uint16_t level = 0; level < 60; ++level) {
        groups.layers.push_back(Layer("g", 0, 200, level, LayerType::Group));
        groups.layers.push_back(Layer("cel", 0, 255, uint16_t(level + 1)));
        nested.cels.push_back(
            ImageCel(uint16_t(2 * level + 1), int16_t(4000 * (level % 2)), 0, 96, 4096, Fill(96 * 4096, {1, 2, 3, 255})));
    }
    groups.frames = {nested};
    DocumentSpec splits;  // 100 layers x 65,535 empty frames in 1 MiB: 6.5 million outputs to plan
    splits.width = splits.height = 16;
    for (int l = 0; l < 100; ++l) splits.layers.push_back(Layer("l" + std::to_string(l)));
    splits.frames.assign(65535, FrameSpec{});
    struct Case {
        const char* what;
        const DocumentSpec& file;
        std::vector<std::string> args;
        long peakKiB;
    };
    for (const Case& c : {Case{"64 empty 8192^2 frames", empty, {}, 32 * kMiB}, Case{"60 nested groups", groups, {}, 32 * kMiB},
                          Case{"100 layers x 65535 frames split", splits, {"--split-layers"}, 100 * kMiB}}) {
        const char* what = c.what;
        ScratchDir dir;
        fs::path input = dir.Write("in.aseprite", Write(c.file));
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::string> args = {input.string(), "-o", (dir / "f{frame}.png").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = RunAseflatten(args);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_NE(r.err.find("units of work, above the limit of 8589934592, about 9 s of one core (raise it with --max-work)"),
                  std::string::npos)
            << what << ": " << r.err;
        EXPECT_LT(seconds, 5.0) << what;
        ExpectPeakBelow(r, c.peakKiB, what);
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.aseprite"});
    }
}

TEST(BoundedRun, NestedGroupsAreEstimatedByWhatTheirCelsCover) {
    // 60 nested groups over 4096² holding one 4x4 cel render in 1-2.5 s here (the bare
    // canvas in about 0.5 s): counted as nine canvases a group, they were refused as 10 s.
    DocumentSpec groups;
    groups.width = groups.height = 4096;
    groups.flags |= kGroupBlendValid;
    for (uint16_t level = 0; level < 60; ++level) groups.layers.push_back(Layer("g", 0, 200, level, LayerType::Group));
    groups.layers.push_back(Layer("cel", 0, 255, 60));
    groups.frames = {FrameSpec{100, {ImageCel(60, 0, 0, 4, 4, Fill(16, {1, 2, 3, 255}))}, {}}};
    const Document document = ReadAseFile(Write(groups));
    const uint64_t canvas = uint64_t(4096) * 4096;
    const uint64_t work = flatten::FlattenWork(document, {0}, flatten::SelectLayers(document, {}), canvas,
                                               flatten::PngCompression::Default);
    std::printf("[ figures  ] 60 nested groups, one 4x4 cel: about %.1f s estimated\n", double(work) / 1e9);
    EXPECT_LT(work, Limits{}.maxWorkPixels);
    EXPECT_GT(work, 60 * canvas);  // each group's canvas is still made and flipped
}

TEST(BoundedRun, JobsAreLoweredOrRefusedByTheMemoryBudget) {
    ScratchDir dir;
    fs::path input = dir.Write("noise.aseprite", Write(NoiseLinkedOver(8, 256)));
    // A frame here needs about 1.25 MiB per job (four 256 KiB canvases and the decoded cel):
    // 4 MiB fits three.
    RunResult lowered = RunAseflatten(
        {input.string(), "-j", "8", "--max-memory", std::to_string(4 << 20), "-o", (dir / "f{frame}.png").string()});
    EXPECT_EQ(lowered.status, 0) << lowered.err;
    EXPECT_NE(lowered.err.find("--jobs 8 would need about"), std::string::npos) << lowered.err;
    EXPECT_NE(lowered.err.find("; running 3 jobs (raise it with --max-memory)"), std::string::npos) << lowered.err;
    RunResult refused = RunAseflatten({input.string(), "--max-memory", "100000", "-o", (dir / "g{frame}.png").string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("with one job needs about 1.2 MiB, above the limit of 97.7 KiB (raise it with --max-memory)"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(dir / "g0.png"));
    // Scaled by 4, each job also holds the 4 MiB copy its file is encoded from.
    RunResult scaled = RunAseflatten(
        {input.string(), "--max-memory", std::to_string(4 << 20), "--scale", "4", "-o", (dir / "s{frame}.png").string()});
    EXPECT_EQ(scaled.status, 1);
    EXPECT_NE(scaled.err.find("with one job needs about 5.2 MiB, above the limit of 4 MiB"), std::string::npos) << scaled.err;
    EXPECT_FALSE(fs::exists(dir / "s0.png"));
}

TEST(BoundedRun, ThreadsTheSystemWillNotStartAreDoneWithout) {
    if (kSanitized) GTEST_SKIP() << "a sanitized build cannot start under an address-space limit";
    // Each thread's stack takes 1 GB of address space: under 3 GB only some workers start,
    // under 1 GB not even the thread that waits for signals.
    ScratchDir dir;
    fs::path input = dir.Write("in.aseprite", Write(DistinctFlatCels(4, 16)));
    struct Case {
        const char* space;
        std::vector<std::string> args;
        int status;
        std::string message;
        std::vector<std::string> files;
    };
    for (const Case& c : std::vector<Case>{
             {"3000000", {}, 0, "", {"f0.png", "f1.png", "f2.png", "f3.png"}},
             {"1000000", {}, 0, "", {"f0.png", "f1.png", "f2.png", "f3.png"}},
             {"1000000", {"--timeout", "100"}, 1, "--timeout: cannot start the thread that keeps it", {}},
         }) {
        const fs::path out = dir / (std::string("out") + c.space + std::to_string(c.args.size()));
        const std::string command = std::string("ulimit -s 1000000; ulimit -v ") + c.space + "; exec \"$0\" \"$@\"";
        std::vector<std::string> args = {
            "-c", command, ASEFLATTEN_PATH, input.string(), "-q", "-j", "4", "-o", (out / "f{frame}.png").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = StartedAseflatten(args, "/bin/sh").Wait();
        EXPECT_EQ(r.status, c.status) << c.space << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        std::vector<std::string> files;
        if (fs::exists(out))
            for (const auto& e : fs::directory_iterator(out)) files.push_back(e.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.files) << c.space;
    }
}

TEST(BoundedRun, OutOfMemorySaysWhatWasBeingMade) {
    if (kSanitized) GTEST_SKIP() << "a sanitized build cannot start under an address-space limit";
    // Under an address-space limit of 200 MiB, an 8192² frame (256 MiB) cannot be made; the
    // memory budget (which would refuse it first) is raised past that.
    DocumentSpec d;
    d.width = d.height = 8192;
    d.layers = {Layer("a")};
    d.frames = {FrameSpec{}};
    ScratchDir dir;
    fs::path input = dir.Write("big.aseprite", Write(d));
    const std::string command = "ulimit -v 204800; exec \"$0\" \"$@\"";
    RunResult r = StartedAseflatten({"-c", command, ASEFLATTEN_PATH, input.string(), "--max-memory", "100000000000", "-o",
                                     (dir / "big.png").string()},
                                    "/bin/sh")
                      .Wait();
    const std::string& err = r.err;
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(err.find("out of memory making the 8192x8192 "), std::string::npos) << err;
    EXPECT_NE(err.find(" (256 MiB)\n"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"big.aseprite"});
}

}  // namespace
}  // namespace flattener_test
