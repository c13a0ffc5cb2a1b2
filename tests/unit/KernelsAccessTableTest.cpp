// The low-bit table of version and word (tests/product/TextureTasksAccessTable.h) on the
// hosted build with each vector target forced, so that AVX2 is covered on a processor that
// has AVX-512 and every size takes the forced target; and the combined read-and-write test on
// its own over every low-bit pattern, at the project's optimisation level.
#include "Editor/Tasks/TextureTasks.h"
#include "tests/product/TextureTasksAccessTable.h"
#include "tests/unit/KernelsHostedTest.h"

namespace kernels_test {
namespace {

using access_table::AccessTable;
using korro::MergeOutput;
using korro::NativeArray;
namespace tasks = korro::TextureTasks;

class KernelsAccessTableTest : public KernelsHostedTest {};

TEST_P(KernelsAccessTableTest, EveryLowBitPatternOnEveryBatchedPath) {
    korro::Kernels::ForceTarget(GetParam());
    access_table::TextureEntries entries;
    entries.addOpacity = [](NativeArray* t, float opacity) { tasks::AddOpacity(*t, opacity); };
    entries.flipTextureY = [](NativeArray* t, korro::int2* size) { tasks::FlipTextureY(*t, *size); };
    entries.mergeTextures = [](NativeArray* t, NativeArray* s, NativeArray* m, MergeOutput* o) {
        tasks::MergeTextures(*t, *s, *m, *o);
    };
    entries.getCombinedRect = [](NativeArray* rects, korro::RectInt* out) { tasks::GetCombinedRect(*rects, *out); };
    entries.bind = [] { host::BindHostedLibrary(); };
    AccessTable table(entries, TargetName(GetParam()));
    table.Run({.opacityPixels = 37, .flipWidth = 7, .flipHeight = 5, .mergeSide = 6, .combinedRect = true});
    table.Run({.opacityPixels = 2 * 4096 + 37});
}

KORRO_EVERY_VECTOR_TARGET(KernelsAccessTableTest);

// Kept out of line with its inputs read through volatile, so the compiler sees neither the
// patterns nor the caller and compiles the test as the library's batch checks do.
[[gnu::noinline]] bool BothTestsPass(const korro::AtomicSafetyHandle& handle) { return korro::ReadAndWriteTestsPass(handle); }

TEST(ReadAndWriteTest, PassesOnlyWhereTheReadAndTheWriteTestBothPass) {
    for (uint32_t v = 0; v < 8; ++v)
        for (uint32_t w = 0; w < 8; ++w) {
            volatile uint32_t version = 0x5a0c8u | v, word = 0x5a0c8u | w;
            uint32_t cell = word;
            const korro::AtomicSafetyHandle handle{&cell, version, 0};
            // Bit 0 of the word withdraws reading, bit 1 writing, bit 2 nothing; the version's
            // low bits must match the word's as each test sees them.
            const bool read = v == (w & 1u), write = v == (w & 2u);
            EXPECT_EQ(BothTestsPass(handle), read && write) << "version bits " << v << ", word bits " << w;
        }
}

}  // namespace
}  // namespace kernels_test
