// A ramp driven by the threaded stand-in clock: its timer thread steps the
// ramp every millisecond while the test's thread releases the ramp, replaces
// its drive or its function or sets new values, or another thread sends it
// Go and Stop. No step may reach a freed ramp or half-replaced values, and
// none may come after the ramp let its clock go or stopped it.
#include "VVRamp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "../DSP/VVDSPTestStart.h"
#include "VVDSP.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVModular.h"
#include "VVModularTestStart.h"
#include "VVObject.h"
#include "VVValue.h"

namespace {

using namespace std::chrono_literals;

/// The owner of one ramp: records the steps (any thread) and may release the
/// ramp from a step. The test's thread reads only through the accessors.
class Owner {
public:
    Owner() {
        ramp = VVObject(kVVSym_Ramp,
                        VVValue(reinterpret_cast<void*>(&Owner::step), static_cast<void*>(this)));
    }

    /// The ramp goes first: its members would otherwise be destroyed while
    /// the timer thread still steps into them.
    ~Owner() {
        VVObject last;
        {
            const std::lock_guard lock(mMutex);
            last = ramp; // a step may release the ramp at the same time
            ramp = VVObject();
        }
    } // the last reference goes here, outside the lock the steps take
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;

    VVErr send(const char* message, const VVValue& input = VVValue()) {
        VVValue output;
        return ramp.send(VVSymbol(message), input, output);
    }
    VVErr set(const char* attribute, const VVValue& value) {
        return ramp.instance()->setAttributeValue(VVSymbol(attribute), value);
    }
    /// Drive "system", threaded, a step every ms; start -> target over a long
    /// time, started.
    VVErr start(const VVValue& from, const VVValue& to) {
        EXPECT_EQ(set("drive", VVValue(VVSymbol("system"))), kVVErrNone);
        EXPECT_EQ(set("driveParameterValue", VVValue(VVSymbol("granularity"), 1.0)), kVVErrNone);
        EXPECT_EQ(set("driveParameterValue", VVValue(VVSymbol("threaded"), true)), kVVErrNone);
        EXPECT_EQ(send("Set", from), kVVErrNone);
        EXPECT_EQ(send("Target", to), kVVErrNone);
        return send("Go", VVValue(1.0e6));
    }

    /// Waits (at most 5 s) for count steps in all; false on time-out.
    bool waitForSteps(std::size_t count) {
        std::unique_lock lock(mMutex);
        return mChanged.wait_for(lock, 5s, [&] { return mSteps >= count; });
    }
    /// Waits (at most 5 s) until a step released the ramp.
    bool waitForReleaseByStep() {
        std::unique_lock lock(mMutex);
        return mChanged.wait_for(lock, 5s, [&] { return mReleasedByStep; });
    }
    std::size_t steps() {
        const std::lock_guard lock(mMutex);
        return mSteps;
    }
    /// Steps whose values were not all equal (they are set equal here).
    std::size_t unevenSteps() {
        const std::lock_guard lock(mMutex);
        return mUneven;
    }
    /// Steps with a value outside [low, high] or not finite.
    std::size_t stepsOutside(double low, double high) {
        const std::lock_guard lock(mMutex);
        std::size_t outside = 0;
        for (double v : mValues)
            outside += !(v >= low && v <= high);
        return outside;
    }

    /// Steps that began while the owner held the ramp stopped.
    std::size_t lateSteps() {
        const std::lock_guard lock(mMutex);
        return mLate;
    }

    VVObject ramp;
    /// Set before the ramp starts: the step that releases the ramp.
    std::size_t releaseAtStep = 0;
    /// Set by the owner once its "Stop" has returned, cleared before "Go".
    std::atomic<bool> stopped{false};

private:
    static void step(void* baton, std::uint32_t count, double* values) {
        auto* self = static_cast<Owner*>(baton);
        std::unique_lock lock(self->mMutex);
        ++self->mSteps;
        self->mLate += self->stopped.load() ? 1 : 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            self->mValues.push_back(values[i]);
            self->mUneven += values[i] != values[0];
        }
        if (self->releaseAtStep != 0 && self->mSteps == self->releaseAtStep) {
            self->ramp = VVObject(); // on the timer thread, inside the clock's step
            self->mReleasedByStep = true;
        }
        self->mChanged.notify_all();
    }

    std::mutex mMutex;
    std::condition_variable mChanged;
    std::size_t mSteps = 0;
    std::size_t mUneven = 0;
    std::size_t mLate = 0;
    std::vector<double> mValues;
    bool mReleasedByStep = false;
};

class VVRampConcurrencyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        VVStartModularForTests(ZELMIO_TEST_EXTENSIONS_DIR);
        VVStartDSPForTests();
    }
    void SetUp() override {
        for (const char* name : {"system", "max", "linear", "power"})
            ASSERT_EQ(vvEnvironment->isClassRegistered(VVSymbol(name)), kVVErrNone) << name;
    }
};

TEST_F(VVRampConcurrencyTest, NoStepAfterTheRampLetsItsClockGo) {
    const struct {
        const char* name;
        std::function<void(Owner&)> action;
    } cases[] = {
        {"ramp released", [](Owner& owner) { owner.ramp = VVObject(); }},
        {"drive replaced",
         [](Owner& owner) {
             EXPECT_EQ(owner.set("drive", VVValue(VVSymbol("max"))), kVVErrNone); // not started
         }},
        {"drive removed",
         [](Owner& owner) {
             EXPECT_EQ(owner.set("drive", VVValue(VVSymbol("none"))), kVVErrGeneric);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 10; ++round) {
            Owner owner;
            ASSERT_EQ(owner.start(VVValue(0.0), VVValue(1.0)), kVVErrNone);
            ASSERT_TRUE(owner.waitForSteps(2));
            c.action(owner);
            const std::size_t steps = owner.steps();
            std::this_thread::sleep_for(5ms);
            EXPECT_EQ(owner.steps(), steps);
        }
    }
}

TEST_F(VVRampConcurrencyTest, ARampReleasedByItsOwnStepOnTheTimerThread) {
    for (int round = 0; round < 10; ++round) {
        Owner owner;
        owner.releaseAtStep = 3;
        ASSERT_EQ(owner.start(VVValue(0.0), VVValue(1.0)), kVVErrNone);
        ASSERT_TRUE(owner.waitForReleaseByStep());
        std::this_thread::sleep_for(5ms);
        EXPECT_EQ(owner.steps(), 3u);
    }
}

TEST_F(VVRampConcurrencyTest, NewValuesWhileTheTimerStepsAreNeverSeenHalfMade) {
    Owner owner;
    ASSERT_EQ(owner.start(VVValue(0.0, 0.0, 0.0, 0.0), VVValue(1.0, 1.0, 1.0, 1.0)), kVVErrNone);
    for (int k = 0; k < 200; ++k) {
        const double from = k;
        ASSERT_EQ(owner.send("Set", VVValue(from, from, from, from)), kVVErrNone);
        ASSERT_EQ(owner.send("Target", VVValue(from + 1, from + 1, from + 1, from + 1)),
                  kVVErrNone);
        ASSERT_EQ(owner.send("Go", VVValue(1.0e6)), kVVErrNone);
        if (k % 20 == 0) {
            ASSERT_TRUE(owner.waitForSteps(owner.steps() + 1));
        }
    }
    EXPECT_GT(owner.steps(), 0u);
    EXPECT_EQ(owner.unevenSteps(), 0u);
}

TEST_F(VVRampConcurrencyTest, TheFunctionReplacedWhileTheTimerSteps) {
    Owner owner;
    ASSERT_EQ(owner.start(VVValue(0.0, 0.0), VVValue(1.0, 1.0)), kVVErrNone);
    ASSERT_TRUE(owner.waitForSteps(1));
    for (int k = 0; k < 200; ++k) {
        ASSERT_EQ(owner.set("function", VVValue(VVSymbol(k % 2 ? "linear" : "power"))), kVVErrNone);
        if (k % 20 == 0) {
            ASSERT_TRUE(owner.waitForSteps(owner.steps() + 1));
        }
    }
    EXPECT_EQ(owner.stepsOutside(0.0, 1.0), 0u);
    EXPECT_EQ(owner.unevenSteps(), 0u);
}

// The ramp's "Go" and "Stop" sent in quick succession from a thread of the
// owner's while the timer steps: no step begins once "Stop" has returned,
// and neither thread waits for the other for good.
TEST_F(VVRampConcurrencyTest, StopAndGoFromAnotherThreadWhileTheTimerSteps) {
    constexpr int kRounds = 2000;
    Owner owner;
    ASSERT_EQ(owner.start(VVValue(0.0), VVValue(1.0)), kVVErrNone);
    std::atomic<int> roundsDone{0};
    std::atomic<int> failures{0};
    std::thread control([&] {
        for (int round = 0; round < kRounds; ++round) {
            owner.stopped.store(false);
            failures.fetch_add(owner.send("Go", VVValue(1.0e6)) != kVVErrNone ? 1 : 0);
            if (round % 4 == 0) // lets the timer step before this Stop
                failures.fetch_add(owner.waitForSteps(owner.steps() + 1) ? 0 : 1);
            failures.fetch_add(owner.send("Stop") != kVVErrNone ? 1 : 0);
            owner.stopped.store(true);
            roundsDone.fetch_add(1);
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (roundsDone.load() < kRounds && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    if (roundsDone.load() < kRounds) {
        ADD_FAILURE() << "the owner's thread is stuck after " << roundsDone.load() << " rounds";
        std::abort(); // it cannot be joined, and it uses what this frame owns
    }
    control.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(owner.lateSteps(), 0u);
    EXPECT_GE(owner.steps(), static_cast<std::size_t>(kRounds / 4));
    EXPECT_EQ(owner.stepsOutside(0.0, 1.0), 0u);
}

} // namespace
