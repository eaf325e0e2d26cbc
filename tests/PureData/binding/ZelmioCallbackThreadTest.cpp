// Callbacks that arrive from a plug-in's thread call into Pd only under
// Pd's lock; on Pd's own thread they take no lock (Pd's scheduler may hold
// it there, and it is not recursive).
#include "ZelmioCallbacks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "VVObject.h"
#include "VVObjectBase.h"
#include "ZelmioInit.h"
#include "ZelmioPdTestSupport.h"

using namespace std::chrono_literals;

namespace {

class ZelmioCallbackThreadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zelmio_init(); }
    void SetUp() override { ASSERT_NE(recorder = ZelmioRecorder::create(), nullptr); }
    void TearDown() override { recorder->destroy(); }
    ZelmioRecorder* recorder = nullptr;
};

/// The step function of a clock whose baton is a recorder: each step goes
/// to the recorder as a ramped value.
void stepToRecorder(void* baton, double position, double) {
    zelmio_callback_return_ramped_value(baton, 1, &position);
}

} // namespace

TEST_F(ZelmioCallbackThreadTest, AnotherThreadCallsUnderPdsLock) {
    std::thread([&] {
        EXPECT_EQ(zelmio_callback_return_value(VVValue(static_cast<void*>(recorder)), VVValue(1.0)),
                  kVVErrNone);
        EXPECT_EQ(zelmio_callback_return_address(VVValue(static_cast<void*>(recorder)),
                                                 VVValue(VVSymbol("/a"))),
                  kVVErrNone);
    }).join();
    const auto calls = recorder->received();
    ASSERT_EQ(calls.size(), 2u);
    for (const ZelmioRecordedCall& call : calls) {
        SCOPED_TRACE(call.method);
        EXPECT_FALSE(call.onPdThread);
        EXPECT_TRUE(call.pdLockHeld);
    }
}

TEST_F(ZelmioCallbackThreadTest, PdsThreadHoldingItsLockIsNotLockedAgain) {
    // As when Pd's scheduler delivers a message: its lock is held. Locking
    // again would never return.
    sys_lock();
    const VVErr err =
        zelmio_callback_return_value(VVValue(static_cast<void*>(recorder)), VVValue(2.0));
    const double value = 3;
    zelmio_callback_return_ramped_value(recorder, 1, &value);
    sys_unlock();
    EXPECT_EQ(err, kVVErrNone);
    const auto calls = recorder->received();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].onPdThread);
    EXPECT_TRUE(calls[1].onPdThread);
}

TEST_F(ZelmioCallbackThreadTest, AThreadedClockRampsIntoPdUnderItsLock) {
    VVObject clock(VVSymbol("system"),
                   VVValue(reinterpret_cast<void*>(&stepToRecorder), static_cast<void*>(recorder)));
    ASSERT_TRUE(clock.valid());
    VVObjectBase* unit = clock.instance();
    ASSERT_EQ(unit->setAttributeValue(VVSymbol("granularity"), VVValue(1.0)), kVVErrNone);
    ASSERT_EQ(unit->setAttributeValue(VVSymbol("threaded"), VVValue(true)), kVVErrNone);
    ASSERT_EQ(unit->setAttributeValue(VVSymbol("duration"), VVValue(30.0)), kVVErrNone);
    ASSERT_EQ(clock.send(VVSymbol("Go")), kVVErrNone);

    // Wait (at most 5 s) for the final step, at position 1.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    auto finished = [&] {
        const auto calls = recorder->received();
        return !calls.empty() && calls.back().atoms.size() == 1 &&
               calls.back().atoms[0].a_w.w_float == 1.0f;
    };
    while (!finished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(finished());
    clock = VVObject(); // stops and joins the timer thread

    const auto calls = recorder->received();
    std::size_t offThread = 0;
    for (const ZelmioRecordedCall& call : calls) {
        EXPECT_EQ(call.method + " " + call.selector, "return_value float");
        if (!call.onPdThread) {
            ++offThread;
            EXPECT_TRUE(call.pdLockHeld);
        }
    }
    EXPECT_GT(offThread, 0u) << "no step came from the clock's thread";
}
