// Under Pd's normal scheduler, which holds Pd's lock while it runs messages
// and clocks: a clock stepping from a timer thread of its own into an
// external, while Pd's thread stops and restarts that clock every 3 ms for
// 2,000 rounds. Nothing may freeze (the scenario's watchdog fails the test
// after 60 s), every step reaches the external on Pd's thread in the order
// it was made, and none reaches it once it is freed.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "VVObject.h"
#include "VVObjectBase.h"
#include "ZelmioCallbacks.h"
#include "ZelmioInit.h"
#include "ZelmioPdScenario.h"
#include "ZelmioPdTestSupport.h"

namespace {

constexpr int kRounds = 2000;
constexpr double kRoundMilliseconds = 3.0;
/// Rounds of Stop/Go after the external is freed, while the clock steps on.
constexpr int kRoundsAfterFree = 20;

/// The clock's baton: the external, and the number of the last step made.
struct Stepping {
    void* external = nullptr;
    std::atomic<int> lastStep{0};
};

/// On the clock's timer thread: the step's number goes to the external.
void stepToExternal(void* baton, double, double) {
    auto* stepping = static_cast<Stepping*>(baton);
    const int number = ++stepping->lastStep;
    (void)zelmio_callback_return_value(VVValue(stepping->external), VVValue(number));
}

struct Scenario {
    ZelmioRecorder* recorder = nullptr;
    Stepping stepping;
    VVObject clock;
    t_clock* rounds = nullptr;
    int round = 0;
    bool finished = false;
    std::vector<ZelmioRecordedCall> beforeFree;
    std::size_t callsAtFree = 0;
    std::size_t callsAtEnd = 0;
    std::thread lockHolder; ///< calls back while it holds Pd's lock
    std::atomic<bool> lockHolderReturned{false};
};

Scenario& scenario() {
    static auto* sScenario = new Scenario; // read by the suites after the run
    return *sScenario;
}

void endScenario(Scenario& s) {
    s.clock = VVObject(); // stops the clock and joins its timer
    s.callsAtEnd = s.recorder->received().size();
    s.lockHolder.join();
    s.recorder->destroy();
    s.finished = true;
}

/// Pd's thread, every 3 ms of Pd's time (real time under this scheduler).
void nextRound(Scenario* s) {
    ++s->round;
    (void)s->clock.send(VVSymbol("Stop"));
    (void)s->clock.send(VVSymbol("Go"));
    if (s->round == kRounds / 2) {
        s->lockHolder = std::thread([s] {
            sys_lock();
            (void)zelmio_callback_return_value(VVValue(static_cast<void*>(s->recorder)),
                                               VVValue(-1));
            sys_unlock();
            s->lockHolderReturned = true;
        });
    }
    if (s->round == kRounds) {
        s->beforeFree = s->recorder->received();
        s->callsAtFree = s->beforeFree.size();
        // The kit forgets it as it does when Pd frees it; its memory stays,
        // so a delivery that still came would be seen.
        eobj_free(s->recorder);
    }
    if (s->round == kRounds + kRoundsAfterFree) {
        endScenario(*s);
        return;
    }
    clock_delay(s->rounds, kRoundMilliseconds);
}

} // namespace

void zelmioScenarioStart() {
    zelmio_init();
    Scenario& s = scenario();
    s.recorder = ZelmioRecorder::create();
    s.stepping.external = s.recorder;
    s.clock = VVObject(VVSymbol("system"), VVValue(reinterpret_cast<void*>(&stepToExternal),
                                                   static_cast<void*>(&s.stepping)));
    VVObjectBase* unit = s.clock.instance();
    EXPECT_EQ(kVVErrNone, unit->setAttributeValue(VVSymbol("granularity"), VVValue(1.0)));
    EXPECT_EQ(kVVErrNone, unit->setAttributeValue(VVSymbol("threaded"), VVValue(true)));
    EXPECT_EQ(kVVErrNone, unit->setAttributeValue(VVSymbol("duration"), VVValue(1.0e9)));
    s.rounds = clock_new(&s, reinterpret_cast<t_method>(&nextRound));
    clock_delay(s.rounds, kRoundMilliseconds);
}

bool zelmioScenarioFinished() {
    return scenario().finished;
}

TEST(ZelmioNormalSchedulerScenarioConcurrencyTest, EveryRoundRanAndTheLockHolderReturned) {
    EXPECT_EQ(scenario().round, kRounds + kRoundsAfterFree);
    EXPECT_TRUE(scenario().lockHolderReturned);
}

TEST(ZelmioNormalSchedulerScenarioConcurrencyTest, StepsArriveOnPdsThreadInTheirOrder) {
    const auto& calls = scenario().beforeFree;
    ASSERT_GT(calls.size(), 100u) << "the clock hardly stepped";
    float last = 0;
    for (const ZelmioRecordedCall& call : calls) {
        ASSERT_TRUE(call.onPdThread);
        ASSERT_EQ(call.atoms.size(), 1u);
        const float number = call.atoms[0].a_w.w_float;
        if (number == -1)
            continue; // the lock holder's
        ASSERT_GT(number, last) << "a step overtook another";
        last = number;
    }
}

TEST(ZelmioNormalSchedulerScenarioConcurrencyTest, NoStepReachesTheExternalOnceFreed) {
    EXPECT_GT(scenario().stepping.lastStep.load(), 0);
    EXPECT_EQ(scenario().callsAtEnd, scenario().callsAtFree);
}
