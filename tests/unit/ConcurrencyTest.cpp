// Every kind of entry from many threads at once on the hosted build, calling the methods
// directly; run it under ThreadSanitizer with the tsan preset.
#include "Editor/Tasks/PixelBlends.h"
#include "Editor/Tasks/TextureTasks.h"
#include "host/testing/HostTest.h"
#include "host/HostedBinding.h"
#include "tests/stress/ConcurrencyStress.h"

namespace {

using namespace korro;

stress::Entries HostedEntries() {
    return stress::Entries{
        {
#define KORRO_BLEND_MODE(number, name, ...) +[](Color32* p, Color32* i, Color32* o) { PixelBlends::name(*p, *i, *o); },
#include "korro/BlendModeTable.def"
#undef KORRO_BLEND_MODE
        },
        {&PixelBlends::MultiplyUnsignedByte, &PixelBlends::ScreenUnsignedByte, &PixelBlends::DivideUnsignedByte},
        +[](NativeArray* t, NativeArray* s, NativeArray* m, MergeOutput* o) { TextureTasks::MergeTextures(*t, *s, *m, *o); },
        +[](NativeArray* r, RectInt* c) { TextureTasks::GetCombinedRect(*r, *c); },
        +[](RectInt* b, RectInt* f) { TextureTasks::FitRectInsideRect(*b, *f); },
        +[](NativeArray* t, int2* s) { TextureTasks::FlipTextureY(*t, *s); },
        +[](NativeArray* t, float o) { TextureTasks::AddOpacity(*t, o); },
    };
}

class Concurrency : public host::HostTest {
protected:
    void SetUp() override {
        host::HostTest::SetUp();
        host::BindHostedLibrary();
    }
};

TEST_F(Concurrency, EveryEntryFromEightThreadsMatchesSingleThreadedRun) {
    // ThreadSanitizer slows the calls about tenfold; the interleavings, not the count, matter.
    stress::RunConcurrencyStress(HostedEntries(), stress::Settings{8, 200});
}

}  // namespace
