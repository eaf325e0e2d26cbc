// The threaded mode of the stand-in clocks, their default: a timer thread
// steps the clock every granularity ms while another thread sends it commands
// and releases it. Steps and clock notifications go to one log, in the order the clock's
// lock lets them happen, so the order of positions can be checked.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "VVCallback.h"
#include "VVClock.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVModular.h"
#include "VVModularTestStart.h"
#include "VVObject.h"
#include "VVStandInClockTickAll.h"

namespace {

using namespace std::chrono_literals;
using TickAll = VVStandInTickAll;

/// The tick-all function of the loaded plug-in of clockName.
TickAll tickAllOf(const std::string& clockName) {
    return VVStandInClockTickAll(clockName, ZELMIO_TEST_EXTENSIONS_DIR);
}

/// One entry of the log: a step, or a notification that moved the date
/// back (a new duration or offset starts a new run of steps).
struct Event {
    bool restart;
    double position;
    double date;
    bool running;
};

/// A clock created with a step function and observers of its duration and
/// offset notifications, all logging under one mutex. Its step may release
/// the clock at the final step (on the thread of the step).
class LoggedClock {
public:
    explicit LoggedClock(const char* className) {
        for (const char* name : {"ClockDurationChanged", "ClockOffsetChanged"}) {
            VVObject observer(VVSymbol("callback"));
            VVObjectBase* callback = observer.instance();
            EXPECT_EQ(kVVErrNone, callback->setAttributeValue(
                                      VVSymbol("function"),
                                      VVValue(reinterpret_cast<void*>(&LoggedClock::restarted))));
            EXPECT_EQ(kVVErrNone, callback->setAttributeValue(VVSymbol("baton"),
                                                              VVValue(static_cast<void*>(this))));
            EXPECT_EQ(kVVErrNone, callback->setAttributeValue(VVSymbol("notification"),
                                                              VVValue(VVSymbol(name))));
            mObservers.push_back(observer);
        }
        create(className);
    }
    ~LoggedClock() { release(); }
    LoggedClock(const LoggedClock&) = delete;
    LoggedClock& operator=(const LoggedClock&) = delete;

    /// Replaces the clock by a new one of className (the old one released).
    void create(const char* className) {
        auto baton = std::make_unique<Baton>(Baton{this, nullptr});
        object = VVObject(VVSymbol(className), VVValue(reinterpret_cast<void*>(&LoggedClock::step),
                                                       static_cast<void*>(baton.get())));
        ASSERT_TRUE(object.valid());
        baton->clock = dynamic_cast<VVClock*>(object.instance()); // before any step
        mBatons.push_back(std::move(baton));
        for (const VVObject& observer : mObservers)
            EXPECT_EQ(kVVErrNone, object.instance()->registerObserverForNotifications(observer));
    }
    /// Releases the clock; any step after this is counted as late.
    void release() {
        if (object.valid()) {
            for (const VVObject& observer : mObservers)
                EXPECT_EQ(kVVErrNone,
                          object.instance()->unregisterObserverForNotifications(observer));
        }
        object = VVObject();
        mReleased = true;
    }
    VVErr set(const char* attribute, double value) {
        return object.instance()->setAttributeValue(VVSymbol(attribute), VVValue(value));
    }
    VVErr send(const char* message) { return object.send(VVSymbol(message)); }
    /// The clock, threaded as it was made, with granularity 1 ms and the
    /// given duration, started. Stopped first: "Go" on a running clock starts
    /// the run again without a notification, so a step that fell between
    /// the new duration and "Go" would look to the log like a date that went
    /// back within one run.
    VVErr go(double duration) {
        EXPECT_EQ(send("Stop"), kVVErrNone);
        EXPECT_EQ(set("granularity", 1.0), kVVErrNone);
        EXPECT_EQ(set("duration", duration), kVVErrNone);
        return send("Go");
    }
    bool flag(const char* attribute) {
        bool value = false;
        EXPECT_EQ(object.instance()->getAttributeValue(VVSymbol(attribute), value), kVVErrNone);
        return value;
    }
    double number(const char* attribute) {
        VVValue value;
        EXPECT_EQ(object.instance()->getAttributeValue(VVSymbol(attribute), value), kVVErrNone);
        return value.empty() ? std::nan("") : value[0].as<double>();
    }

    /// Waits (at most 5 s) until count steps were logged; false on time-out.
    bool waitForSteps(std::size_t count) {
        std::unique_lock lock(mMutex);
        return mLogged.wait_for(lock, 5s, [&] { return mSteps >= count; });
    }
    /// Waits (at most 5 s) until a step at position 1.0 was logged.
    bool waitForFinalStep() {
        std::unique_lock lock(mMutex);
        return mLogged.wait_for(lock, 5s, [&] { return mFinalSteps > 0; });
    }
    std::size_t steps() {
        const std::lock_guard lock(mMutex);
        return mSteps;
    }
    std::vector<Event> events() {
        const std::lock_guard lock(mMutex);
        return mEvents;
    }
    int lateSteps() const { return mLateSteps.load(); }

    /// Written by the host thread only, and by a final step that releases it
    /// (the waiting host reads it after that step has logged).
    VVObject object;
    /// Set before the run: the final step releases the clock.
    bool releaseAtFinalStep = false;

private:
    /// The baton of one clock: the log and the clock it steps.
    struct Baton {
        LoggedClock* log;
        VVClock* clock;
    };

    static void step(void* baton, double position, double date) {
        const Baton& context = *static_cast<Baton*>(baton);
        LoggedClock* self = context.log;
        if (self->mReleased)
            ++self->mLateSteps;
        // Read on the step's own thread, under the clock's lock.
        const bool running = context.clock->isRunning();
        if (self->releaseAtFinalStep && position == 1.0)
            self->object = VVObject();
        const std::lock_guard lock(self->mMutex);
        self->mEvents.push_back({false, position, date, running});
        ++self->mSteps;
        self->mFinalSteps += position == 1.0 ? 1 : 0;
        self->mLogged.notify_all(); // under the lock: the log may die once it is free
    }
    static VVErr restarted(const VVValue& baton, const VVValue& data) {
        auto* self = static_cast<LoggedClock*>(baton[0].pointer());
        const std::lock_guard lock(self->mMutex);
        self->mEvents.push_back({true, 0.0, data.empty() ? 0.0 : data[0].as<double>(), false});
        return kVVErrNone;
    }

    std::vector<VVObject> mObservers;
    std::vector<std::unique_ptr<Baton>> mBatons;
    std::mutex mMutex;
    std::condition_variable mLogged;
    std::vector<Event> mEvents;
    std::size_t mSteps = 0;
    std::size_t mFinalSteps = 0;
    std::atomic<bool> mReleased{false};
    std::atomic<int> mLateSteps{0};
};

/// Checks the log: every position and date finite, no position above 1.0;
/// within a run (between restarts) dates and positions rise step by step, the
/// final step (position 1.0) comes stopped and is the run's last, and every
/// other step comes running.
void expectOrderedRuns(const std::vector<Event>& events) {
    bool runStarted = false;
    bool finished = false;
    Event last{};
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event& event = events[i];
        SCOPED_TRACE("event " + std::to_string(i));
        if (event.restart) {
            runStarted = finished = false;
            continue;
        }
        ASSERT_TRUE(std::isfinite(event.position));
        ASSERT_TRUE(std::isfinite(event.date));
        ASSERT_LE(event.position, 1.0);
        ASSERT_FALSE(finished) << "a step after the final step of its run";
        ASSERT_EQ(event.running, event.position < 1.0);
        if (runStarted && event.position < 1.0) {
            ASSERT_GT(event.date, last.date);
            ASSERT_GT(event.position, last.position);
        }
        finished = event.position == 1.0;
        runStarted = true;
        last = event;
    }
}

class VVThreadedClockTest : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() { VVStartModularForTests(ZELMIO_TEST_EXTENSIONS_DIR); }
    void SetUp() override {
        ASSERT_EQ(vvEnvironment->isClassRegistered(VVSymbol(GetParam())), kVVErrNone)
            << "the clock plug-ins were not loaded from " ZELMIO_TEST_EXTENSIONS_DIR;
    }
};

TEST_P(VVThreadedClockTest, TimerStepsInOrderUpToAFinalStepThatComesStopped) {
    LoggedClock clock(GetParam());
    EXPECT_TRUE(clock.flag("threaded")); // nobody has to switch the timer on
    ASSERT_EQ(clock.go(10.0), kVVErrNone);
    ASSERT_TRUE(clock.waitForFinalStep());
    const std::vector<Event> events = clock.events();
    ASSERT_EQ(events.size(), 11u); // the duration set by go(), then 10 steps
    expectOrderedRuns(events);
    for (std::size_t i = 1; i < events.size(); ++i)
        EXPECT_DOUBLE_EQ(events[i].date, static_cast<double>(i));
    EXPECT_EQ(events.back().position, 1.0);
    EXPECT_FALSE(clock.flag("running"));
}

TEST_P(VVThreadedClockTest, StopAndPauseEndTheTimerResumeGoesOn) {
    LoggedClock clock(GetParam());
    ASSERT_EQ(clock.go(1e6), kVVErrNone);
    ASSERT_TRUE(clock.waitForSteps(3));
    ASSERT_EQ(clock.send("Pause"), kVVErrNone);
    const std::size_t paused = clock.steps(); // no step is under way once Pause returned
    const double heldDate = clock.number("date");
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(clock.steps(), paused);
    EXPECT_EQ(clock.number("date"), heldDate);

    ASSERT_EQ(clock.send("Resume"), kVVErrNone);
    ASSERT_TRUE(clock.waitForSteps(paused + 2));
    ASSERT_EQ(clock.send("Stop"), kVVErrNone);
    const std::size_t stopped = clock.steps();
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(clock.steps(), stopped);
    EXPECT_FALSE(clock.flag("running"));
    expectOrderedRuns(clock.events()); // the date went on from where it was held
}

TEST_P(VVThreadedClockTest, TickAllLeavesThreadedClocksToTheirTimer) {
    const TickAll tickAll = tickAllOf(GetParam());
    ASSERT_NE(tickAll, nullptr);
    LoggedClock clock(GetParam());
    ASSERT_EQ(clock.go(1e6), kVVErrNone);
    ASSERT_EQ(clock.send("Pause"), kVVErrNone);
    const std::size_t steps = clock.steps();
    EXPECT_EQ(kVVErrNone,
              tickAll(5)); // the clock is paused: only a tick that ignores the pause would step
    EXPECT_EQ(clock.steps(), steps);

    // Switched off while running, the clock steps on ticks again.
    ASSERT_EQ(clock.object.instance()->setAttributeValue(VVSymbol("threaded"), VVValue(false)),
              kVVErrNone);
    ASSERT_EQ(clock.send("Resume"), kVVErrNone);
    EXPECT_EQ(kVVErrNone, tickAll(3));
    EXPECT_EQ(clock.steps(), steps + 3);
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(clock.steps(), steps + 3);
}

TEST_P(VVThreadedClockTest, AFinalStepMayReleaseItsClockOnTheTimerThread) {
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        LoggedClock clock(GetParam());
        clock.releaseAtFinalStep = true;
        ASSERT_EQ(clock.go(3.0), kVVErrNone);
        ASSERT_TRUE(clock.waitForFinalStep());
        std::this_thread::sleep_for(1ms); // let the timer leave the released clock
        EXPECT_EQ(clock.steps(), 3u);
    }
}

// The host thread sends speed, duration, offset with Stop and Go, Pause and
// Resume, reads attributes and releases or replaces the clock while its
// timer steps; the clock and the log die at the end of each round, so a
// step that reached either afterwards would be a use after free.
TEST_P(VVThreadedClockTest, CommandsFromAnotherThreadWhileTheTimerSteps) {
    std::mt19937 random(7);
    const double speeds[] = {0.5, 1.0, 2.0, 3.0};
    const double durations[] = {0.0, 3.0, 8.0, 20.0, 40.0};
    std::size_t totalSteps = 0;
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        auto clock = std::make_unique<LoggedClock>(GetParam());
        ASSERT_EQ(clock->go(20.0), kVVErrNone);
        for (int command = 0; command < 16; ++command) {
            switch (random() % 6) {
            case 0:
                EXPECT_EQ(clock->set("speed", speeds[random() % 4]), kVVErrNone);
                break;
            case 1:
                EXPECT_EQ(clock->set("duration", durations[random() % 5]), kVVErrNone);
                break;
            case 2: // stopped first, so no step falls between the offset and Go
                EXPECT_EQ(clock->send("Stop"), kVVErrNone);
                EXPECT_EQ(clock->set("offset", 0.0), kVVErrNone);
                EXPECT_EQ(clock->send("Go"), kVVErrNone);
                break;
            case 3:
                EXPECT_EQ(clock->send("Pause"), kVVErrNone);
                EXPECT_EQ(clock->send("Resume"), kVVErrNone);
                break;
            case 4:
                EXPECT_TRUE(std::isfinite(clock->number("position")));
                clock->flag("running");
                break;
            default:
                std::this_thread::sleep_for(300us);
            }
        }
        if (round % 2 == 1)
            clock->create(GetParam()); // replaced while it may run
        ASSERT_EQ(clock->go(20.0), kVVErrNone);
        std::this_thread::sleep_for(500us);
        clock->release();
        std::this_thread::sleep_for(100us);
        EXPECT_EQ(clock->lateSteps(), 0);
        expectOrderedRuns(clock->events());
        totalSteps += clock->steps();
        clock.reset();
    }
    EXPECT_GT(totalSteps, 0u);
}

// The plug-in's default holds for the clocks made while it is in force: a
// suite that switches it off gets clocks that step only when ticked, and
// clocks made before or after keep their timer.
TEST_P(VVThreadedClockTest, TheThreadedDefaultHoldsForClocksMadeMeanwhile) {
    const TickAll tickAll = tickAllOf(GetParam());
    ASSERT_NE(tickAll, nullptr);
    LoggedClock before(GetParam());
    std::unique_ptr<LoggedClock> ticked;
    {
        const VVStandInTickedClocks tickedOnly(ZELMIO_TEST_EXTENSIONS_DIR, {GetParam()});
        ASSERT_TRUE(tickedOnly.isActive());
        ticked = std::make_unique<LoggedClock>(GetParam());
    }
    LoggedClock after(GetParam());
    const struct {
        const char* name;
        LoggedClock& clock;
        bool threaded;
    } cases[] = {{"made before", before, true},
                 {"made while switched off", *ticked, false},
                 {"made after", after, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.clock.flag("threaded"), c.threaded);
        ASSERT_EQ(c.clock.go(1e6), kVVErrNone);
    }
    // The two threaded clocks step by themselves; the other one only on ticks.
    ASSERT_TRUE(before.waitForSteps(3));
    ASSERT_TRUE(after.waitForSteps(3));
    EXPECT_EQ(ticked->steps(), 0u);
    EXPECT_EQ(kVVErrNone, tickAll(4));
    EXPECT_EQ(ticked->steps(), 4u);
    expectOrderedRuns(ticked->events());
}

// A control thread sends Go and Stop in quick succession while the timer
// steps and the test thread reads the clock's attributes. Once Stop has
// returned, no step may come until the next Go (a step under way ends
// before Stop returns), and no thread may wait for another for good.
TEST_P(VVThreadedClockTest, StopAndGoFromAnotherThreadWhileTheTimerSteps) {
    struct Counter {
        std::atomic<bool> stopped{true};
        std::atomic<bool> stepping{false};
        std::atomic<int> steps{0}; ///< counted as they begin
        std::atomic<int> lateSteps{0};
        static void step(void* baton, double, double) {
            auto* self = static_cast<Counter*>(baton);
            self->stepping.store(true);
            if (self->stopped.load())
                self->lateSteps.fetch_add(1);
            self->steps.fetch_add(1);
            // A step that takes a while, so that Stop meets it under way.
            std::this_thread::sleep_for(50us);
            self->stepping.store(false);
        }
    };
    constexpr int kRounds = 2000;
    Counter counter;
    VVObject clock(VVSymbol(GetParam()), VVValue(reinterpret_cast<void*>(&Counter::step),
                                                 static_cast<void*>(&counter)));
    VVObjectBase& instance = *clock.instance();
    ASSERT_EQ(instance.setAttributeValue(VVSymbol("granularity"), VVValue(0.2)), kVVErrNone);
    ASSERT_EQ(instance.setAttributeValue(VVSymbol("duration"), VVValue(1e9)), kVVErrNone);

    std::atomic<int> roundsDone{0};
    std::atomic<int> refused{0};
    std::atomic<int> roundsWithoutStep{0};
    std::atomic<int> stepsUnderWayAfterStop{0};
    std::thread control([&] {
        for (int round = 0; round < kRounds; ++round) {
            const int steps = counter.steps.load();
            counter.stopped.store(false);
            refused.fetch_add(clock.send(kVVSym_Go) != kVVErrNone ? 1 : 0);
            // Every fourth round sends Stop while a step is under way.
            if (round % 4 == 0) {
                const auto deadline = std::chrono::steady_clock::now() + 10s;
                while (counter.steps.load() == steps && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::yield();
                roundsWithoutStep.fetch_add(counter.steps.load() == steps ? 1 : 0);
            }
            refused.fetch_add(clock.send(kVVSym_Stop) != kVVErrNone ? 1 : 0);
            stepsUnderWayAfterStop.fetch_add(counter.stepping.load() ? 1 : 0);
            counter.stopped.store(true);
            roundsDone.fetch_add(1);
        }
    });
    // The test thread contends for the clock's lock meanwhile, and watches
    // for a control thread that no longer moves.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (roundsDone.load() < kRounds && std::chrono::steady_clock::now() < deadline) {
        VVValue value;
        EXPECT_EQ(instance.getAttributeValue(VVSymbol("position"), value), kVVErrNone);
        EXPECT_EQ(instance.getAttributeValue(VVSymbol("running"), value), kVVErrNone);
    }
    if (roundsDone.load() < kRounds) {
        ADD_FAILURE() << "the control thread is stuck after " << roundsDone.load() << " rounds";
        std::abort(); // it cannot be joined, and it uses what this frame owns
    }
    control.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(roundsWithoutStep.load(), 0);
    EXPECT_EQ(stepsUnderWayAfterStop.load(), 0);
    EXPECT_EQ(counter.lateSteps.load(), 0);
    EXPECT_GE(counter.steps.load(), kRounds / 4);
    bool running = true;
    ASSERT_EQ(instance.getAttributeValue(VVSymbol("running"), running), kVVErrNone);
    EXPECT_FALSE(running);
}

INSTANTIATE_TEST_SUITE_P(Clocks, VVThreadedClockTest, ::testing::Values("system", "max"));

} // namespace
