// The setup routine of a Pd test external: Pd calls it when the test patch
// creates the external's object; it runs the suites linked into the external
// and ends pd with their result (0 when every test passed), or fails after
// 60 s.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "m_pd.h"

extern "C" __attribute__((visibility("default"))) void ZELMIO_PD_TEST_SETUP() {
    // A suite that waits for ever (a lock-order fault) fails instead of
    // holding the run until the test driver's own timeout.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        std::fputs("[  FAILED  ] watchdog: the suites did not end within 60 s\n", stderr);
        std::fflush(stderr);
        _exit(1);
    }).detach();
    int argc = 1;
    char name[] = "pd";
    char* argv[] = {name, nullptr};
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(result);
}
