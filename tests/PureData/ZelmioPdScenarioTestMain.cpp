// The setup routine of a Pd scenario test: the suites check what happened
// while Pd's scheduler ran, so they cannot run inside the setup routine
// (Pd's scheduler waits for it). Setup makes the class of the patch's object,
// named as the test; creating that object starts the test file's scenario,
// and a Pd clock then asks every 5 ms of logical time whether the scenario
// has finished, runs the suites once it has, and ends pd with their result.
// A watchdog fails the test when that has not happened within 60 s, and so
// does a pd that quits before (the patch quits it after a long delay, so
// that a patch whose object could not be created ends too).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "ZelmioPdScenario.h"
#include "m_pd.h"

namespace {

constexpr double kPollMilliseconds = 5.0;
constexpr auto kWatchdog = std::chrono::seconds(60);

t_class* sClass = nullptr;
t_clock* sPoll = nullptr;
bool sSuitesRan = false;

void fail(const char* why) {
    std::fprintf(stderr, "[  FAILED  ] %s\n", why);
    std::fflush(stderr);
    _exit(1);
}

void failWhenQuitEarly() {
    if (!sSuitesRan)
        fail("pd quit before the scenario finished");
}

void runSuites() {
    sSuitesRan = true;
    int argc = 1;
    char name[] = "pd";
    char* argv[] = {name, nullptr};
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(result);
}

void poll(void*) {
    if (zelmioScenarioFinished())
        runSuites();
    clock_delay(sPoll, kPollMilliseconds);
}

void* newScenarioObject() {
    void* object = pd_new(sClass);
    if (sPoll != nullptr)
        return object; // one scenario a process
    std::thread([] {
        std::this_thread::sleep_for(kWatchdog);
        fail("watchdog: the scenario did not finish within 60 s");
    }).detach();
    std::atexit(&failWhenQuitEarly);
    zelmioScenarioStart();
    sPoll = clock_new(nullptr, reinterpret_cast<t_method>(&poll));
    clock_delay(sPoll, kPollMilliseconds);
    return object;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void ZELMIO_PD_TEST_SETUP() {
    sClass = class_new(gensym(ZELMIO_PD_TEST_NAME), reinterpret_cast<t_newmethod>(&newScenarioObject),
                       nullptr, sizeof(t_object), CLASS_NOINLET, A_NULL);
}
