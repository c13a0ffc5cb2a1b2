// End to end through the host stand-in: load, bind, composite two layers with the real
// shared object, and give back every block the library allocated.
#include <gtest/gtest.h>

#include <vector>

#include "host/HostTest.h"

namespace {

using korro::Color32;
using korro::RectInt;

class Smoke : public host::HostTest {};

TEST_F(Smoke, TwoLayerMergeThroughTheLoadedLibrary) {
    // One row, so the vertical order of the layer blocks does not matter here.
    host::HostArray<Color32> bottom({{200, 100, 50, 255}, {1, 2, 3, 255}});
    host::HostArray<Color32> top({{10, 20, 30, 65}, {0, 0, 0, 0}});
    host::HostArray<const Color32*> textures({bottom.data(), top.data()});
    host::HostArray<RectInt> sizes({{0, 0, 2, 1}, {0, 0, 2, 1}});
    host::HostArray<korro::BlendModes> modes({korro::BlendModes::Normal, korro::BlendModes::Normal});
    korro::MergeOutput output{};

    lib->TextureTasks.MergeTextures(textures.get(), sizes.get(), modes.get(), &output);
    host::HostArray<Color32> merged = host::HostArray<Color32>::Adopt(output.texture);

    EXPECT_EQ(0, output.rect.x);
    EXPECT_EQ(0, output.rect.y);
    EXPECT_EQ(2, output.rect.width);
    EXPECT_EQ(1, output.rect.height);
    EXPECT_EQ(4, merged.record().allocator);
    EXPECT_EQ((std::vector<Color32>{{152, 79, 45, 254}, {1, 2, 3, 255}}), merged.values());
}

}  // namespace
