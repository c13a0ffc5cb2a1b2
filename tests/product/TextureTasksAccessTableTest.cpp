// The low-bit table of version and word (TextureTasksAccessTable.h) through the shared
// object. The library picks its processor target per call: small calls take SSE2 without
// asking, large ones the widest the processor has (the hosted build's copy of the table
// forces each target).
#include "TextureTasksAccessTable.h"

namespace {

using access_table::AccessTable;

class AccessTableTest : public host::HostTest {
protected:
    AccessTable Table(const std::string& where) {
        access_table::TextureEntries entries;
        entries.addOpacity = lib->TextureTasks.AddOpacity;
        entries.flipTextureY = lib->TextureTasks.FlipTextureY;
        entries.mergeTextures = lib->TextureTasks.MergeTextures;
        entries.getCombinedRect = lib->TextureTasks.GetCombinedRect;
        entries.bind = [] { host::SharedLibrary().initialize(host::HostResolver()); };
        return AccessTable(entries, where);
    }
};

TEST_F(AccessTableTest, SmallCallsOnSse2) {
    Table("SSE2").Run({.opacityPixels = 37, .flipWidth = 7, .flipHeight = 5, .mergeSide = 5, .combinedRect = true});
}

TEST_F(AccessTableTest, SeveralOpacityBatchesOnSse2) { Table("SSE2").Run({.opacityPixels = 2 * 4096 + 37}); }

// Enough work for the library to ask the processor for its widest vectors.
TEST_F(AccessTableTest, LargeCallsOnTheWidestTarget) {
    Table("widest target").Run({.opacityPixels = 8 * 4096 + 37, .mergeSide = 64});
}

}  // namespace
