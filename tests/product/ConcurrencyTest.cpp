// Every kind of entry of the shared object from many threads at once.
#include "host/testing/HostTest.h"
#include "tests/stress/ConcurrencyStress.h"

namespace {

// The members are filled by position: first the blend entries in table order, then the three byte
// helpers, then the texture entries. Their order here must follow the declaration of
// stress::Entries.
stress::Entries ProductEntries(const host::Library& lib) {
    const auto& b = lib.PixelBlends;
    return stress::Entries{
        {
#define KORRO_BLEND_MODE(number, name, ...) b.name,
#include "korro/BlendModeTable.def"
#undef KORRO_BLEND_MODE
        },
        {b.MultiplyUnsignedByte, b.ScreenUnsignedByte, b.DivideUnsignedByte},
        lib.TextureTasks.MergeTextures,
        lib.TextureTasks.GetCombinedRect,
        lib.TextureTasks.FitRectInsideRect,
        lib.TextureTasks.FlipTextureY,
        lib.TextureTasks.AddOpacity,
    };
}

class Concurrency : public host::HostTest {};

TEST_F(Concurrency, EveryEntryFromEightThreadsMatchesSingleThreadedRun) {
    // The first setting is the thread count that the test's name promises, so change both
    // together.
    stress::RunConcurrencyStress(ProductEntries(*lib), stress::Settings{8, 800});
}

}  // namespace
