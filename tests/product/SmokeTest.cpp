// End to end through the testing host: load, bind, composite two layers with the real
// shared object, and give back every block the library allocated.
#include <gtest/gtest.h>

#include <vector>

#include "host/testing/HostTest.h"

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

TEST_F(Smoke, FlippedArrayReplacesTheCallersRecordAndTheOldOneIsFreed) {
    host::HostArray<Color32> image({{1, 1, 1, 255}, {2, 2, 2, 255}, {3, 3, 3, 255}, {4, 4, 4, 255}});
    void* before = image.record().buffer;
    korro::int2 size{2, 2};

    lib->TextureTasks.FlipTextureY(image.get(), &size);

    EXPECT_NE(before, image.record().buffer);
    EXPECT_EQ(0u, host::SerialOf(before)) << "the old block is still live";
    EXPECT_EQ((std::vector<Color32>{{3, 3, 3, 255}, {4, 4, 4, 255}, {1, 1, 1, 255}, {2, 2, 2, 255}}), image.values());
    // The fixture checks that the new block goes back with the HostArray.
}

}  // namespace
