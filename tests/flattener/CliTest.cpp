// aseflatten as a user runs it: frame selection and names, sheets with their JSON, --list,
// parallel frames giving the same bytes, the library's location, and its errors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <random>

#include "FlattenerTestSupport.h"
#include "flatten/png/Png.h"

namespace flattener_test {
namespace {

using namespace asefile;
using namespace asefile::writer;

// Frames of random noise in several modes and opacities: anything that differs between
// runs would show in the bytes.
DocumentSpec NoiseAnimation(int frames, int layers, uint16_t size) {
    // The seed is fixed and the C++ standard defines mt19937's sequence, so equal arguments build
    // the same document in each test. Adding or moving a random() call changes the noise that
    // follows it.
    std::mt19937 random(1234);
    DocumentSpec d;
    d.width = d.height = size;
    for (int l = 0; l < layers; ++l) {
        LayerSpec layer;
        layer.name = "layer " + std::to_string(l);
        // Steps of 7 spread the layers over the modes: layers 0 to 3 get 0, 7, 14 and 21 % 19 = 2.
        // The JSON and --list tests rely on layer 1 being Color Burn and layer 2 being Color.
        layer.blendMode = uint16_t((l * 7) % 19);
        // Layers 0 to 3 get 255, 235, 215 and 195. A layer 13 would give -5, which wraps to 251.
        layer.opacity = uint8_t(255 - 20 * l);
        d.layers.push_back(layer);
    }
    for (int f = 0; f < frames; ++f) {
        FrameSpec frame;
        // Frame 2 lasts 70 ms and frame 4 lasts 90 ms, the numbers that the --list and JSON tests
        // look for.
        frame.duration = uint16_t(50 + 10 * f);
        for (int l = 0; l < layers; ++l) {
            CelSpec cel;
            cel.layer = uint16_t(l);
            // The remainder becomes an int before 4 is subtracted, because unsigned arithmetic
            // would wrap below zero. Offsets run from -4 to 4, so a cel as large as the canvas can
            // hang over one edge and leave a strip bare at the opposite one.
            cel.x = int16_t(int(random() % 9) - 4);
            cel.y = int16_t(int(random() % 9) - 4);
            cel.width = cel.height = size;
            // Values run from 128 to 255, so no cel's own opacity drops to zero and hides its
            // noise.
            cel.opacity = uint8_t(128 + random() % 128);
            cel.pixels.resize(size_t(size) * size * 4);
            for (uint8_t& b : cel.pixels) b = uint8_t(random());
            frame.cels.push_back(cel);
        }
        d.frames.push_back(frame);
    }
    // The tag ends at frame 4, so it is added only when that frame exists. A test that uses
    // "middle" has to ask for at least five frames.
    if (frames >= 5) d.tags = {{2, 4, 0, "middle", {1, 2, 3, 255}}};
    return d;
}

// Exports one document with one job and with eight, then compares the files byte for byte, so
// output that depends on the order in which frames finish shows up as a difference.
TEST(Cli, JobsGiveTheSameBytesAsOneThread) {
    ScratchDir dir;
    fs::path input = dir.Write("noise.aseprite", Write(NoiseAnimation(12, 4, 48)));
    for (const char* jobs : {"1", "8"}) {
        // The job count doubles as the directory name, which keeps the two runs apart while their
        // file names stay the same.
        fs::create_directories(dir / jobs);
        RunResult r = ExportInProcess({input.string(), "--jobs", jobs, "-q", "-o", (dir / jobs / "f{frame}.png").string(),
                                       "--sheet", (dir / jobs / "sheet.png").string()});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    // Files are paired by name, starting from the single-job run. This loop can't notice an extra
    // file in the other directory, which is why the count below is needed.
    for (const fs::directory_entry& e : fs::directory_iterator(dir / "1"))
        EXPECT_EQ(ReadBytes(e.path()), ReadBytes(dir / "8" / e.path().filename())) << e.path().filename();
    // Twelve frames and one sheet make 13 files.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "8"), fs::directory_iterator{}), 13);
}

TEST(Cli, FrameSelectionNamesOneFilePerFrame) {
    ScratchDir dir;
    fs::path input = dir.Write("noise.aseprite", Write(NoiseAnimation(6, 2, 8)));
    struct Case {
        std::vector<std::string> selection;
        std::vector<std::string> files;
    };
    for (const Case& c : std::vector<Case>{{{"--frame", "3"}, {"f3.png"}},
                                           {{"--frames", "1-2"}, {"f1.png", "f2.png"}},
                                           {{"--tag", "middle"}, {"f2.png", "f3.png", "f4.png"}},
                                           {{}, {"f0.png", "f1.png", "f2.png", "f3.png", "f4.png", "f5.png"}}}) {
        // A fresh directory for each case means that its listing holds that case's files and
        // nothing from the case before.
        ScratchDir out;
        std::vector<std::string> args = {input.string(), "-o", (out / "f{frame}.png").string()};
        args.insert(args.end(), c.selection.begin(), c.selection.end());
        RunResult r = RunAseflatten(args);
        EXPECT_EQ(r.status, 0) << r.err;
        // Comparing the whole listing catches surplus files as well as absent ones. File numbers
        // are those of the input, not of the selection: the tag starts at f2.png, not f0.png.
        EXPECT_EQ(out.Entries(), c.files);
    }
    // One frame needs no pattern; several do.
    RunResult one = RunAseflatten({input.string(), "--frame", "0", "-o", (dir / "one.png").string()});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_TRUE(fs::is_regular_file(dir / "one.png"));
    RunResult many = RunAseflatten({input.string(), "-o", (dir / "many.png").string()});
    EXPECT_EQ(many.status, 2);
    EXPECT_NE(many.err.find("put {frame} in the name"), std::string::npos) << many.err;
    // The refusal must come before any output, so no frame may be left under the plain name.
    EXPECT_FALSE(fs::exists(dir / "many.png"));
}

TEST(Cli, UsageErrorsNameWhatIsWrong) {
    ScratchDir dir;
    fs::path input = dir.Write("noise.aseprite", Write(NoiseAnimation(5, 2, 8)));
    const std::string out = (dir / "x{frame}.png").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // Status 2 goes with requests that are malformed or don't fit the file, status 1 with limits
    // and a library that can't be loaded. The sheet case works out as 5 frames of 8x8, or 320
    // pixels, against a limit of 300; a single frame of 64 would fit.
    for (const Case& c : std::vector<Case>{
             {{"--frame", "5", "-o", out}, 2, "--frame 5: the file has 5 frames (0-4)"},
             {{"--frames", "2-1", "-o", out}, 2, "--frames 2-1: the range is reversed"},
             {{"--frames", "2-5", "-o", out}, 2, "--frames 2-5: the file has 5 frames"},
             {{"--frames", "x", "-o", out}, 2, "expected FIRST-LAST"},
             {{"--tag", "none", "-o", out}, 2, "--tag 'none': no tag has this name"},
             {{"--layer", "none", "-o", out}, 2, "--layer 'none': no layer has this name"},
             {{}, 2, "nothing to do"},
             {{"--max-work", "100", "-o", out}, 1, "raise it with --max-work"},
             {{"--max-canvas-pixels", "300", "--sheet", (dir / "s.png").string()},
              1,
              "a sheet of 5 frames has 320 pixels, above the limit of 300"},
             {{"--library", (dir / "missing.so").string(), "-o", out}, 1, "cannot load library"},
             {{"-o", (dir / "x{frame}.jpg").string()}, 2, "only PNG is written; give a name ending in .png"},
             {{"--sheet", (dir / "s").string()}, 2, "--sheet " + (dir / "s").string() + ": only PNG is written"},
         }) {
        std::vector<std::string> args = {input.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = RunAseflatten(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Outputs are aimed at the input's own directory, so finding nothing there but the input
        // shows that a failed run left no partial file behind.
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"noise.aseprite"}) << c.message;
    }
    // What the command line alone gets wrong is refused before any input is read.
    for (const std::vector<std::string>& typed :
         {std::vector<std::string>{"--frames", "2-1"}, {"--frame-range", "3"}, {"--crop", "1,2,3"}, {"--scale", "0"}}) {
        // The input doesn't exist on purpose. If it were opened before the options were checked,
        // the error would be about the file and not about the option.
        std::vector<std::string> args = {(dir / "missing.aseprite").string(), "-o", out};
        args.insert(args.end(), typed.begin(), typed.end());
        RunResult r = RunAseflatten(args);
        EXPECT_EQ(r.status, 2) << r.err;
        // Searching backwards from position 0 makes this a prefix test. The space after the option
        // name keeps a longer option from matching.
        EXPECT_EQ(r.err.rfind("aseflatten: " + typed[0] + " ", 0), 0u) << r.err;
    }
    RunResult none = RunAseflatten({"-o", out});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "aseflatten: no input file; usage: aseflatten IN.aseprite -o OUT.png (--help lists every option)\n");
    RunResult folder = RunAseflatten({dir.path().string(), "-o", out});
    EXPECT_EQ(folder.status, 1);
    EXPECT_NE(folder.err.find(": is a directory, not an .aseprite file"), std::string::npos) << folder.err;
}

// Frames 1-4 of the file become sheet frames 0-3. In three columns of 8x8 they fill two rows,
// which gives the 24x16 size and puts sheet frame 3 at x 0, y 8.
TEST(Cli, SheetAndItsJsonDescribeFramesTagsAndLayers) {
    ScratchDir dir;
    fs::path input = dir.Write("noise.aseprite", Write(NoiseAnimation(5, 2, 8)));
    RunResult r = ExportInProcess({input.string(), "--frames", "1-4", "--sheet", (dir / "s.png").string(), "--sheet-columns", "3",
                                   "--data", (dir / "s.json").string(), "--format", "json-array", "--list-tags",
                                   "--list-layers"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<uint8_t> bytes = ReadBytes(dir / "s.json");
    nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end());
    ASSERT_EQ(json["frames"].size(), 4u);
    EXPECT_EQ(json["frames"][3]["frame"], nlohmann::json({{"x", 0}, {"y", 8}, {"w", 8}, {"h", 8}}));
    // Sheet frame 3 is file frame 4, so its duration is 50 + 10 * 4 = 90.
    EXPECT_EQ(json["frames"][3]["duration"], 90);
    EXPECT_EQ(json["meta"]["size"], nlohmann::json({{"w", 24}, {"h", 16}}));
    // The image is given by file name alone, although --sheet received a full path.
    EXPECT_EQ(json["meta"]["image"], "s.png");
    // The tag covers file frames 2-4, which are sheet frames 1-3.
    ASSERT_EQ(json["meta"]["frameTags"].size(), 1u);
    EXPECT_EQ(json["meta"]["frameTags"][0]["from"], 1);
    EXPECT_EQ(json["meta"]["frameTags"][0]["to"], 3);
    EXPECT_EQ(json["meta"]["layers"][1]["blendMode"], "color_burn");
    EXPECT_EQ(json["meta"]["layers"][1]["opacity"], 235);

    // The sheet holds the frames as rendered one by one.
    ASSERT_EQ(ExportInProcess({input.string(), "--frame", "4", "-o", (dir / "f4.png").string()}).status, 0);
    asefile::RgbaImage sheet = flatten::ReadPng((dir / "s.png").string());
    asefile::RgbaImage frame = flatten::ReadPng((dir / "f4.png").string());
    // The loop below uses 24 as the row stride, so a different width has to stop the test before
    // any pixel is indexed.
    ASSERT_EQ(sheet.width, 24u);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) ASSERT_EQ(sheet.pixels[(8 + y) * 24 + x], frame.pixels[y * 8 + x]) << x << "," << y;
}

TEST(Cli, ListShowsLayersWithModesAndOpacityFramesAndTags) {
    ScratchDir dir;
    fs::path input = dir.Write("noise.aseprite", Write(NoiseAnimation(5, 3, 8)));
    RunResult r = RunAseflatten({input.string(), "--list"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Frame 2 lasts 50 + 10 * 2 = 70 ms and has one cel on each of the three layers. Layer 2's
    // opacity is 255 - 40 = 215.
    for (const char* part : {"8x8 RGBA, 5 frames, 3 layers", "\"layer 1\" image Color Burn opacity 235",
                             "\"layer 2\" image Color opacity 215", "2  70 ms  3 cels", "\"middle\" frames 2-4"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
}

TEST(Cli, InstalledCopyLooksForTheLibraryInItsPrefixFirst) {
    // An unloadable file where an installed library would be: the error shows it was chosen.
    ScratchDir prefix;
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "lib" / "aseflatten");
    fs::copy_file(ASEFLATTEN_PATH, prefix / "bin" / "aseflatten");
    const std::string libraryName = KORRO_LIBRARY_FILE_NAME;
    ScratchDir work;
    fs::path input = work.Write("noise.aseprite", Write(NoiseAnimation(1, 1, 4)));
    // These bytes can't be loaded as a library, so the run has to fail if it picks this file.
    std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'E', 'L', 'F'};
    prefix.Write("lib/aseflatten/" + libraryName, junk);
    // Unsetting KORRO_LIBRARY keeps the caller's environment from influencing which library is
    // chosen. The redirect is needed because popen hands back standard output, while the error
    // goes to standard error.
    std::string command = "env -u KORRO_LIBRARY " + (prefix / "bin" / "aseflatten").string() + " " + input.string() + " -o " +
                          (work / "o.png").string() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512] = {};
    // One byte of the buffer is held back, so at most 511 are read. The string is then built from
    // the count, not from a terminator.
    size_t n = fread(buffer, 1, sizeof buffer - 1, pipe);
    // pclose returns a wait status rather than the plain exit code, so it is only compared with
    // zero.
    int status = pclose(pipe);
    std::string err(buffer, n);
    EXPECT_NE(status, 0);
    // The full path in the message is the proof of the search order; a failure alone could have
    // come from a library somewhere else.
    EXPECT_NE(err.find((prefix / "lib" / "aseflatten" / libraryName).string()), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(work / "o.png"));
}

}  // namespace
}  // namespace flattener_test
