#pragma once
// Fixture for tests of the runtime services on the hosted build: the testing host reset
// and bound to the library's service slots, with helpers to compare recorded service calls.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "entry/Initialize.h"
#include "host/testing/HostTest.h"
#include "host/HostedBinding.h"
#include "host/Jobs.h"
#include "host/testing/Recorder.h"
#include "host/Resolver.h"
#include "host/SafetyHandles.h"

namespace korro {
// Service names in failure messages instead of raw bytes.
inline void PrintTo(Service service, std::ostream* out) { *out << host::ShortServiceName(service); }
}  // namespace korro

namespace runtime_test {

using korro::AtomicSafetyHandle;
using korro::NativeArray;
using korro::Service;

class RuntimeHostedTest : public host::HostTest {
protected:
    void SetUp() override {
        host::HostTest::SetUp();
        host::BindHostedLibrary();
        host::ClearResolverCalls();
    }

    // Runs the operation with the recorder on; returns the abort it raised, if any.
    std::optional<host::AbortException> Recorded(const std::function<void()>& operation) {
        host::StartRecording();
        std::optional<host::AbortException> raised;
        try {
            operation();
        } catch (const host::AbortException& abort) {
            raised = abort;
        }
        host::StopRecording();
        calls = host::RecordedCalls();
        return raised;
    }

    std::vector<Service> services() const {
        std::vector<Service> list;
        for (const host::ServiceCall& call : calls) list.push_back(call.service);
        return list;
    }

    // The calls of the last Recorded(), for failure messages.
    std::string described() const { return host::Describe(calls); }

    std::vector<host::ServiceCall> calls;
};

inline bool SameHandle(const AtomicSafetyHandle& a, const AtomicSafetyHandle& b) {
    return a.versionCell == b.versionCell && a.version == b.version && a.hostTag == b.hostTag;
}

inline std::string Describe(const AtomicSafetyHandle& h) {
    return "{cell " + std::to_string(reinterpret_cast<uintptr_t>(h.versionCell)) + ", version " + std::to_string(h.version) +
           ", tag " + std::to_string(h.hostTag) + "}";
}

// All 48 bytes, field by field, for readable failures.
inline void ExpectSameRecord(const NativeArray& actual, const NativeArray& expected) {
    EXPECT_EQ(actual.buffer, expected.buffer);
    EXPECT_EQ(actual.length, expected.length);
    EXPECT_EQ(actual.minIndex, expected.minIndex);
    EXPECT_EQ(actual.maxIndex, expected.maxIndex);
    EXPECT_EQ(actual.reserved0, expected.reserved0);
    EXPECT_TRUE(SameHandle(actual.safety, expected.safety)) << Describe(actual.safety) << " vs " << Describe(expected.safety);
    EXPECT_EQ(actual.allocator, expected.allocator);
    EXPECT_EQ(actual.reserved1, expected.reserved1);
}

}  // namespace runtime_test
