// Layer lists and layer filters over one sprite with nested groups, a hidden layer, a hidden
// group with visible children and names shared across groups and the top level. Each image
// layer paints its own pixel, so the written frame shows which layers were drawn.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "FlattenerTestSupport.h"
#include "flatten/png/Png.h"

namespace flattener_test {
namespace {

// Bottom to top; the image layers' paths, in the order of their pixels.
const std::vector<std::string> kImagePaths = {"back", "body/arm", "body/limbs/leg", "body/limbs/tip",
                                              "cape", "fx/arm",   "fx/leg",         "arm"};

// Builds a one-row sprite in which the child level alone sets the nesting: a layer belongs to the
// nearest group before it that has a lower level. The order of the layers must match kImagePaths
// once the groups are skipped, or the tests would read the wrong names from the pixels.
asefile::writer::DocumentSpec NestedLayers() {
    using namespace asefile;
    using namespace asefile::writer;
    DocumentSpec d;
    d.width = uint16_t(kImagePaths.size());
    d.height = 1;
    d.layers = {Layer("back"),
                Layer("body", 0, 255, 0, LayerType::Group),
                Layer("arm", 0, 255, 1),
                Layer("limbs", 0, 255, 1, LayerType::Group),
                Layer("leg", 0, 255, 2),
                Layer("tip", 0, 255, 2),
                Layer("cape"),
                Layer("fx", 0, 255, 0, LayerType::Group),
                Layer("arm", 0, 255, 1),
                Layer("leg", 0, 255, 1),
                Layer("arm")};
    // These indices count groups too, so adding or moving a layer above means changing them.
    d.layers[6].flags = kLayerEditable;  // cape hidden
    d.layers[7].flags = kLayerEditable;  // fx hidden, its children not
    FrameSpec frame;
    int16_t x = 0;
    // Two counters run here: i is the layer index, groups included, while x moves on only for
    // image layers. So fx/arm is layer 8 but paints pixel 5, which is its place in kImagePaths.
    for (uint16_t i = 0; i < d.layers.size(); ++i) {
        if (d.layers[i].type == LayerType::Group) continue;
        // Full alpha marks the pixel as drawn; the tests look at nothing else of the colour.
        frame.cels.push_back(ImageCel(i, x, 0, 1, 1, {uint8_t(20 * x), 100, 200, 255}));
        ++x;
    }
    d.frames = {frame};
    return d;
}

class LayerSelection : public ::testing::Test {
protected:
    // Must stay declared before input: members are initialised in this order, and input is written
    // into this directory.
    ScratchDir dir;
    const fs::path input = dir.Write("nested.aseprite", asefile::writer::Write(NestedLayers()));

    // The input path goes in front of the options, so the cases list only what differs between
    // them.
    RunResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), input.string());
        return RunAseflatten(args);
    }
};

// The flat list puts a group after its children, the hierarchy puts it before them with a slash
// and indents by two spaces. The children of fx are missing from the default lists although their
// own flags are visible, because a hidden group hides what it holds.
TEST_F(LayerSelection, ListsShowTheVisibleTreeOrEveryLayer) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    for (const Case& c : std::vector<Case>{
             {{"--list-layers"}, "back\narm\nleg\ntip\nlimbs\nbody\narm\n"},
             {{"--list-layers", "--all-layers"}, "back\narm\nleg\ntip\nlimbs\nbody\ncape\narm\nleg\nfx\narm\n"},
             {{"--list-layer-hierarchy"}, "back\nbody/\n  arm\n  limbs/\n    leg\n    tip\narm\n"},
             {{"--all-layers", "--list-layer-hierarchy"},
              "back\nbody/\n  arm\n  limbs/\n    leg\n    tip\ncape\nfx/\n  arm\n  leg\narm\n"},
         }) {
        RunResult r = Run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
    }
    // The document listing keeps every layer, with its visibility.
    RunResult r = Run({"--list", "--format", "json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json layers = nlohmann::json::parse(r.out)["layers"];
    ASSERT_EQ(layers.size(), 11u);
    EXPECT_EQ(layers[6]["path"], "cape");
    EXPECT_EQ(layers[6]["visible"], false);
    EXPECT_EQ(layers[8]["path"], "fx/arm");
    // The JSON reports the layer's own flag, so fx/arm is visible here even though its group fx is
    // hidden.
    EXPECT_EQ(layers[8]["visible"], true);
}

// A plain name used by one layer finds it at any depth, as tip does; a shared name means only the
// top-level layer. Naming a group selects the image layers inside it, and naming a hidden layer
// draws it. With only --ignore-layer, the visible layers are the starting set, and an ignored
// layer stays out even when --layer selects its group.
TEST_F(LayerSelection, FiltersMatchFullPaths) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> drawn;
        std::string warning;  // on standard error; empty: none
    };
    // The full sentence is checked for --layer; the --ignore-layer case below compares only the
    // start of its message.
    const std::string sharedArm =
        "--layer 'arm': 3 layers have this name ('body/arm', 'fx/arm', 'arm'); it matches only the top-level one";
    const std::vector<Case> cases = {
        {{}, {"back", "body/arm", "body/limbs/leg", "body/limbs/tip", "arm"}, ""},
        {{"--all-layers"}, kImagePaths, ""},
        {{"--layer", "arm"}, {"arm"}, sharedArm},
        {{"--layer", "leg"},
         {},
         "--layer 'leg': 2 layers have this name ('body/limbs/leg', 'fx/leg') and none is at the top level"},
        {{"--layer", "body/arm"}, {"body/arm"}, ""},
        {{"--layer", "body/*"}, {"body/arm", "body/limbs/leg", "body/limbs/tip"}, ""},
        {{"--layer", "*/arm"}, {"body/arm", "fx/arm"}, ""},
        {{"--layer", "*"}, kImagePaths, ""},
        {{"--ignore-layer", "body/*"}, {"back", "arm"}, ""},
        {{"--ignore-layer", "body/arm"}, {"back", "body/limbs/leg", "body/limbs/tip", "arm"}, ""},
        {{"--ignore-layer", "arm"}, {"back", "body/arm", "body/limbs/leg", "body/limbs/tip"}, "--ignore-layer 'arm': 3 layers"},
        {{"--layer", "back"}, {"back"}, ""},
        {{"--layer", "tip"}, {"body/limbs/tip"}, ""},
        {{"--layer", "limbs"}, {"body/limbs/leg", "body/limbs/tip"}, ""},
        {{"--layer", "cape"}, {"cape"}, ""},
        {{"--layer", "fx/arm"}, {"fx/arm"}, ""},
        {{"--layer", "fx"}, {"fx/arm", "fx/leg"}, ""},
        {{"--layer", "body", "--ignore-layer", "body/limbs"}, {"body/arm"}, ""},
        {{"--layer", "arm", "-q"}, {"arm"}, ""},
    };
    // Every run overwrites the same f.png, so the status is asserted before the file is read;
    // otherwise a failed run could be judged by the previous case's image.
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-o", (dir / "f.png").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = Run(args);
        const std::string where = testing::PrintToString(c.args);
        ASSERT_EQ(r.status, 0) << where << "\n" << r.err;
        const asefile::RgbaImage png = flatten::ReadPng((dir / "f.png").string());
        std::vector<std::string> drawn;
        // Pixel i belongs to kImagePaths[i], so the drawn names come out in the same bottom to top
        // order as the expected lists.
        for (size_t i = 0; i < kImagePaths.size(); ++i)
            if (png.pixels.at(i).a != 0) drawn.push_back(kImagePaths[i]);
        EXPECT_EQ(drawn, c.drawn) << where;
        const size_t first = r.err.find("warning: ");
        if (c.warning.empty()) {
            EXPECT_EQ(first, std::string::npos) << where << "\n" << r.err;
        } else {
            EXPECT_NE(r.err.find("warning: " + c.warning), std::string::npos) << where << "\n" << r.err;
            // Searching again from just after the first hit proves that there is no second
            // warning.
            EXPECT_EQ(r.err.find("warning: ", first + 1), std::string::npos) << "one line only: " << where << "\n" << r.err;
        }
    }
}

// Names with '/' or '*' in them still name the one layer that has them.
TEST(LayerSelectionNames, ALayersOwnNameIsTakenLiterally) {
    using namespace asefile::writer;
    // Read as a wildcard, * would draw all three layers, and read as a path, x/y would look for a
    // group x that does not exist. One drawn pixel per run shows that the literal name won.
    DocumentSpec d;
    d.width = 3;
    d.height = 1;
    d.layers = {Layer("*"), Layer("x/y"), Layer("z")};
    FrameSpec frame;
    for (uint16_t i = 0; i < 3; ++i) frame.cels.push_back(ImageCel(i, int16_t(i), 0, 1, 1, {200, 100, 0, 255}));
    d.frames = {frame};
    ScratchDir dir;
    const fs::path input = dir.Write("names.aseprite", Write(d));
    for (const auto& [name, pixel] : std::vector<std::pair<std::string, size_t>>{{"*", 0}, {"x/y", 1}}) {
        RunResult r = ExportInProcess({input.string(), "-q", "--layer", name, "-o", (dir / "f.png").string()});
        ASSERT_EQ(r.status, 0) << name << "\n" << r.err;
        const asefile::RgbaImage png = flatten::ReadPng((dir / "f.png").string());
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(png.pixels.at(i).a != 0, i == pixel) << name << " pixel " << i;
    }
}

// Unlike the shared name leg, which only warns and still writes an empty frame, a filter that fits
// no layer ends the run with status 2. The wording says name for a plain word and path once the
// filter has a slash.
TEST_F(LayerSelection, FiltersNoLayerHasAreRefused) {
    for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--layer", "nope"}, "--layer 'nope': no layer has this name"},
             {{"--layer", "body/nope"}, "--layer 'body/nope': no layer has this path"},
             {{"--ignore-layer", "nope/*"}, "--ignore-layer 'nope/*': no layer has this path"},
         }) {
        std::vector<std::string> all = {"-o", (dir / "f.png").string()};
        all.insert(all.end(), args.begin(), args.end());
        RunResult r = Run(all);
        EXPECT_EQ(r.status, 2) << message;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        // The fixture's directory is new for this test, so a file here could only come from one of
        // the refused runs.
        EXPECT_FALSE(fs::exists(dir / "f.png"));
    }
}

}  // namespace
}  // namespace flattener_test
