// Every kind of entry from many threads at once on the hosted build, calling the methods
// directly; run it under ThreadSanitizer with the tsan preset.
#include "Editor/Tasks/PixelBlends.h"
#include "Editor/Tasks/TextureTasks.h"
#include "host/HostTest.h"
#include "host/HostedBinding.h"
#include "tests/stress/ConcurrencyStress.h"

namespace {

using namespace korro;

#define KORRO_STRESS_BLEND(mode) +[](Color32* p, Color32* i, Color32* o) { PixelBlends::mode(*p, *i, *o); }

stress::Entries HostedEntries() {
    return stress::Entries{
        {KORRO_STRESS_BLEND(Normal), KORRO_STRESS_BLEND(Multiply), KORRO_STRESS_BLEND(Screen),
         KORRO_STRESS_BLEND(Overlay), KORRO_STRESS_BLEND(Darken), KORRO_STRESS_BLEND(Lighten),
         KORRO_STRESS_BLEND(ColorDodge), KORRO_STRESS_BLEND(ColorBurn), KORRO_STRESS_BLEND(HardLight),
         KORRO_STRESS_BLEND(SoftLight), KORRO_STRESS_BLEND(Difference), KORRO_STRESS_BLEND(Exclusion),
         KORRO_STRESS_BLEND(Hue), KORRO_STRESS_BLEND(Saturation), KORRO_STRESS_BLEND(ColorBlend),
         KORRO_STRESS_BLEND(Luminosity), KORRO_STRESS_BLEND(Addition), KORRO_STRESS_BLEND(Subtract),
         KORRO_STRESS_BLEND(Divide)},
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
