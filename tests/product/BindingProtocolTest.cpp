// korro.initialize, the binders and the static initialisers, seen from the host: which
// names are asked for in which order, and what ends up in the service slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "host/testing/HostTest.h"

namespace {

using host::ResolverCalls;
using host::ServiceName;

// The services each module's binder resolves, from the module table.
const std::vector<std::vector<int>>& ModuleServices() {
    // Each table row expands to its trailing arguments alone, so the entry at index m - 1 lists
    // the service numbers of module m, provided the rows stand in module order.
    static const std::vector<std::vector<int>> services = {
#define KORRO_MODULE(number, hash, cls, method, signature, ...) {__VA_ARGS__},
#include "korro/ModuleTable.def"
#undef KORRO_MODULE
    };
    return services;
}

std::vector<std::string> NamesOf(const std::vector<int>& services) {
    std::vector<std::string> names;
    for (int s : services) names.push_back(ServiceName(s));
    return names;
}

// Distinct addresses that are never called: answers for checking where slots come from.
char fakeServices[host::kServiceCount + 1];
// The array has one char more than there are services, so service numbers from 1 up to
// kServiceCount itself stay inside it and index 0 goes unused.
void* FakeService(int s) { return &fakeServices[s]; }
char sentinel;

class Binding : public host::HostTest {
protected:
    // Other tests of this process use the shared library with the host's own binding.
    void TearDown() override {
        // The slots may hold the sentinel, fake addresses or null here, and a later test whose
        // library call goes through one would jump there.
        host::RebindSharedLibrary();
        HostTest::TearDown();
    }

    void FillSlotsWithSentinel() {
        for (int s = 1; s <= host::kServiceCount; ++s) *lib->slots[s] = &sentinel;
    }
};

TEST_F(Binding, InitializeAsksSixtyThreeNamesInModuleThenServiceOrder) {
    lib->initialize(host::HostResolver());
    std::vector<std::string> calls = ResolverCalls();

    // Stops the test on a short list, because the slice of the first thirteen names below would
    // read past its end.
    ASSERT_EQ(63u, calls.size());
    EXPECT_EQ("korro_abort", calls.front());
    std::vector<std::string> moduleOne(calls.begin(), calls.begin() + 13);
    std::vector<std::string> allThirteen;
    for (int s = 1; s <= 13; ++s) allThirteen.push_back(ServiceName(s));
    EXPECT_EQ(allThirteen, moduleOne);

    std::vector<std::string> expected;
    for (const std::vector<int>& services : ModuleServices())
        for (const std::string& name : NamesOf(services)) expected.push_back(name);
    EXPECT_EQ(expected, calls);

    // Fixed by the protocol independently of the table, so a wrong table row shows here.
    const std::map<int, int> timesAsked = {{1, 41}, {2, 2}, {3, 1},  {4, 1},  {5, 2},  {6, 2}, {7, 2},
                                           {8, 2},  {9, 1}, {10, 1}, {11, 1}, {12, 4}, {13, 3}};
    // The thirteen counts add up to 63, the length asserted above (41 for service 1 and 22 for the
    // rest), so when they all match there is no room for any other name.
    for (auto [service, times] : timesAsked)
        EXPECT_EQ(times, std::count(calls.begin(), calls.end(), ServiceName(service))) << ServiceName(service);
}

TEST_F(Binding, EachBinderAsksForItsModuleServicesAndStoresOnlyThose) {
    for (int m = 1; m <= host::kModuleCount; ++m) {
        SCOPED_TRACE("module " + std::to_string(m) + " " + host::ModuleHash(m));
        const std::vector<int>& services = ModuleServices()[m - 1];
        FillSlotsWithSentinel();
        host::ClearResolverCalls();

        lib->binders[m - 1](host::HostResolver());

        EXPECT_EQ(NamesOf(services), ResolverCalls());
        for (int s = 1; s <= host::kServiceCount; ++s) {
            // If a module had services {1, 12}, slots 1 and 12 would have to hold the host's
            // addresses and the others still the sentinel, so a missed store and a stray one both
            // show.
            bool bound = std::find(services.begin(), services.end(), s) != services.end();
            EXPECT_EQ(bound ? host::ServiceAddress(korro::Service(s)) : &sentinel, *lib->slots[s]) << "slot " << s;
        }
    }
}

TEST_F(Binding, SlotsHoldTheAnswersAndASecondRunOverwritesEveryOne) {
    lib->initialize(host::HostResolver());
    for (int s = 1; s <= host::kServiceCount; ++s)
        EXPECT_EQ(host::ServiceAddress(korro::Service(s)), *lib->slots[s]) << ServiceName(s);
    std::vector<std::string> firstRun = ResolverCalls();

    // Each answer now differs from the first run's and from the other services', so a slot that
    // kept its old address or took a neighbour's is told apart.
    for (int s = 1; s <= host::kServiceCount; ++s) host::OverrideAnswer(ServiceName(s), FakeService(s));
    host::ClearResolverCalls();
    lib->initialize(host::HostResolver());

    EXPECT_EQ(firstRun, ResolverCalls());
    for (int s = 1; s <= host::kServiceCount; ++s) EXPECT_EQ(FakeService(s), *lib->slots[s]) << ServiceName(s);
}

TEST_F(Binding, NullAnswersForAllButAbortLeaveServiceFreeEntriesWorking) {
    korro::Color32 below{10, 200, 30, 128}, above{250, 20, 90, 77}, blended{};
    // The results up to the rebinding serve as the reference for the same calls afterwards.
    // FitRectInsideRect writes into its first argument, which is why the second round starts from
    // a fresh baseAgain.
    lib->PixelBlends.Normal(&below, &above, &blended);
    const uint8_t product = lib->PixelBlends.MultiplyUnsignedByte(200, 100);
    korro::RectInt base{0, 0, 4, 4}, other{-2, 3, 1, 5};
    lib->TextureTasks.FitRectInsideRect(&base, &other);

    host::AnswerNullForAllExcept({"korro_abort"});
    lib->initialize(host::HostResolver());
    ASSERT_EQ(63u, ResolverCalls().size());
    EXPECT_EQ(host::ServiceAddress(korro::Service::Abort), *lib->slots[1]);
    // A null answer is stored like any other and replaces the earlier address; it does not end the
    // run either, since all 63 names were asked.
    for (int s = 2; s <= host::kServiceCount; ++s) EXPECT_EQ(nullptr, *lib->slots[s]) << ServiceName(s);

    korro::Color32 blendedAgain{};
    lib->PixelBlends.Normal(&below, &above, &blendedAgain);
    EXPECT_EQ(blended, blendedAgain);
    EXPECT_EQ(product, lib->PixelBlends.MultiplyUnsignedByte(200, 100));
    korro::RectInt baseAgain{0, 0, 4, 4};
    lib->TextureTasks.FitRectInsideRect(&baseAgain, &other);
    EXPECT_EQ(base.x, baseAgain.x);
    EXPECT_EQ(base.y, baseAgain.y);
    EXPECT_EQ(base.width, baseAgain.width);
    EXPECT_EQ(base.height, baseAgain.height);

    // Only the abort service lies on a bounds failure's path.
    host::HostArray<korro::RectInt> empty(0);
    korro::RectInt combined{};
    // With length 0 even the first element is out of range, so this call has to reach a service
    // while the other slots are null.
    EXPECT_THROW(lib->TextureTasks.GetCombinedRect(empty.get(), &combined), host::AbortException);
}

TEST_F(Binding, StaticInitialisersHaveNoEffect) {
    FillSlotsWithSentinel();
    host::StartRecording();
    // The slots are full of the sentinel at this point, so a store of any other value, null
    // included, would show.
    for (auto* statics : lib->statics) statics();
    for (int s = 1; s <= host::kServiceCount; ++s) EXPECT_EQ(&sentinel, *lib->slots[s]) << "slot " << s;
    EXPECT_TRUE(ResolverCalls().empty());
    EXPECT_TRUE(host::RecordedCalls().empty()) << host::Describe(host::RecordedCalls());
}

}  // namespace
