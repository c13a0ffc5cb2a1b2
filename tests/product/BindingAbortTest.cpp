// Leaving the library: an abort from deep inside an entry, and the host's own refusals,
// unwind through the library's frames into the host, which can go on calling the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "host/testing/HostTest.h"

namespace {

using host::AbortException;
using host::HostArray;
using korro::Color32;
using korro::RectInt;
using korro::Service;

class BindingAbort : public host::HostTest {};

TEST_F(BindingAbort, OutOfRangeReportFromAnElementReadArrivesWithItsExactTexts) {
    HostArray<RectInt> rects({{0, 0, 1, 1}, {1, 1, 1, 1}, {2, 2, 1, 1}});
    rects.Restrict(1, 2);
    RectInt combined{};
    try {
        lib->TextureTasks.GetCombinedRect(rects.get(), &combined);
        FAIL() << "returned from a refused read";
    } catch (const AbortException& e) {
        EXPECT_EQ("System.IndexOutOfRangeException", e.typeName);
        EXPECT_EQ(
            "Index 0 is out of restricted IJobParallelFor range [1...2] in ReadWriteBuffer.\n"
            "ReadWriteBuffers are restricted to only read & write the element at the job index. You can use double "
            "buffering strategies to avoid race conditions due to reading & writing in parallel to the same elements "
            "from a job.",
            e.message);
    }
    // The library holds no state: the next call works normally.
    rects.Restrict(0, 2);
    lib->TextureTasks.GetCombinedRect(rects.get(), &combined);
    EXPECT_EQ(3, combined.width);
}

TEST_F(BindingAbort, AbortIsTheLastServiceTheCallReaches) {
    // Creating an array inside a job is refused after the block and handle were issued.
    HostArray<const Color32*> textures(0);
    HostArray<RectInt> sizes({{0, 0, 2, 2}});
    HostArray<korro::BlendModes> modes(0);
    korro::MergeOutput output{};
    host::StartRecording();
    {
        host::ScopedJob job;
        EXPECT_THROW(lib->TextureTasks.MergeTextures(textures.get(), sizes.get(), modes.get(), &output), AbortException);
    }
    std::vector<host::ServiceCall> calls = host::RecordedCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(Service::Abort, calls.back().service) << host::Describe(calls);
    EXPECT_EQ("Jobs can only create Temp memory", calls.back().message);
    EXPECT_EQ(1, std::count_if(calls.begin(), calls.end(), [](auto& c) { return c.service == Service::Abort; }));
    AllowLeaks();  // the refused creation abandons its block by design
}

TEST_F(BindingAbort, HostRefusalUnwindsThroughTheLibraryWithACopyOfTheHandle) {
    HostArray<Color32> texture({{1, 2, 3, 200}, {4, 5, 6, 100}});
    texture.DenyWrite();
    host::StartRecording();
    try {
        lib->TextureTasks.AddOpacity(texture.get(), 0.5f);
        FAIL() << "returned from a refused write";
    } catch (const host::HostSafetyException& e) {
        EXPECT_EQ(Service::CheckWrite, e.service);
    }
    std::vector<host::ServiceCall> calls = host::RecordedCalls();
    ASSERT_EQ(1u, calls.size()) << host::Describe(calls);
    EXPECT_EQ(Service::CheckWrite, calls[0].service);
    EXPECT_NE(static_cast<const void*>(&texture.record().safety), calls[0].address);
    EXPECT_EQ(texture.handle().versionCell, calls[0].handle.versionCell);
    EXPECT_EQ(texture.handle().version, calls[0].handle.version);
    EXPECT_EQ(texture.handle().hostTag, calls[0].handle.hostTag);
    EXPECT_EQ(200, texture[0].a) << "nothing may be written before the refused write";
}

}  // namespace
