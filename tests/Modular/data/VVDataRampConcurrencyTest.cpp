// A data object whose ramp steps on a timer thread (a threaded probe clock
// registered as "system"), dropped while the timer runs: the data released,
// its type changed to one without ramps, its drive replaced. No step may
// reach the dropped ramp's data afterwards, and nothing the steps touch may
// change under them (ThreadSanitizer and AddressSanitizer watch).
#include "VVData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "../DSP/VVDSPTestStart.h"
#include "VVClock.h"
#include "VVDSP.h"
#include "VVDataTestSupport.h"
#include "VVEnvironment.h"

namespace {

const char* const kPlugins = ZELMIO_TEST_PLUGINS_DIR "/data-noclock";

/// A clock whose timer thread steps every millisecond while it runs. Its
/// controls and steps share one recursive lock, so "Stop" returns only once a
/// step under way has ended (a step may stop its own clock); the destructor
/// ends the thread and waits for it.
class VVTimerClock final : public VVClock {
public:
    explicit VVTimerClock(const VVValue& arguments)
        : VVClock(arguments), mThread([this] { loop(); }) {}
    ~VVTimerClock() override {
        {
            const std::lock_guard lock(mMutex);
            mRunning = false;
            mEnded = true;
        }
        mWake.notify_all();
        mThread.join();
    }
    VVErr Go() override {
        const std::lock_guard lock(mMutex);
        mDate = 0.0;
        mPosition = 0.0;
        mRunning = true;
        mWake.notify_all();
        return kVVErrNone;
    }
    VVErr Stop() override {
        const std::lock_guard lock(mMutex);
        mRunning = false;
        return kVVErrNone;
    }
    VVErr Pause() override { return Stop(); }
    VVErr Resume() override { return kVVErrNone; }
    VVErr Tick() override { return kVVErrNone; }
    VVErr getParameterNames(VVValue& names) override {
        names.clear();
        return kVVErrNone;
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new VVTimerClock(arguments);
    }

private:
    void loop() {
        std::unique_lock lock(mMutex);
        while (!mEnded) {
            mWake.wait_for(lock, std::chrono::milliseconds(1));
            if (!mRunning || mEnded)
                continue;
            mDate += 1.0;
            mPosition = mDuration > 0.0 ? mDate / mDuration : 1.0;
            step(mPosition, mDate);
        }
    }
    std::recursive_mutex mMutex;
    std::condition_variable_any mWake;
    bool mEnded = false;
    std::thread mThread; // last: it starts once the rest is built
};

std::atomic<int> sSteps{0};

VVErr countOutput(const VVValue&, const VVValue&) {
    sSteps.fetch_add(1);
    return kVVErrNone;
}

class VVDataRampConcurrencyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        VVStartModularForTests(kPlugins);
        VVStartDSPForTests(kPlugins);
        EXPECT_EQ(kVVErrNone,
                  VVClassRegister(VVSymbol("system"), "clock", &VVTimerClock::instantiate));
    }
};

TEST_F(VVDataRampConcurrencyTest, NoStepReachesTheDataOnceItsRampIsDropped) {
    struct Case {
        const char* name;
        std::function<void(VVObject&)> drop;
    };
    const Case cases[] = {
        {"data released", [](VVObject& data) { data = VVObject(); }},
        {"type without ramps",
         [](VVObject& data) {
             EXPECT_EQ(kVVErrNone, data.instance()->setAttributeValue(VVSymbol("type"),
                                                                      VVValue(VVSymbol("string"))));
         }},
        {"drive replaced",
         [](VVObject& data) {
             EXPECT_EQ(kVVErrNone, data.instance()->setAttributeValue(kVVSym_rampDrive, "system"));
         }},
        {"drive removed",
         [](VVObject& data) {
             EXPECT_EQ(kVVErrNone, data.instance()->setAttributeValue(kVVSym_rampDrive, "none"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 20; ++round) {
            VVObject data(kVVSym_Data, VVValue(kVVSym_parameter));
            VVObjectBase& object = *data.instance();
            EXPECT_EQ(kVVErrNone,
                      object.setAttributeValue(kVVSym_function,
                                               VVValue(reinterpret_cast<void*>(&countOutput))));
            ASSERT_EQ(object.setAttributeValue(VVSymbol("type"), VVValue(kVVSym_decimal)),
                      kVVErrNone);
            sSteps.store(0);
            VVValue output;
            ASSERT_EQ(data.send(kVVSym_Command, VVValue(1.0, kVVSym_ramp, 100000), output),
                      kVVErrNone);
            while (sSteps.load() < 2 + round % 3)
                std::this_thread::yield();
            c.drop(data);
            const int steps = sSteps.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            EXPECT_EQ(sSteps.load(), steps);
        }
    }
}


std::atomic<int> sNotified{0};

VVErr countNotification(const VVValue&, const VVValue&) {
    sNotified.fetch_add(1);
    return kVVErrNone;
}

// The steps look up the data's records on the timer thread while the data's
// own thread, setting "rampFunction", registers and removes the function's
// borrowed attributes. An observer of "value" gives the data records of its
// own, changed in place by those registrations.
TEST_F(VVDataRampConcurrencyTest, StepsRunWhileTheRampFunctionChangesTheRecords) {
    VVObject data(kVVSym_Data, VVValue(kVVSym_parameter));
    VVObjectBase& object = *data.instance();
    (void)object.setAttributeValue(kVVSym_function, VVValue(reinterpret_cast<void*>(&countOutput)));
    ASSERT_EQ(object.setAttributeValue(VVSymbol("type"), VVValue(kVVSym_decimal)), kVVErrNone);
    VVObject observer(VVSymbol("callback"));
    ASSERT_EQ(observer.instance()->setAttributeValue(
                  kVVSym_function, VVValue(reinterpret_cast<void*>(&countNotification))),
              kVVErrNone);
    VVAttribute* record = nullptr;
    ASSERT_EQ(object.findAttribute(kVVSym_value, &record), kVVErrNone);
    ASSERT_EQ(record->registerObserverForNotifications(observer), kVVErrNone);
    sSteps.store(0);
    sNotified.store(0);
    VVValue output;
    ASSERT_EQ(data.send(kVVSym_Command, VVValue(1.0, kVVSym_ramp, 100000), output), kVVErrNone);
    while (sSteps.load() < 2)
        std::this_thread::yield();
    const VVSymbol functions[] = {VVSymbol("power"), VVSymbol("linear")};
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(object.setAttributeValue(kVVSym_rampFunction, VVValue(functions[round % 2])),
                  kVVErrNone);
        VVValue exponent;
        EXPECT_EQ(object.getAttributeValue(VVSymbol("exponent"), exponent),
                  round % 2 == 0 ? kVVErrNone : kVVErrAttributeNotFound);
        const int steps = sSteps.load();
        while (sSteps.load() < steps + 1)
            std::this_thread::yield();
    }
    bool running = false;
    ASSERT_EQ(object.getAttributeValue(kVVSym_rampStatus, running), kVVErrNone);
    EXPECT_TRUE(running); // the ramp ran on through every change
    EXPECT_GT(sNotified.load(), 0);
}

} // namespace
