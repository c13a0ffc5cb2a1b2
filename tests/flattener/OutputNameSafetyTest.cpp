// Names from a hostile or careless file as the CLI writes them: run in a fresh folder with
// relative patterns, each row lists every file and folder the run leaves there, so a file
// written elsewhere, hidden or merged shows as a difference. JSON keeps the file's names.
#include <gtest/gtest.h>

#include "FlattenerTestSupport.h"

namespace flattener_test {
namespace {

using namespace asefile;
using namespace asefile::writer;

// Two 2x2 frames; layers with an empty name and two names that one file name stands for;
// tags likewise, and a frame no tag holds.
DocumentSpec HostileNames() {
    DocumentSpec d;
    d.width = d.height = 2;
    d.layers = {Layer(""), Layer("walk/left"), Layer("walk_left")};
    for (uint8_t f = 0; f < 3; ++f) {
        FrameSpec frame;
        for (uint16_t l = 0; l < 3; ++l) frame.cels.push_back(ImageCel(l, 0, 0, 1, 1, {uint8_t(50 * f), uint8_t(l), 9, 255}));
        d.frames.push_back(frame);
    }
    d.tags = {{0, 0, 0, "a/b", {1, 2, 3, 255}}, {1, 1, 0, "a_b", {1, 2, 3, 255}}};
    return d;
}

std::vector<std::string> Tree(const fs::path& root) {
    std::vector<std::string> names;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        names.push_back(it->path().lexically_relative(root).string() + (it->is_directory() ? "/" : ""));
    std::sort(names.begin(), names.end());
    return names;
}

struct Row {
    std::vector<std::string> args;  // after the input; relative names are in the run's folder
    int status;
    std::string message;             // a part of standard error (or of standard output on success)
    std::vector<std::string> files;  // the folder afterwards, folders ending in '/'
};

TEST(OutputNameSafety, NamesFromTheFileStayInTheirFolderAndJsonKeepsThem) {
    const std::vector<uint8_t> input = Write(HostileNames());
    const std::vector<Row> rows = {
        // An empty layer name: a visible stand-in, never the root folder nor a hidden file.
        {{"--layer", "", "--frame", "0", "-o", "{layer}/x.png"}, 0, "", {"_/", "_/x.png"}},
        {{"--layer", "", "--frame", "0", "-o", "o3/{layer}.png"}, 0, "", {"o3/", "o3/_.png"}},
        // A frame no tag holds; a top-level layer has no group.
        {{"--layer", "", "-o", "{innertag}/{group}-{frame}.png"},
         0,
         "",
         {"a_b/", "a_b/_-1.png", "untagged/", "untagged/_-2.png", "a_b/_-0.png"}},
        // Two tags that one file name stands for: refused like two frames on one file.
        {{"--layer", "", "--split-tags", "--sheet", "ts/{tag}.png"}, 2, "two sheets would be written to 'ts/a_b.png'", {}},
        {{"--layer", "", "--split-tags", "--sheet", "ts/{tag}.png", "--data", "-"}, 2, "two sheets would be written", {}},
        // JSON names are the file's, escaped as JSON only.
        {{"--layer", "", "--split-tags", "--sheet", "s.png", "--data", "-", "--filename-format", "{tag}", "--list-tags"},
         0,
         "\"a/b\": {",
         {"s.png"}},
        {{"--layer", "", "--split-tags", "--sheet", "s.png", "--data", "-", "--tagname-format", "<{tag}>", "--list-tags"},
         0,
         "\"name\": \"<a/b>\"",
         {"s.png"}},
        // The names of standard output are standard output: the image is named from the working folder.
        {{"--sheet", "s.png", "--data", "/dev/stdout"}, 0, "\"image\": \"s.png\"", {"s.png"}},
        {{"--sheet", "s.png", "--data", "/dev/fd/1"}, 0, "\"image\": \"s.png\"", {"s.png"}},
        {{"--sheet", "s.png", "--data", "/dev/fd/9"}, 1, "--data /dev/fd/9: is not open", {}},
    };
    for (const Row& row : rows) {
        ScratchDir dir;
        dir.Write("in.aseprite", input);
        std::vector<std::string> args = {"in.aseprite", "-q"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        std::string what;
        for (const std::string& a : row.args) what += " '" + a + "'";
        RunResult r = RunAseflattenIn(dir.path(), args);
        EXPECT_EQ(r.status, row.status) << what << "\n" << r.err;
        EXPECT_NE((row.status == 0 ? r.out : r.err).find(row.message), std::string::npos) << what << "\n" << r.out << r.err;
        std::vector<std::string> files = row.files;
        files.push_back("in.aseprite");
        std::sort(files.begin(), files.end());
        EXPECT_EQ(Tree(dir.path()), files) << what;
    }
}

TEST(OutputNameSafety, CollisionHintsNameThePlaceholderThatFixesThem) {
    ScratchDir dir;
    const std::vector<uint8_t> input = Write(HostileNames());
    dir.Write("in.aseprite", input);
    dir.Write("other.aseprite", input);
    fs::create_directories(dir / "b");
    dir.Write("b/in.aseprite", input);
    for (const auto& [args, hint] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"in.aseprite", "b/in.aseprite", "-o", "f{frame}.png"}, "put {path} in the name (the inputs share a file name)"},
             {{"in.aseprite", "other.aseprite", "-o", "f{frame}.png"}, "put {title} in the name"},
             {{"in.aseprite", "--split-layers", "-o", "{layer}-{frame}.png"},
              "the layers 'walk/left' and 'walk_left' make one file name; rename one"},
         }) {
        RunResult r = RunAseflattenIn(dir.path(), args);
        EXPECT_EQ(r.status, 2) << args[1];
        EXPECT_NE(r.err.find("two frames would be written to"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(hint), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace flattener_test
