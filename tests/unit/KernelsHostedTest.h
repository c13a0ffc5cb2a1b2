#pragma once
// The fixture of the kernel differential tests that run texture tasks on the hosted build:
// bound to the host stand-in, no target forced after a test, and the failure of a call
// caught as text so every path's can be compared.
#include <string>

#include "host/HostedBinding.h"
#include "tests/product/TextureTasksTestSupport.h"
#include "tests/unit/KernelsTestSupport.h"

namespace kernels_test {

class KernelsHostedTest : public host::HostTest {
protected:
    static void SetUpTestSuite() { ReportSkippedTargets(); }
    void SetUp() override {
        host::HostTest::SetUp();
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
};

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

}  // namespace kernels_test
