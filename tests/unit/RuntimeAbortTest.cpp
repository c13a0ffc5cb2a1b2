// The abort service is trusted not to return; if it does, the process stops instead of
// resuming the failed operation.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "Runtime/Abort.h"
#include "entry/Initialize.h"

namespace {

void ReturningAbort(const char* typeName, const char* message) { std::fprintf(stderr, "abort(%s, %s)\n", typeName, message); }

void* ResolveOnlyAbort(const char* name) {
    return std::strcmp(name, "korro_abort") == 0 ? reinterpret_cast<void*>(&ReturningAbort) : nullptr;
}

TEST(RuntimeAbortTest, TrapsWhenTheAbortServiceReturns) {
    EXPECT_EXIT(
        {
            korro_Initialize(&ResolveOnlyAbort);
            korro::Abort("System.InvalidOperationException", "some text");
        },
        testing::KilledBySignal(SIGILL), "abort\\(System.InvalidOperationException, some text\\)");
}

}  // namespace
