// First calls of the foundation start-up from several threads at once: the
// start-up runs once, and every caller returns with the foundation started.
// The start-up happens once per process, so each run of the test makes its
// first calls in a fresh child process.
#include "VVFoundation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "VVEnvironment.h"
#include "VVExtensionLoader.h"
#include "VVFreshProcess.h"
#include "VVLogCapture.h"
#include "VVSymbol.h"

namespace {

void startFromManyThreads() {
    ASSERT_FALSE(VVFoundationIsInitialized());
    constexpr int kThreads = 8;
    std::latch ready(kThreads);
    std::atomic<int> sawStarted{0};
    std::vector<std::string> log;
    {
        VVLogCapture capture;
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&] {
                ready.arrive_and_wait();
                VVFoundationInit(nullptr, false);
                // Returned only once the start-up has finished.
                if (VVFoundationIsInitialized() && vvEnvironment != nullptr &&
                    vvEnvironment->isClassRegistered(VVSymbol("callback")) == kVVErrNone)
                    sawStarted.fetch_add(1);
            });
        for (std::thread& thread : threads)
            thread.join();
        log = capture.writes();
    }
    EXPECT_EQ(sawStarted.load(), kThreads);

    std::size_t versionLines = 0;
    std::size_t versionAt = 0;
    for (std::size_t i = 0; i < log.size(); ++i)
        if (log[i].rfind("ZelmioFoundation -- Version", 0) == 0) {
            ++versionLines;
            versionAt = i;
        }
    EXPECT_EQ(versionLines, 1u);
    // Without a path the second start-up line is a bare line end.
    ASSERT_LT(versionAt + 1, log.size());
    EXPECT_EQ(log[versionAt + 1], "\n");
    // The shipped plug-ins sit beside the library: that folder was searched.
    EXPECT_EQ(std::string(VVFoundationBinaryPath.c_str()),
              std::string(VVWinSpecific::computedRelativePath().c_str()));
}

TEST(VVFoundationInitConcurrencyTest, ConcurrentFirstCallsStartOnceAndAllSeeTheResult) {
    VV_EXPECT_IN_FRESH_PROCESS(startFromManyThreads);
}

} // namespace
