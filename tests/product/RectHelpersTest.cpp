// FitRectInsideRect and GetCombinedRect through the shared object: the edge rules with
// negative sizes and wrap-around, and GetCombinedRect's reads through the host's checks.
#include "TextureTasksTestSupport.h"

namespace {

using namespace texture_tasks_test;

// The entry updates the base rectangle through its pointer. Taking both by value means it works on
// copies, so the case tables stay intact for the failure messages.
RectInt Fit(RectInt base, RectInt toFitIn) {
    host::SharedLibrary().TextureTasks.FitRectInsideRect(&base, &toFitIn);
    return base;
}

class GetCombinedRectTest : public host::HostTest {
protected:
    RectInt Combine(HostArray<RectInt>& rects) {
        // A field the entry leaves unwritten would show up as -7, a value that none of the
        // expected rectangles contains.
        RectInt combined{-7, -7, -7, -7};
        lib->TextureTasks.GetCombinedRect(rects.get(), &combined);
        return combined;
    }
};

TEST(FitRectInsideRect, EdgeRulesWithNegativeSizesAndWrapAround) {
    struct Case {
        const char* what;
        RectInt base, toFitIn, expected;
    };
    // When a low edge moves, the far edge stays and the size is worked out again; when a high edge
    // moves, the size becomes that edge minus x. In "negative width, both edges" the low edge
    // first turns {10, -4} into x 0 and width 10, then the high edge 20 makes the width 20.
    const Case cases[] = {
        {"grows to cover", {0, 0, 4, 4}, {2, 2, 4, 4}, {0, 0, 6, 6}},
        {"low edges move, far edges stay", {5, 5, 2, 2}, {0, 0, 1, 1}, {0, 0, 7, 7}},
        {"empty rect pulls far edges", {0, 0, 2, 2}, {5, 5, 0, 0}, {0, 0, 5, 5}},
        {"contained: unchanged", {0, 0, 9, 9}, {2, 3, 1, 1}, {0, 0, 9, 9}},
        // xMax is measured from x, not xMin: the span 6..10 is lost.
        {"negative width, high edge", {10, 0, -4, 1}, {11, 0, 1, 1}, {10, 0, 2, 1}},
        {"negative width, low edge", {10, 0, -4, 1}, {2, 0, 1, 1}, {2, 0, 8, 1}},
        {"negative height, high edge", {0, 10, 1, -4}, {0, 11, 1, 1}, {0, 10, 1, 2}},
        {"negative height, low edge", {0, 10, 1, -4}, {0, 2, 1, 1}, {0, 2, 1, 8}},
        {"negative width kept when inside", {10, 0, -4, 1}, {7, 0, 2, 1}, {10, 0, -4, 1}},
        {"negative width, both edges", {10, 0, -4, 1}, {0, 0, 20, 1}, {0, 0, 20, 1}},
        {"negative width to fit in", {0, 0, 1, 1}, {5, 0, -3, 1}, {0, 0, 5, 1}},
        {"negative height to fit in", {0, 0, 1, 1}, {0, 5, 1, -3}, {0, 0, 1, 5}},
        // x + width wraps to kIntMin, so xMin is kIntMin and the new width wraps to -1.
        {"low edge wraps", {kIntMax - 1, 0, 1, 1}, {kIntMax, 0, 1, 1}, {kIntMin, 0, -1, 1}},
        {"width wraps", {-10, 0, 5, 1}, {kIntMax - 1, 0, 1, 1}, {-10, 0, kIntMin + 9, 1}},
        {"height wraps", {0, -10, 1, 5}, {0, kIntMax - 1, 1, 1}, {0, -10, 1, kIntMin + 9}},
        {"far edge wraps on low move", {0, 0, kIntMax, 1}, {-5, 0, 1, 1}, {-5, 0, kIntMin + 4, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(Fit(c.base, c.toFitIn), c.expected) << c.what;
}

// With both pointers on one rectangle, a write to the base would also change the rectangle being
// fitted. No edge lies outside itself, so nothing may be written that alters it, not even to turn
// a negative width positive.
TEST(FitRectInsideRect, SameRectangleAsBothArgumentsIsUnchanged) {
    // The last rectangle sits at the int limits without wrapping: kIntMax - 1 across, and kIntMin
    // + kIntMax = -1 down.
    for (RectInt rect : {RectInt{10, 0, -4, 1}, RectInt{1, 2, 3, 4}, RectInt{kIntMax, kIntMin, -1, kIntMax}}) {
        const RectInt before = rect;
        host::SharedLibrary().TextureTasks.FitRectInsideRect(&rect, &rect);
        EXPECT_EQ(rect, before);
    }
}

TEST_F(GetCombinedRectTest, FoldsInOrderAndCopiesASingleElementUnchanged) {
    HostArray<RectInt> union2{{0, 0, 4, 4}, {2, 2, 4, 4}};
    EXPECT_EQ(Combine(union2), (RectInt{0, 0, 6, 6}));
    HostArray<RectInt> single{{3, 4, -5, -6}};
    EXPECT_EQ(Combine(single), (RectInt{3, 4, -5, -6}));
    // Empty rectangles still count as points: (5, 5) stretches the first to {0, 0, 5, 5}, then x =
    // -1 moves the low edge while the far edge stays at 5, giving width 6.
    HostArray<RectInt> withEmpty{{0, 0, 2, 2}, {5, 5, 0, 0}, {-1, 1, 0, 0}};
    EXPECT_EQ(Combine(withEmpty), (RectInt{-1, 0, 6, 5}));
    // Order matters with negative sizes: the base keeps its width unless an edge test fires.
    HostArray<RectInt> negativeFirst{{10, 0, -4, 1}, {11, 0, 1, 1}};
    EXPECT_EQ(Combine(negativeFirst), (RectInt{10, 0, 2, 1}));
    // Here the negative rectangle is the one fitted in, so its full span 6..10 counts: x drops to
    // 6 and the far edge 12 stays, giving width 6 where the reverse order gave 2.
    HostArray<RectInt> negativeLast{{11, 0, 1, 1}, {10, 0, -4, 1}};
    EXPECT_EQ(Combine(negativeLast), (RectInt{6, 0, 6, 1}));
}

// The error comes from the read of element 0, before the first write to the result. Abort is the
// only service called, so the index is refused without any read check being asked for.
TEST_F(GetCombinedRectTest, EmptyArrayRaisesForIndexZeroAndLeavesResultUntouched) {
    HostArray<RectInt> empty;
    RectInt combined{1, 2, 3, 4};
    host::StartRecording();
    try {
        lib->TextureTasks.GetCombinedRect(empty.get(), &combined);
        FAIL() << "no error";
    } catch (const host::AbortException& e) {
        EXPECT_EQ(e.typeName, "System.IndexOutOfRangeException");
        EXPECT_EQ(e.message, "Index 0 is out of range of '0' Length.");
    }
    EXPECT_EQ(combined, (RectInt{1, 2, 3, 4}));
    EXPECT_EQ(host::RecordedServices(), Services({Service::Abort}));
}

TEST_F(GetCombinedRectTest, RestrictedRangeFailsAtFirstIndexOutsideWithEarlierElementsCombined) {
    HostArray<RectInt> rects{{0, 0, 1, 1}, {4, 4, 1, 1}, {-9, -9, 1, 1}};
    // Both bounds are inclusive, so elements 0 and 1 are accepted and the third read is the one
    // that fails.
    rects.Restrict(0, 1);
    RectInt combined{};
    try {
        lib->TextureTasks.GetCombinedRect(rects.get(), &combined);
        FAIL() << "no error";
    } catch (const host::AbortException& e) {
        EXPECT_EQ(e.typeName, "System.IndexOutOfRangeException");
        EXPECT_EQ(e.message,
                  "Index 2 is out of restricted IJobParallelFor range [0...1] in ReadWriteBuffer.\n" + kRestrictedSentence);
    }
    // The fold runs in the caller's rectangle, not in a local copy, so the union of the first two
    // elements is already there when the error is raised. Callers must not take the result as
    // untouched after a failure.
    EXPECT_EQ(combined, (RectInt{0, 0, 5, 5}));

    // Element 0 is read first whatever the accepted range.
    HostArray<RectInt> late{{0, 0, 1, 1}, {4, 4, 1, 1}};
    // Index 1 alone is accepted here, so the copy of element 0 that starts the fold already
    // throws.
    late.Restrict(1, 1);
    EXPECT_THROW(Combine(late), host::AbortException);
}

TEST_F(GetCombinedRectTest, EveryElementReadAsksTheHostWhenReadAccessIsWithdrawn) {
    HostArray<RectInt> rects{{0, 0, 1, 1}, {1, 1, 1, 1}, {2, 2, 1, 1}};
    host::StartRecording();
    // While access is granted the read test passes inside the library, so the host is not called
    // at all.
    EXPECT_EQ(Combine(rects), (RectInt{0, 0, 3, 3}));
    EXPECT_TRUE(host::RecordedCalls().empty()) << host::Describe(host::RecordedCalls());

    rects.DenyRead();
    // Allow lets the call continue after each failed read test, so the recording shows one
    // CheckRead per element: three elements, three calls. A single check for the whole array would
    // show only one.
    host::SetReadCheckAnswer(host::CheckAnswer::Allow);
    host::StartRecording();
    EXPECT_EQ(Combine(rects), (RectInt{0, 0, 3, 3}));
    EXPECT_EQ(host::RecordedServices(), Services({Service::CheckRead, Service::CheckRead, Service::CheckRead}));

    // Denied writes do not matter to a kernel that only reads.
    host::Grant(rects.handle());
    rects.DenyWrite();
    host::StartRecording();
    EXPECT_EQ(Combine(rects), (RectInt{0, 0, 3, 3}));
    EXPECT_TRUE(host::RecordedCalls().empty());

    // With the host's own judgement the first read is refused and nothing is written.
    host::Grant(rects.handle());
    rects.DenyRead();
    // The Allow answer set earlier would still let this read through, so the host has to go back
    // to judging the handle itself.
    host::SetReadCheckAnswer(host::CheckAnswer::Judge);
    RectInt combined{1, 2, 3, 4};
    EXPECT_THROW(lib->TextureTasks.GetCombinedRect(rects.get(), &combined), host::HostSafetyException);
    // The refusal comes before element 0 is copied, so unlike the restricted range there is no
    // partial union to see.
    EXPECT_EQ(combined, (RectInt{1, 2, 3, 4}));
}

}  // namespace
