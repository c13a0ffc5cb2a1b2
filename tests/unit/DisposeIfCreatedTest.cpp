// DisposeIfCreated: disposes only a created array whose handle is still valid, and is
// silent otherwise.
#include <functional>

#include "Editor/Utilities/ImportUtilities.h"
#include "tests/unit/RuntimeHostedTest.h"

namespace runtime_test {
namespace {

using host::HostArray;

// Builds small arrays, puts each into a particular state, calls DisposeIfCreated on its record and
// compares the host services called, the record afterwards and the fate of the memory block. The
// first test walks a table of states that must not raise; the second takes a label that gets past
// the handle test and must end in an abort.
class DisposeIfCreatedTest : public RuntimeHostedTest {};

struct Case {
    const char* name;
    int32_t label;
    std::function<void(HostArray<int32_t>&)> shape;
    std::vector<Service> calls;
    // Whether the block itself is released; label 1 clears the record's buffer yet has false here.
    bool freed;
};

TEST_F(DisposeIfCreatedTest, DisposesOnlyCreatedArraysWithValidHandles) {
    // Compared as an ordered sequence, so a service added, dropped or moved fails the case.
    const std::vector<Service> freeing = {Service::IsDefaultValue, Service::CheckDeallocate, Service::IsTempMemoryHandle,
                                          Service::Release, Service::FreeTracked};
    auto keep = [](HostArray<int32_t>&) {};
    const Case cases[] = {
        {"created", 4, keep, freeing, true},
        {"low bits of the word set", 4, [](HostArray<int32_t>& a) { host::SetWordBits(a.handle(), 7); }, freeing, true},
        {"stale", 4, [](HostArray<int32_t>& a) { a.Stale(); }, {}, false},
        // No word to read: the all-zero handle a host gives by default is skipped like a stale one.
        {"default handle", 4, [](HostArray<int32_t>& a) { a.WithDefaultHandle(); }, {}, false},
        {"null cell, version 8",
         4,
         [](HostArray<int32_t>& a) {
             // The version is non-zero but there is no word to compare it with, so no service is
             // expected.
             a.WithHandle({nullptr, 8, 1});
         },
         {},
         false},
        {"stale, label 0", 0, [](HostArray<int32_t>& a) { a.Stale(); }, {}, false},
        // The handle of a record that is not created is not read: a default one has no word.
        {"not created, default handle", 4, [](HostArray<int32_t>& a) { a.WithNullBuffer().WithDefaultHandle(); }, {}, false},
        {"not created, stale", 4, [](HostArray<int32_t>& a) { a.WithNullBuffer().Stale(); }, {}, false},
        {"label 1", 1, keep, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostArray<int32_t> array(3, c.label);
        c.shape(array);
        // Copied after shape has run, so the expected record keeps the altered handle or null
        // buffer, and the old address outlives the call.
        const NativeArray before = array.record();
        auto raised = Recorded([&] { korro::ImportUtilities::DisposeIfCreated(array.record()); });
        // The message is streamed only on failure, so the empty optional is not dereferenced when
        // nothing was raised.
        EXPECT_FALSE(raised.has_value()) << raised->what();
        EXPECT_EQ(services(), c.calls) << described();
        NativeArray expected = before;
        if (c.freed) {
            expected.buffer = nullptr;
            expected.allocator = 0;
        } else if (c.label == 1) {
            // Only the pointer is cleared: the allocator stays 1, and the block keeps a non-zero
            // serial.
            expected.buffer = nullptr;
        }
        ExpectSameRecord(array.record(), expected);
        EXPECT_EQ(host::SerialOf(before.buffer) == 0, c.freed || before.buffer == nullptr);
    }
}

TEST_F(DisposeIfCreatedTest, ValidArraysWithRefusedLabelsStillRaise) {
    HostArray<int32_t> array(3, 64);
    auto raised = Recorded([&] { korro::ImportUtilities::DisposeIfCreated(array.record()); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->typeName, "System.InvalidOperationException");
    // The abort comes before CheckDeallocate, so nothing has been released.
    EXPECT_EQ(services(), (std::vector<Service>{Service::IsDefaultValue, Service::Abort}));
}

}  // namespace
}  // namespace runtime_test
