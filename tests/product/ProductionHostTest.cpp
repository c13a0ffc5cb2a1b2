// The production host alone, as aseflatten and embedders bind it: the library gives the
// same results on its services as on the recorded ones, nothing is recorded, and refusals
// arrive as the host's exceptions.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "host/testing/HostTest.h"

namespace {

using host::HostArray;
using korro::Color32;
using korro::RectInt;
using korro::Service;

void* ResolveProduction(const char* name) {
    Service service = host::ServiceNamed(name);
    return int(service) ? host::ProductionServiceAddress(service) : nullptr;
}

// Merges two layers, flips the result and fades it: every service but the job and temp
// paths is reached. Returns the final pixels.
std::vector<Color32> MergeFlipFade(host::Library& lib) {
    HostArray<Color32> bottom({{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {9, 9, 9, 255}});
    HostArray<Color32> top({{128, 128, 128, 200}});
    HostArray<uint64_t> textures({uint64_t(uintptr_t(bottom.data())), uint64_t(uintptr_t(top.data()))});
    HostArray<RectInt> sizes({{0, 0, 2, 2}, {1, 1, 1, 1}});
    HostArray<int32_t> modes({0, 1});
    korro::MergeOutput output{};
    lib.TextureTasks.MergeTextures(textures.get(), sizes.get(), modes.get(), &output);
    HostArray<Color32> merged = HostArray<Color32>::Adopt(output.texture);
    korro::int2 size{2, 2};
    lib.TextureTasks.FlipTextureY(merged.get(), &size);
    lib.TextureTasks.AddOpacity(merged.get(), 0.5f);
    return merged.values();
}

class ProductionHost : public host::HostTest {
protected:
    void BindProduction() {
        lib->initialize(&ResolveProduction);
        for (int s = 1; s <= host::kServiceCount; ++s)
            ASSERT_EQ(host::ProductionServiceAddress(Service(s)), *lib->slots[s]) << host::ServiceName(s);
    }
};

TEST_F(ProductionHost, GivesTheRecordedHostsResultsAndRecordsNothing) {
    const std::vector<Color32> recorded = MergeFlipFade(*lib);
    BindProduction();
    host::StartRecording();
    EXPECT_EQ(MergeFlipFade(*lib), recorded);
    EXPECT_TRUE(host::RecordedCalls().empty()) << host::Describe(host::RecordedCalls());
}

TEST_F(ProductionHost, RefusalsArriveAsTheHostsExceptions) {
    BindProduction();
    struct Case {
        const char* name;
        std::function<void(HostArray<Color32>&)> shape;
        Service refusing;
    };
    const Case cases[] = {
        {"read withdrawn", [](HostArray<Color32>& a) { a.DenyRead(); }, Service::CheckRead},
        {"write withdrawn", [](HostArray<Color32>& a) { a.DenyWrite(); }, Service::CheckWrite},
        {"stale", [](HostArray<Color32>& a) { a.Stale(); }, Service::CheckRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostArray<Color32> image({{1, 2, 3, 4}});
        c.shape(image);
        try {
            lib->TextureTasks.AddOpacity(image.get(), 0.5f);
            ADD_FAILURE() << "the host let the access through";
        } catch (const host::HostSafetyException& e) {
            EXPECT_EQ(c.refusing, e.service);
        }
    }
    // The library's own refusal: creating an array inside a job.
    HostArray<uint64_t> textures(0);
    HostArray<RectInt> sizes({{0, 0, 2, 2}});
    HostArray<int32_t> modes(0);
    korro::MergeOutput output{};
    host::ScopedJob job;
    try {
        lib->TextureTasks.MergeTextures(textures.get(), sizes.get(), modes.get(), &output);
        ADD_FAILURE() << "created an array inside a job";
    } catch (const host::AbortException& e) {
        EXPECT_EQ("Jobs can only create Temp memory", e.message);
    }
    AllowLeaks();  // the refused creation abandons its block by design
}

}  // namespace
