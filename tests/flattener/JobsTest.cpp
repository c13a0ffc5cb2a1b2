// How many frames run at once, and what a failed allocation says: the affinity mask counts
// the cores, the memory budget lowers or refuses the jobs, and an allocation the host
// refuses names what was being made and its size.
#include <gtest/gtest.h>
#include <sched.h>

#include "FlattenerTestSupport.h"
#include "asefile/OutOfMemory.h"
#include "asefile/ReadError.h"
#include "flatten/LimitHint.h"
#include "flatten/plan/Resources.h"
#include "host/testing/Host.h"

namespace flattener_test {
namespace {

TEST(Jobs, AllowedCoresFollowTheAffinityMask) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    int first = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE && first < 0; ++cpu)
        if (CPU_ISSET(cpu, &saved)) first = cpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned underMask = flatten::AllowedCores();
    const unsigned chosen = flatten::ChooseJobs(0, 100, 1, 0, 1000).jobs;
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(underMask, 1u);
    EXPECT_EQ(chosen, 1u);
    EXPECT_EQ(flatten::AllowedCores(), unsigned(CPU_COUNT(&saved)));
}

TEST(Jobs, TheMemoryBudgetLowersAskedForJobsWithANoteAndRefusesWhenOneDoesNotFit) {
    struct Case {
        unsigned requested;
        size_t frames;
        uint64_t perJob, shared, budget;
        unsigned jobs;
        bool noted;
    };
    const unsigned cores = flatten::AllowedCores();
    for (const Case& c : std::vector<Case>{
             {8, 100, 100, 0, 1000, 8, false},  // fits
             {8, 3, 100, 0, 1000, 3, false},    // no more jobs than frames
             {8, 100, 100, 0, 450, 4, true},    // lowered, and said
             {8, 100, 100, 250, 450, 2, true},  // the sheet takes its share first
             {0, 100, 100, 0, 100000, std::min(cores, 100u), false},
             {0, 100, 100, 0, 150, 1, false},  // chosen for the user: lowered without a note
         }) {
        const flatten::JobChoice choice = flatten::ChooseJobs(c.requested, c.frames, c.perJob, c.shared, c.budget);
        EXPECT_EQ(choice.jobs, c.jobs) << c.requested << " jobs in " << c.budget;
        EXPECT_EQ(!choice.note.empty(), c.noted) << choice.note;
    }
    try {
        flatten::ChooseJobs(4, 10, 300, 100, 350);
        FAIL() << "one job over the budget was accepted";
    } catch (const asefile::LimitError& e) {
        EXPECT_EQ(e.kind, asefile::LimitKind::MemoryBytes);
        EXPECT_EQ(flatten::WithLimitHint(e),
                  "flattening with one job needs about 400 bytes, above the limit of 350 bytes (raise it with --max-memory)");
    }
}

TEST(Jobs, AnAllocationTheHostRefusesNamesWhatWasBeingMadeAndItsSize) {
    asefile::writer::DocumentSpec d;
    d.width = d.height = 64;
    d.layers = {Layer("a")};
    d.frames = {asefile::writer::FrameSpec{100, {ImageCel(0, 0, 0, 8, 8, asefile::writer::Fill(64, {1, 2, 3, 255}))}, {}}};
    host::SetAllocationLimit(1000);  // the library's merged image is 16 KiB
    std::string message;
    try {
        Render(d);
    } catch (const asefile::OutOfMemory& e) {
        message = e.what();
    }
    host::ResetAllocator();
    EXPECT_EQ(message, "out of memory making the 64x64 merged image in MergeTextures (16 KiB)");
}

}  // namespace
}  // namespace flattener_test
