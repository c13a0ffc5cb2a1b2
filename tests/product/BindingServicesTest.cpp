// The host services as the library's slots hold them after binding: what the library can
// rely on when it calls them (alignment, tracking, version words, check answers, job flag).
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "host/testing/HostTest.h"

namespace {

using host::AtomicSafetyHandle;
using korro::Service;

using MallocFn = void* (*)(int64_t, int32_t, int32_t, int32_t);
using FreeFn = void (*)(void*, int32_t);
using HandleFn = void (*)(AtomicSafetyHandle*);
using HandleQueryFn = bool (*)(AtomicSafetyHandle*);
using JobFn = bool (*)();

class BindingServices : public host::HostTest {
protected:
    // The slot holds an untyped address, so Fn has to match the signature of the service asked
    // for; the cast hides a mismatch from the compiler. Each slots entry points at the library's
    // own variable, hence the extra dereference.
    template <class Fn>
    Fn Slot(Service service) const {
        return reinterpret_cast<Fn>(*lib->slots[int(service)]);
    }
    // The service fills the handle in place. The value returned is a copy that still points at the
    // same version cell, so later changes to that word are seen through every copy.
    AtomicSafetyHandle Created() const {
        AtomicSafetyHandle handle{};
        Slot<HandleFn>(Service::CreateHandle)(&handle);
        return handle;
    }
};

TEST_F(BindingServices, MallocTrackedHonoursAlignmentAndTracksEveryBlock) {
    host::StartRecording();
    for (int32_t alignment : {1, 2, 4, 8, 16, 64, 256, 4096}) {
        // Size 0 is held to the same rules as the others: a non-null, aligned block that is
        // tracked until it is freed.
        for (int64_t size : {0, 1, 100, 70000}) {
            SCOPED_TRACE(::testing::Message() << "size " << size << ", alignment " << alignment);
            void* block = Slot<MallocFn>(Service::MallocTracked)(size, alignment, 4, 0);
            ASSERT_NE(nullptr, block);
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % uintptr_t(alignment));
            std::vector<host::LiveBlock> live = BlocksSinceStart();
            // Each pass frees its block before the next one starts, so exactly one block is live
            // here.
            ASSERT_EQ(1u, live.size());
            EXPECT_EQ(block, live[0].address);
            EXPECT_EQ(size, live[0].size);
            EXPECT_EQ(4, live[0].label);
            Slot<FreeFn>(Service::FreeTracked)(block, 4);
            EXPECT_TRUE(BlocksSinceStart().empty());
        }
    }
    std::vector<host::ServiceCall> calls = host::RecordedCalls();
    // 8 alignments times 4 sizes, with one allocation and one free each, make 64 calls. Entries 0
    // and 1 are the pair from the first pass, with size 0 and alignment 1.
    ASSERT_EQ(64u, calls.size());
    EXPECT_EQ(Service::MallocTracked, calls[0].service);
    EXPECT_EQ(1, calls[0].alignment);
    EXPECT_EQ(4, calls[0].label);
    EXPECT_EQ(Service::FreeTracked, calls[1].service);
    EXPECT_EQ(calls[0].address, calls[1].address);
}

TEST_F(BindingServices, FreeErrorsAreRecordedWithoutHarm) {
    auto malloc = Slot<MallocFn>(Service::MallocTracked);
    auto free = Slot<FreeFn>(Service::FreeTracked);
    int notABlock = 0;
    void* twice = malloc(16, 4, 4, 0);
    free(twice, 4);
    // Nothing is allocated between the two frees, so the address cannot have been handed out again
    // and the second free is a true double free.
    free(twice, 4);
    free(&notABlock, 4);
    void* relabelled = malloc(16, 4, 4, 0);
    free(relabelled, 2);

    std::vector<host::AllocatorError> errors = host::AllocatorErrors();
    // Four frees give three errors, in call order: the first free of the block is correct, then
    // come the repeated one, the address of a local variable, and the block allocated under label
    // 4 but freed under 2.
    ASSERT_EQ(3u, errors.size()) << host::Describe(errors);
    EXPECT_EQ(host::AllocatorErrorKind::DoubleFree, errors[0].kind);
    EXPECT_EQ(host::AllocatorErrorKind::UnknownBlock, errors[1].kind);
    EXPECT_EQ(static_cast<void*>(&notABlock), errors[1].address);
    EXPECT_EQ(host::AllocatorErrorKind::LabelMismatch, errors[2].kind);
    EXPECT_EQ(2, errors[2].label);
    // The record keeps both labels: label is the one passed to the free, blockLabel the one the
    // block was allocated with.
    EXPECT_EQ(4, errors[2].blockLabel);
    // The errors were provoked on purpose, so they are dropped and none stays on record when the
    // test ends.
    host::ClearAllocatorErrors();
}

TEST_F(BindingServices, AllocationsCanBeMadeToFail) {
    auto malloc = Slot<MallocFn>(Service::MallocTracked);
    host::FailNextAllocations(2);
    EXPECT_EQ(nullptr, malloc(16, 4, 4, 0));
    // A request for zero bytes also uses up one of the two failures, so the third request is the
    // first to succeed.
    EXPECT_EQ(nullptr, malloc(0, 4, 4, 0));
    void* block = malloc(16, 4, 4, 0);
    EXPECT_NE(nullptr, block);
    host::SetAllocationLimit(1024);
    // One byte above the limit, so the request is too large by itself, whatever the live 16-byte
    // block counts for.
    EXPECT_EQ(nullptr, malloc(1025, 4, 4, 0));
    Slot<FreeFn>(Service::FreeTracked)(block, 4);
}

TEST_F(BindingServices, ConcurrentAllocationsStayConsistent) {
    auto malloc = Slot<MallocFn>(Service::MallocTracked);
    auto free = Slot<FreeFn>(Service::FreeTracked);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // Sizes run from 64 to 70. The eight threads make 16,000 allocations in total, each
            // freed at once by the thread that made it.
            for (int i = 0; i < 2000; ++i) free(malloc(64 + i % 7, 16, 4, 0), 4);
        });
    // The threads use malloc and free by reference, so they must end before these locals do; the
    // check for leftover blocks also needs all of them finished.
    for (std::thread& thread : threads) thread.join();
    EXPECT_TRUE(BlocksSinceStart().empty());
}

TEST_F(BindingServices, CreatedHandlesHaveTheirOwnWordsAndVersionsWithLowBitsClear) {
    AtomicSafetyHandle first = Created(), second = Created();
    for (const AtomicSafetyHandle& handle : {first, second}) {
        ASSERT_NE(nullptr, handle.versionCell);
        // A new handle starts with the low three bits of its version clear and with the same value
        // in its cell; the next test changes handles from this state.
        EXPECT_EQ(0u, handle.version & 7u);
        EXPECT_EQ(handle.version, *handle.versionCell);
    }
    EXPECT_NE(first.versionCell, second.versionCell);
    EXPECT_NE(first.hostTag, second.hostTag);
}

TEST_F(BindingServices, VersionWordControlsDecideTheLibrarysFastTests) {
    struct Case {
        const char* name;
        void (*change)(const AtomicSafetyHandle&);
        bool read, write, valid;
    };
    // The columns are the expected results of the read, write and validity tests. Denying one kind
    // of access leaves the other allowed and the handle valid, while invalidating fails all three.
    const Case cases[] = {
        {"Grant", host::Grant, true, true, true},
        {"DenyRead", host::DenyRead, false, true, true},
        {"DenyWrite", host::DenyWrite, true, false, true},
        {"SetNeutralBit", host::SetNeutralBit, true, true, true},
        {"Invalidate", host::Invalidate, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AtomicSafetyHandle handle = Created();
        // The copy is taken before the change and is the one tested, so the effect has to arrive
        // through the shared version cell, not through fields of the handle that was passed in.
        AtomicSafetyHandle copy = handle;
        c.change(handle);
        EXPECT_EQ(c.read, korro::ReadTestPasses(copy));
        EXPECT_EQ(c.write, korro::WriteTestPasses(copy));
        EXPECT_EQ(c.valid, korro::IsHandleValid(copy));
    }
    AtomicSafetyHandle released = Created();
    AtomicSafetyHandle copy = released;
    Slot<HandleFn>(Service::Release)(&released);
    // Joined with ||, so a single test that still passes on the released handle's copy is enough
    // to fail the expectation.
    EXPECT_FALSE(korro::ReadTestPasses(copy) || korro::WriteTestPasses(copy) || korro::IsHandleValid(copy));
}

TEST_F(BindingServices, HandleQueriesAnswerForDefaultAndTemporaryHandles) {
    auto isDefault = Slot<HandleQueryFn>(Service::IsDefaultValue);
    auto isTemp = Slot<HandleQueryFn>(Service::IsTempMemoryHandle);
    AtomicSafetyHandle zero{}, tagOnly{nullptr, 0, 1}, fresh = Created(), temp{};
    Slot<HandleFn>(Service::GetTempMemoryHandle)(&temp);

    EXPECT_TRUE(isDefault(&zero));
    // One non-zero field is enough for a handle not to count as the default value.
    EXPECT_FALSE(isDefault(&tagOnly));
    EXPECT_FALSE(isDefault(&fresh));
    EXPECT_TRUE(isTemp(&temp));
    EXPECT_EQ(host::kTempMemoryHostTag, temp.hostTag);
    EXPECT_TRUE(korro::IsHandleValid(temp));
    EXPECT_FALSE(isTemp(&fresh));
    EXPECT_FALSE(isTemp(&zero));
    host::MarkAsTempMemory(fresh);
    EXPECT_TRUE(isTemp(&fresh));

    // Releasing the shared temporary handle leaves it usable.
    Slot<HandleFn>(Service::Release)(&temp);
    // A handle from CreateHandle behaves differently: its copies fail the validity test once it is
    // released.
    EXPECT_TRUE(korro::IsHandleValid(temp));
}

TEST_F(BindingServices, CheckServicesAllowOrRefuseAsConfigured) {
    using host::CheckAnswer;
    struct Case {
        Service service;
        void (*configure)(CheckAnswer);
        CheckAnswer answer;
        void (*change)(const AtomicSafetyHandle&);
        bool refused;
    };
    // Judge decides by the state of the handle, and only the matching denial counts: DenyWrite
    // does not refuse a read check. Allow accepts even an invalidated handle, and Refuse rejects
    // even a granted one.
    const Case cases[] = {
        {Service::CheckRead, host::SetReadCheckAnswer, CheckAnswer::Judge, host::Grant, false},
        {Service::CheckRead, host::SetReadCheckAnswer, CheckAnswer::Judge, host::DenyRead, true},
        {Service::CheckRead, host::SetReadCheckAnswer, CheckAnswer::Judge, host::DenyWrite, false},
        {Service::CheckRead, host::SetReadCheckAnswer, CheckAnswer::Allow, host::Invalidate, false},
        {Service::CheckRead, host::SetReadCheckAnswer, CheckAnswer::Refuse, host::Grant, true},
        {Service::CheckWrite, host::SetWriteCheckAnswer, CheckAnswer::Judge, host::DenyWrite, true},
        {Service::CheckWrite, host::SetWriteCheckAnswer, CheckAnswer::Judge, host::DenyRead, false},
        {Service::CheckWrite, host::SetWriteCheckAnswer, CheckAnswer::Refuse, host::Grant, true},
        {Service::CheckDeallocate, host::SetDeallocateCheckAnswer, CheckAnswer::Allow, host::Invalidate, false},
        {Service::CheckDeallocate, host::SetDeallocateCheckAnswer, CheckAnswer::Judge, host::Invalidate, true},
        {Service::CheckDeallocate, host::SetDeallocateCheckAnswer, CheckAnswer::Refuse, host::Grant, true},
    };
    for (const Case& c : cases) {
        // The loop variable refers into the array, so the pointer difference is the index of the
        // case, starting at 0.
        SCOPED_TRACE(::testing::Message() << host::ShortServiceName(c.service) << " case " << (&c - cases));
        c.configure(c.answer);
        AtomicSafetyHandle handle = Created();
        c.change(handle);
        // Recording starts after the handle is created and changed, so the log is left with the
        // check alone.
        host::StartRecording();
        bool refused = false;
        try {
            Slot<HandleFn>(c.service)(&handle);
        } catch (const host::HostSafetyException& e) {
            refused = true;
            EXPECT_EQ(c.service, e.service);
        }
        EXPECT_EQ(c.refused, refused);
        std::vector<host::ServiceCall> calls = host::RecordedCalls();
        // A refused check throws but still leaves its entry in the log, so the count is one in
        // both outcomes.
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(c.service, calls[0].service);
        EXPECT_EQ(c.refused, calls[0].refused);
        EXPECT_EQ(handle.versionCell, calls[0].handle.versionCell);
        host::ResetHost();
    }
}

TEST_F(BindingServices, JobFlagBelongsToTheCallingThread) {
    auto isExecutingJob = Slot<JobFn>(Service::IsExecutingJob);
    EXPECT_FALSE(isExecutingJob());
    host::ScopedJob job;
    EXPECT_TRUE(isExecutingJob());
    // Starts as true, so the expectation below fails unless the other thread really stored false.
    bool seenElsewhere = true;
    // Joining in the same statement completes the write to the local variable before it is read.
    std::thread([&] { seenElsewhere = isExecutingJob(); }).join();
    EXPECT_FALSE(seenElsewhere);
}

}  // namespace
