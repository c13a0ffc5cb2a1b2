#pragma once
// GoogleTest fixture for tests through the host: a clean host and the normal binding before
// each test; afterwards no allocator errors and no blocks left from the test, unless the
// test allowed them (e.g. a refused call that abandons its block by design).
#include <gtest/gtest.h>

#include "host/testing/Host.h"

namespace host {

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetHost();
        lib = &SharedLibrary();
        RebindSharedLibrary();
        ClearResolverCalls();
        mark_ = AllocationMark();
    }

    void TearDown() override {
        EXPECT_TRUE(AllocatorErrors().empty()) << Describe(AllocatorErrors());
        std::vector<LiveBlock> left = LiveBlocksSince(mark_);
        if (!leaksAllowed_) {
            EXPECT_TRUE(left.empty()) << "blocks left by the test:\n" << Describe(left);
        }
        ReleaseLiveBlocksSince(mark_);
        ResetHost();
    }

    // The blocks still live that were allocated during this test.
    std::vector<LiveBlock> BlocksSinceStart() const { return LiveBlocksSince(mark_); }
    void AllowLeaks() { leaksAllowed_ = true; }

    Library* lib = nullptr;

private:
    uint64_t mark_ = 0;
    bool leaksAllowed_ = false;
};

}  // namespace host
