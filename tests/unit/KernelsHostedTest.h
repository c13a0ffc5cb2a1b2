#pragma once
// The fixture of the kernel differential tests that run texture tasks on the hosted build:
// one case per vector target, bound to the testing host, no target forced after a test;
// a call's outcome (its failure caught as text, the host calls in order) recorded the same
// way on every path so the paths can be compared.
#include <ostream>
#include <string>
#include <vector>

#include "host/HostedBinding.h"
#include "tests/product/TextureTasksTestSupport.h"
#include "tests/unit/KernelsTestSupport.h"

namespace kernels_test {

// What a texture task leaves behind that the host or the caller can see.
struct Outcome {
    std::string error;                               // "" when the call returned
    std::vector<std::string> calls;                  // host services in order ("MallocTracked 64", "... refused")
    korro::RectInt rect{};                           // a merge's output rectangle
    std::vector<Color32> pixels;                     // the caller's image afterwards, or a failed merge's abandoned one
    int32_t length = 0, minIndex = 0, maxIndex = 0;  // the caller's record afterwards
};

inline bool operator==(const Outcome& a, const Outcome& b) {
    return a.error == b.error && a.calls == b.calls && a.rect == b.rect && a.pixels == b.pixels && a.length == b.length &&
           a.minIndex == b.minIndex && a.maxIndex == b.maxIndex;
}

inline std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    return os << "error '" << o.error << "', " << o.calls.size() << " host calls, rect (" << o.rect.x << "," << o.rect.y << ","
              << o.rect.width << "," << o.rect.height << "), " << o.pixels.size() << " pixels";
}

// Runs call(); "" when it returned, else the library's error or the host's refusal.
template <class Call>
std::string ErrorOf(Call call) {
    try {
        call();
    } catch (const host::AbortException& abort) {
        return abort.typeName + ": " + abort.message;
    } catch (const host::HostSafetyException& refusal) {
        return std::string("host refused: ") + refusal.what();
    }
    return "";
}

class KernelsHostedTest : public host::HostTest, public ::testing::WithParamInterface<Target> {
protected:
    void SetUp() override {
        host::HostTest::SetUp();
        KORRO_SKIP_UNLESS_SUPPORTED(GetParam());
        host::BindHostedLibrary();
    }
    void TearDown() override {
        korro::Kernels::StopForcingTarget();
        host::HostTest::TearDown();
    }

    // Every handle the host creates for the library from now on has these word bits.
    void GuardCreatedHandlesHosted(uint32_t bits) {
        texture_tasks_test::CreatedWordBits() = bits;
        host::OverrideAnswer(host::ServiceName(int(korro::Service::CreateHandle)),
                             reinterpret_cast<void*>(&texture_tasks_test::CreateWithWordBits));
        host::BindHostedLibrary();
    }

    // task() on the target, with the error it raised and the host calls it made; the caller
    // fills in what else it can see. A failed call's abandoned memory is allowed to leak.
    template <class Task>
    Outcome Record(Target target, Task task) {
        korro::Kernels::ForceTarget(target);
        Outcome outcome;
        host::StartRecording();
        outcome.error = ErrorOf(task);
        host::StopRecording();
        korro::Kernels::StopForcingTarget();
        for (const host::ServiceCall& call : host::RecordedCalls()) {
            std::string line = host::ShortServiceName(call.service);
            if (call.service == korro::Service::MallocTracked) line += " " + std::to_string(call.size);
            if (call.refused) line += " refused";
            outcome.calls.push_back(line);
        }
        if (!outcome.error.empty()) AllowLeaks();
        return outcome;
    }

    // The vector path's outcome must be the scalar one; the first differing call is named.
    static void ExpectLikeScalar(const Outcome& scalar, const Outcome& vector, const std::string& what) {
        EXPECT_TRUE(vector == scalar) << what << " on " << TargetName(GetParam()) << ":\n  scalar " << scalar << "\n  vector "
                                      << vector;
        for (size_t k = 0; k < std::min(vector.calls.size(), scalar.calls.size()); ++k)
            if (vector.calls[k] != scalar.calls[k]) {
                ADD_FAILURE() << what << ": first differing call " << k << ": " << scalar.calls[k] << " vs " << vector.calls[k];
                break;
            }
    }
};

}  // namespace kernels_test
