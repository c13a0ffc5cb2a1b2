// The processor query against the compiler's own (which also reads the register state the
// system saves), and the choice of target by the work of a call.
#include "tests/unit/KernelsTestSupport.h"

namespace kernels_test {
namespace {

using korro::Kernels::SelectTarget;
using korro::Kernels::SupportedTarget;

TEST(KernelsTarget, SupportedTargetIsWhatTheCompilersQueryFinds) {
    __builtin_cpu_init();
    Target expected = Target::Sse2;
    if (__builtin_cpu_supports("avx2")) expected = Target::Avx2;
    if (expected == Target::Avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl"))
        expected = Target::Avx512;
    EXPECT_EQ(TargetName(SupportedTarget()), std::string(TargetName(expected)));
}

TEST(KernelsTarget, SmallWorkTakesSse2AndAForcedTargetAlwaysWins) {
    constexpr int64_t kWorth = 1000;
    for (int64_t work : {int64_t(-5), int64_t(0), kWorth - 1}) EXPECT_EQ(SelectTarget(work, kWorth), Target::Sse2) << work;
    for (int64_t work : {kWorth, int64_t(1) << 40}) EXPECT_EQ(SelectTarget(work, kWorth), SupportedTarget()) << work;
    for (Target forced : {Target::Scalar, Target::Sse2}) {
        korro::Kernels::ForceTarget(forced);
        EXPECT_EQ(SelectTarget(0, kWorth), forced);
        EXPECT_EQ(SelectTarget(kWorth, kWorth), forced);
        korro::Kernels::StopForcingTarget();
    }
}

}  // namespace
}  // namespace kernels_test
