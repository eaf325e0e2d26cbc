// First calls of the foundation start-up from several threads at once: the
// start-up runs once, and every caller returns with the foundation started.
// The start-up happens once per process, so each run of the test makes its
// first calls in a fresh child process and reports what it saw through the
// child's exit status and error output.
#include "VVFoundation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "VVEnvironment.h"
#include "VVExtensionLoader.h"
#include "VVLogCapture.h"
#include "VVSymbol.h"

namespace {

// Starts the foundation from eight threads at once and returns a line for
// each thing that went wrong (empty when all is well).
std::string startFromManyThreads() {
    std::ostringstream failures;
    if (VVFoundationIsInitialized())
        return "the foundation was started before the first calls\n";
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
    if (sawStarted.load() != kThreads)
        failures << sawStarted.load() << " of " << kThreads
                 << " callers saw the foundation started\n";

    std::size_t versionLines = 0;
    std::size_t versionAt = 0;
    for (std::size_t i = 0; i < log.size(); ++i)
        if (log[i].rfind("ZelmioFoundation -- Version", 0) == 0) {
            ++versionLines;
            versionAt = i;
        }
    if (versionLines != 1)
        failures << versionLines << " version lines were logged, not 1\n";
    // Without a path the second start-up line is a bare line end.
    if (versionAt + 1 >= log.size() || log[versionAt + 1] != "\n")
        failures << "the line after the version line is not a bare line end\n";
    // The shipped plug-ins sit beside the library: that folder was searched.
    const std::string recorded = VVFoundationBinaryPath.c_str();
    const std::string expected = VVWinSpecific::computedRelativePath().c_str();
    if (recorded != expected)
        failures << "recorded path '" << recorded << "', expected '" << expected << "'\n";
    return failures.str();
}

TEST(VVFoundationInitConcurrencyTest, ConcurrentFirstCallsStartOnceAndAllSeeTheResult) {
    // The child runs this binary afresh, so its foundation has not started.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string failures = startFromManyThreads();
            std::fputs(failures.c_str(), stderr);
            std::fflush(stderr);
            std::_Exit(failures.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
