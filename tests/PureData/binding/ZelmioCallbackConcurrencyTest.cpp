// Callbacks made on another thread (a clock's timer, a protocol's thread)
// never call into Pd and never wait for Pd's lock: they queue their delivery,
// and Pd's thread runs the queue in order. Pd's thread here is the test
// itself (the suites run inside the setup routine), so it drains by hand.
// The suite runs in batch mode and under Pd's normal scheduler, where Pd's
// thread already holds its lock while it loads the patch.
#include "ZelmioCallbacks.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "VVObject.h"
#include "VVObjectBase.h"
#include "ZelmioInit.h"
#include "ZelmioPdQueue.h"
#include "ZelmioPdTestSupport.h"

using namespace std::chrono_literals;

namespace {

class ZelmioCallbackConcurrencyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zelmio_init(); }
    void SetUp() override {
        queue().drain(); // nothing left over from another test
        ASSERT_NE(recorder = ZelmioRecorder::create(), nullptr);
    }
    void TearDown() override {
        if (recorder)
            recorder->destroy();
    }
    static ZelmioPdQueue& queue() { return ZelmioPdQueue::instance(); }
    VVValue baton() const { return VVValue(static_cast<void*>(recorder)); }

    /// A clock "system" stepping from its own timer every ms into the
    /// recorder, for duration ms.
    VVObject threadedClock(double duration) {
        VVObject clock(VVSymbol("system"), VVValue(reinterpret_cast<void*>(&stepToRecorder),
                                                   static_cast<void*>(recorder)));
        EXPECT_TRUE(clock.valid());
        VVObjectBase* unit = clock.instance();
        EXPECT_EQ(unit->setAttributeValue(VVSymbol("granularity"), VVValue(1.0)), kVVErrNone);
        EXPECT_EQ(unit->setAttributeValue(VVSymbol("threaded"), VVValue(true)), kVVErrNone);
        EXPECT_EQ(unit->setAttributeValue(VVSymbol("duration"), VVValue(duration)), kVVErrNone);
        return clock;
    }
    static void stepToRecorder(void* baton, double position, double) {
        zelmio_callback_return_ramped_value(baton, 1, &position);
    }

    ZelmioRecorder* recorder = nullptr;
};

std::vector<std::string> textsOf(const std::vector<ZelmioRecordedCall>& calls) {
    std::vector<std::string> texts;
    for (const ZelmioRecordedCall& call : calls)
        texts.push_back(call.method + " " + call.selector + " " +
                        ZelmioAtomsText(call.atoms.data(), static_cast<long>(call.atoms.size())));
    return texts;
}

} // namespace

TEST_F(ZelmioCallbackConcurrencyTest, AnotherThreadsCallsReachPdsThreadInTheirOrder) {
    std::thread([&] {
        EXPECT_EQ(zelmio_callback_return_value(baton(), VVValue(1.0)), kVVErrNone);
        EXPECT_EQ(zelmio_callback_return_address(baton(), VVValue(VVSymbol("/a"))), kVVErrNone);
        const double values[] = {2, 3};
        zelmio_callback_return_ramped_value(recorder, 2, values);
        EXPECT_EQ(zelmio_callback_return_value_typed(baton(), VVValue(VVSymbol("foo"), 4.0)),
                  kVVErrNone);
        EXPECT_EQ(zelmio_callback_return_signal(baton(), VVValue(5.0, 6.0, 7.0, 8.0)), kVVErrNone);
    }).join();
    EXPECT_TRUE(recorder->received().empty()) << "nothing is called off Pd's thread";
    EXPECT_EQ(queue().drain(), 5u);
    const auto calls = recorder->received();
    EXPECT_EQ(textsOf(calls),
              (std::vector<std::string>{"return_value  1", "return_address /a ",
                                        "return_value list 2 3", "return_value foo 4",
                                        "return_signal  5 6 7 8"}));
    for (const ZelmioRecordedCall& call : calls)
        EXPECT_TRUE(call.onPdThread) << call.method;
}

TEST_F(ZelmioCallbackConcurrencyTest, ACallbackOnAThreadHoldingPdsLockReturnsAtOnce) {
    // The thread holds Pd's lock itself; Pd's lock is not recursive, so a
    // callback that waited for it would never return.
    {
        const ZelmioPdLockReleased released;
        std::thread([&] {
            sys_lock();
            EXPECT_EQ(zelmio_callback_return_value(baton(), VVValue(1.0)), kVVErrNone);
            sys_unlock();
        }).join();
    }
    {
        // Pd's thread holds its lock, as its scheduler does while it runs messages.
        const ZelmioPdThreadLock held;
        std::thread([&] {
            EXPECT_EQ(zelmio_callback_return_value(baton(), VVValue(2.0)), kVVErrNone);
        }).join();
    }
    queue().drain();
    EXPECT_EQ(textsOf(recorder->received()),
              (std::vector<std::string>{"return_value  1", "return_value  2"}));
}

TEST_F(ZelmioCallbackConcurrencyTest, PdsThreadDeliversAtOnceEvenHoldingItsLock) {
    VVErr err = kVVErrGeneric;
    {
        const ZelmioPdThreadLock held;
        err = zelmio_callback_return_value(baton(), VVValue(2.0));
        const double value = 3;
        zelmio_callback_return_ramped_value(recorder, 1, &value);
    }
    EXPECT_EQ(err, kVVErrNone);
    EXPECT_EQ(textsOf(recorder->received()),
              (std::vector<std::string>{"return_value  2", "return_value float 3"}));
    EXPECT_EQ(queue().size(), 0u);
}

TEST_F(ZelmioCallbackConcurrencyTest, ADeliveryToAnExternalFreedMeanwhileIsDropped) {
    std::thread([&] {
        EXPECT_EQ(zelmio_callback_return_value(baton(), VVValue(1.0)), kVVErrNone);
    }).join();
    recorder->destroy();
    // Often at the very address of the one just freed: it must not receive
    // what was meant for that one.
    recorder = ZelmioRecorder::create();
    EXPECT_EQ(queue().drain(), 0u);
    EXPECT_TRUE(recorder->received().empty());
    // A delivery for an object that is no longer live is refused at once.
    void* gone = recorder;
    recorder->destroy();
    recorder = nullptr;
    std::thread([&] {
        EXPECT_EQ(zelmio_callback_return_value(VVValue(gone), VVValue(1.0)), kVVErrGeneric);
    }).join();
    EXPECT_EQ(queue().size(), 0u);
}

TEST_F(ZelmioCallbackConcurrencyTest, AThreadedClockStepsIntoPdThroughTheQueue) {
    VVObject clock = threadedClock(30.0);
    ASSERT_EQ(clock.send(VVSymbol("Go")), kVVErrNone);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    auto finished = [&] {
        const auto calls = recorder->received();
        return !calls.empty() && calls.back().atoms.size() == 1 &&
               calls.back().atoms[0].a_w.w_float == 1.0f;
    };
    while (!finished() && std::chrono::steady_clock::now() < deadline) {
        queue().drain();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(finished());
    clock = VVObject();
    const auto calls = recorder->received();
    float last = 0;
    for (const ZelmioRecordedCall& call : calls) {
        EXPECT_EQ(call.method + " " + call.selector, "return_value float");
        EXPECT_TRUE(call.onPdThread);
        ASSERT_EQ(call.atoms.size(), 1u);
        EXPECT_GT(call.atoms[0].a_w.w_float, last) << "steps arrive in their order";
        last = call.atoms[0].a_w.w_float;
    }
}

TEST_F(ZelmioCallbackConcurrencyTest, FreeingAnExternalUnderPdsLockWhileItsClockStepsNeverWaits) {
    // Pd's thread holds its lock (as its scheduler does) and frees an
    // external whose clock steps from a thread of its own; releasing the
    // clock waits for the step under way, which never waits for Pd.
    VVObject clock = threadedClock(60000.0);
    {
        const ZelmioPdThreadLock held;
        ASSERT_EQ(clock.send(VVSymbol("Go")), kVVErrNone);
        std::this_thread::sleep_for(20ms);
        recorder->destroy();
        recorder = nullptr;
        std::this_thread::sleep_for(5ms); // steps go on, for an external that is gone
        clock = VVObject(); // joins the timer thread
    }
    EXPECT_EQ(queue().drain(), 0u) << "a step reached the freed external";
}

TEST_F(ZelmioCallbackConcurrencyTest, ThirtyThousandCallsWhileExternalsComeAndGo) {
    // Another thread calls back into whichever externals exist while Pd's
    // thread makes, drains and frees them: only live ones are ever called.
    constexpr int kCalls = 30000;
    std::array<std::atomic<void*>, 4> slots{};
    for (std::atomic<void*>& slot : slots)
        slot = ZelmioRecorder::create();
    std::atomic<bool> done{false};
    std::atomic<int> queued{0};
    std::thread caller([&] {
        for (int i = 0; i < kCalls; ++i) {
            void* object = slots[static_cast<std::size_t>(i) % slots.size()].load();
            if (object != nullptr &&
                zelmio_callback_return_value(VVValue(object), VVValue(double(i))) == kVVErrNone)
                ++queued;
        }
        done = true;
    });
    std::size_t delivered = 0;
    for (std::size_t round = 0; !done; ++round) {
        std::atomic<void*>& slot = slots[round % slots.size()];
        auto* previous = static_cast<ZelmioRecorder*>(slot.exchange(ZelmioRecorder::create()));
        queue().drain();
        if (previous != nullptr) {
            delivered += previous->received().size();
            previous->destroy();
        }
    }
    caller.join();
    queue().drain();
    for (std::atomic<void*>& slot : slots) {
        auto* last = static_cast<ZelmioRecorder*>(slot.exchange(nullptr));
        delivered += last->received().size();
        last->destroy();
    }
    EXPECT_GT(queued.load(), 0);
    EXPECT_LE(delivered, static_cast<std::size_t>(queued.load()));
    EXPECT_EQ(queue().size(), 0u);
}
