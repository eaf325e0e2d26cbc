// The setup routine of a Pd test external: Pd calls it when the test patch
// creates the external's object; it runs the suites linked into the external
// and ends pd with their result (0 when every test passed).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "m_pd.h"

extern "C" __attribute__((visibility("default"))) void ZELMIO_PD_TEST_SETUP() {
    int argc = 1;
    char name[] = "pd";
    char* argv[] = {name, nullptr};
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(result);
}
