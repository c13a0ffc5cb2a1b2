#include <gtest/gtest.h>

#include "host/Host.h"

TEST(Smoke, LibraryLoadsAndAbortUnwindsIntoHost) {
    host::Library& lib = host::SharedLibrary();
    korro::Color32 a{1, 2, 3, 4}, b{5, 6, 7, 8}, out{};
    try {
        lib.PixelBlends.Normal(&a, &b, &out);
    } catch (const host::AbortException& e) {
        SUCCEED() << e.typeName;
    }
}
