// The tests' entry point in the Windows build: COM on the main thread while the tests run, as each
// program's entry point holds it.
#include "platform/ComApartment_win.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    try {
        const platform::ComApartment com;
        return RUN_ALL_TESTS();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
