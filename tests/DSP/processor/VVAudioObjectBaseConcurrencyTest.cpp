// The processor base across threads: routines installed and switched while
// another thread processes are never seen torn (each block comes from one
// whole routine), and a final release waits for a call running in the object
// while new calls are refused.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "VVAudioObjectBase.h"
#include "VVAudioSignal.h"
#include "VVAudioSignalArray.h"
#include "VVDSPTestSupport.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVValue.h"

namespace {

// Offers two process and two calculate routines whose results can be told apart by one factor: 2
// or -1 for blocks, 3 or -1 for single samples. The audio thread can thus tell from the output
// alone which routine ran, without sharing any further state with the thread that switches.
class VVSwitchingProcessor : public VVAudioObjectBase {
public:
    explicit VVSwitchingProcessor(const VVValue& arguments) : VVAudioObjectBase(arguments) {
        EXPECT_EQ(kVVErrNone, setAttributeValue(kVVSym_maxNumChannels, VVValue(std::uint16_t{1})));
        EXPECT_EQ(kVVErrNone, setProcess(&VVSwitchingProcessor::doubleProcess));
        EXPECT_EQ(kVVErrNone, setCalculate(&VVSwitchingProcessor::tripleCalculate));
    }

    // The factor arrives as an argument and stays the same for the whole block, so a block with
    // two factors can only come from outside this routine. The length is the smaller of the
    // input's frames and the output's samples, which keeps both accesses in range.
    VVErr scale(VVAudioSignalArray* in, VVAudioSignalArray* out, double factor) {
        const VVAudioSignal* x = in->getSignal(0);
        VVAudioSignal* y = out->getSignal(0);
        if (x == nullptr || y == nullptr)
            return kVVErrGeneric;
        const std::uint16_t n = std::min(x->getFrameCount(0), y->getSampleCount(0));
        for (std::uint16_t s = 0; s < n; ++s)
            y->getSampleVector(0)[s] = factor * x->getSampleVector(0)[s];
        return kVVErrNone;
    }
    VVErr doubleProcess(VVAudioSignalArray* in, VVAudioSignalArray* out) {
        return scale(in, out, 2.0);
    }
    VVErr negateProcess(VVAudioSignalArray* in, VVAudioSignalArray* out) {
        return scale(in, out, -1.0);
    }
    VVErr tripleCalculate(const double& x, double& y, void*) {
        y = 3.0 * x;
        return kVVErrNone;
    }
    VVErr negateCalculate(const double& x, double& y, void*) {
        y = -x;
        return kVVErrNone;
    }
};

/// Holds its process call until the test has started releasing the object.
class VVSlowProcessor : public VVAudioObjectBase {
public:
    // The flags are static because the test reads them after the object has been destroyed. They
    // are atomic because the process call and the test run on different threads.
    static inline std::atomic<bool> sEntered{false};
    static inline std::atomic<bool> sReleaseStarted{false};
    static inline std::atomic<bool> sFinished{false};
    static inline std::atomic<bool> sDestroyedAfterFinish{false};
    static inline std::atomic<int> sNestedResult{-1};

    explicit VVSlowProcessor(const VVValue& arguments) : VVAudioObjectBase(arguments) {
        EXPECT_EQ(kVVErrNone, setProcess(&VVSlowProcessor::slowProcess));
    }
    // Records whether the process call had ended by the time the object was destroyed. A release
    // that did not wait would store false here.
    ~VVSlowProcessor() override { sDestroyedAfterFinish = sFinished.load(); }

    VVErr slowProcess(VVAudioSignalArray*, VVAudioSignalArray*) {
        // Tells the main thread that a call is now inside the object. The release may start only
        // after this, or there would be no running call to wait for.
        sEntered = true;
        while (!sReleaseStarted)
            std::this_thread::yield();
        // The release clears the valid flag, then waits for this call.
        while (isValid())
            std::this_thread::yield();
        double y = 0.0;
        // At this point the valid flag is already cleared, so this counts as a new call during the
        // release. Its answer is kept for the test, which expects kVVErrGeneric.
        sNestedResult = calculate(1.0, y);
        // Keeps the call running a little longer: a release that did not wait would get to the
        // destructor before sFinished is set.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sFinished = true;
        return kVVErrNone;
    }
};

/// Lets go of the reference it was handed from inside its own process call.
class VVSelfReleasingProcessor : public VVAudioObjectBase {
public:
    static inline std::atomic<int> sDestroyed{0};
    explicit VVSelfReleasingProcessor(const VVValue& arguments) : VVAudioObjectBase(arguments) {
        EXPECT_EQ(kVVErrNone, setProcess(&VVSelfReleasingProcessor::releaseSelf));
    }
    ~VVSelfReleasingProcessor() override { sDestroyed.fetch_add(1); }
    // Releases through a local copy, since a successful release sets the pointer it is given to
    // null. The answer is stored and not returned, so the result of process stays separate from
    // the result of the release.
    VVErr releaseSelf(VVAudioSignalArray*, VVAudioSignalArray*) {
        VVObjectBase* reference = held;
        releaseAnswer = VVObjectBaseRelease(&reference);
        return kVVErrNone;
    }
    // Borrowed, with no reference of its own: the test stores its own pointer here before the
    // audio thread starts.
    VVObjectBase* held = nullptr;
    VVErr releaseAnswer = kVVErrNone;
};

class VVAudioObjectBaseConcurrencyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        VVStartDSPForTests();
        // The test classes are registered so that their objects are made through the environment.
        // An object constructed directly is not valid and would refuse process calls.
        EXPECT_EQ(
            kVVErrNone,
            VVClassRegister(VVSymbol("test.switching"), "test", [](VVSymbol, VVValue arguments) {
                return static_cast<VVObjectBase*>(new VVSwitchingProcessor(arguments));
            }));
        EXPECT_EQ(kVVErrNone,
                  VVClassRegister(VVSymbol("test.slow"), "test", [](VVSymbol, VVValue arguments) {
                      return static_cast<VVObjectBase*>(new VVSlowProcessor(arguments));
                  }));
        EXPECT_EQ(kVVErrNone, VVClassRegister(VVSymbol("test.selfreleasing"), "test",
                                              [](VVSymbol, VVValue arguments) {
                                                  return static_cast<VVObjectBase*>(
                                                      new VVSelfReleasingProcessor(arguments));
                                              }));
    }
};

TEST_F(VVAudioObjectBaseConcurrencyTest, RoutinesSwitchedWhileProcessingAreNeverTorn) {
    auto object = VVMakeProcessor(VVSymbol("test.switching"), VVValue());
    auto* processor = dynamic_cast<VVSwitchingProcessor*>(object.get());
    ASSERT_NE(processor, nullptr);
    constexpr int kSwitches = 4000;
    std::atomic<bool> done{false};
    std::atomic<int> badBlocks{0};
    std::atomic<int> badSamples{0};

    // Both signals belong to this thread, so what it shares with the main thread is the processor
    // and the counters.
    std::thread audio([&] {
        auto in = VVMakeSignal(1, 64);
        auto out = VVMakeSignal(1, 64);
        VVFillRamp(*in, 1.0);
        while (!done.load()) {
            if (processor->process(*in, *out) != kVVErrNone)
                ++badBlocks;
            // One routine per block: the whole block has one factor.
            const double factor = out->getSampleVector(0)[0] / in->getSampleVector(0)[0];
            if (factor != 2.0 && factor != -1.0 && factor != 1.0 && factor != 0.0)
                ++badBlocks;
            // A routine changed in mid-block would show here: with a first output of 2, the input
            // 3 must give 6 and not -3. Comparing exactly is fine, as these small whole numbers
            // are multiplied without rounding.
            for (int s = 1; s < 64; ++s)
                if (out->getSampleVector(0)[s] != factor * in->getSampleVector(0)[s])
                    ++badBlocks;
            double y = 0.0;
            // An input of 2 gives 6 or -2 from the routines and 2 under bypass. Zero is not
            // accepted, because mute does not act on calculate.
            if (processor->calculate(2.0, y) != kVVErrNone || (y != 6.0 && y != -2.0 && y != 2.0))
                ++badSamples;
        }
    });

    // One round of six steps takes the block factor through -1, 1, 1, 0, 0 and 2: negate, bypass,
    // mute hidden under bypass, mute alone, doubling installed while muted, and normal again.
    // Routines are thus exchanged both in force and while muted.
    for (int i = 0; i < kSwitches; ++i) {
        switch (i % 6) {
        case 0:
            EXPECT_EQ(kVVErrNone, processor->setProcess(&VVSwitchingProcessor::negateProcess));
            EXPECT_EQ(kVVErrNone, processor->setCalculate(&VVSwitchingProcessor::negateCalculate));
            break;
        case 1:
            EXPECT_EQ(kVVErrNone, processor->setAttributeValue(kVVSym_bypass, 1));
            break;
        case 2:
            EXPECT_EQ(kVVErrNone, processor->setAttributeValue(kVVSym_mute, 1));
            break;
        case 3:
            EXPECT_EQ(kVVErrNone, processor->setAttributeValue(kVVSym_bypass, 0));
            break;
        case 4:
            EXPECT_EQ(kVVErrNone, processor->setProcess(&VVSwitchingProcessor::doubleProcess));
            EXPECT_EQ(kVVErrNone, processor->setCalculate(&VVSwitchingProcessor::tripleCalculate));
            break;
        default:
            EXPECT_EQ(kVVErrNone, processor->setAttributeValue(kVVSym_mute, 0));
            break;
        }
        if (i % 64 == 0)
            std::this_thread::yield();
    }
    // Must come before the join, since the audio thread loops until it sees this flag.
    done = true;
    audio.join();
    EXPECT_EQ(badBlocks.load(), 0);
    EXPECT_EQ(badSamples.load(), 0);
}

TEST_F(VVAudioObjectBaseConcurrencyTest, FinalReleaseWaitsForARunningCall) {
    // Fresh flags, so that a repeated run waits for its own call.
    VVSlowProcessor::sEntered = false;
    VVSlowProcessor::sReleaseStarted = false;
    VVSlowProcessor::sFinished = false;
    VVSlowProcessor::sDestroyedAfterFinish = false;
    VVSlowProcessor::sNestedResult = -1;
    VVAudioObjectBase* processor = nullptr;
    // Held as a plain pointer and not in an owner, because the test performs the final release
    // itself.
    ASSERT_EQ(VVObjectBaseInstantiate(VVSymbol("test.slow"), &processor, VVValue()), kVVErrNone);
    std::atomic<int> result{-1};
    // The signals are made here and released after the call: a thread must
    // not drop the last reference of objects the main thread still frees.
    auto in = VVMakeSignal(1, 8);
    auto out = VVMakeSignal(1, 8);
    std::thread audio([&] { result = processor->process(*in, *out); });
    while (!VVSlowProcessor::sEntered)
        std::this_thread::yield();
    // Has to be set before the release: the routine spins until it sees the flag, and the release
    // waits for the routine, so the other order would leave both waiting.
    VVSlowProcessor::sReleaseStarted = true;
    EXPECT_EQ(VVObjectBaseRelease(&processor), kVVErrNone);
    EXPECT_EQ(processor, nullptr);
    audio.join();
    // Read after the join and the release, when both the call and the destructor are over.
    EXPECT_TRUE(VVSlowProcessor::sDestroyedAfterFinish) << "freed while a call ran in it";
    EXPECT_EQ(result.load(), kVVErrNone);
    EXPECT_EQ(VVSlowProcessor::sNestedResult.load(), kVVErrGeneric)
        << "a call starting during the release is refused";
}

TEST_F(VVAudioObjectBaseConcurrencyTest, ReleasingItselfInsideProcessIsRefusedInsteadOfHanging) {
    VVAudioObjectBase* processor = nullptr;
    ASSERT_EQ(VVObjectBaseInstantiate(VVSymbol("test.selfreleasing"), &processor, VVValue()),
              kVVErrNone);
    auto* releasing = static_cast<VVSelfReleasingProcessor*>(processor);
    // Must be set before the thread starts, as the routine reads it without a lock.
    releasing->held = processor;
    // The counter runs on over repeated runs in one process, so the test compares against this
    // starting value.
    const int destroyedBefore = VVSelfReleasingProcessor::sDestroyed.load();
    auto in = VVMakeSignal(1, 8);
    auto out = VVMakeSignal(1, 8);
    // Before the fix the release waited for the very call that made it: a
    // watchdog turns that hang into a failure.
    std::atomic<bool> finished{false};
    std::atomic<int> result{-1};
    // The call runs on a second thread so that the main thread stays free to watch the time.
    std::thread audio([&] {
        result = processor->process(*in, *out);
        finished = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!finished && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!finished) {
        std::fprintf(stderr, "watchdog: the self-release inside process hung\n");
        // Leaves the process at once: joining a hung thread would not return, and destroying a
        // joinable std::thread ends in std::terminate.
        std::_Exit(1);
    }
    audio.join();
    EXPECT_EQ(result.load(), kVVErrNone);
    // The refused release leaves the reference with its holder: the object is neither destroyed
    // nor made invalid. The same reference is then given back from outside the call, which
    // destroys the object exactly once.
    EXPECT_EQ(releasing->releaseAnswer, kVVErrInUse);
    EXPECT_EQ(VVSelfReleasingProcessor::sDestroyed.load(), destroyedBefore);
    EXPECT_TRUE(processor->isValid());
    EXPECT_EQ(VVObjectBaseRelease(&processor), kVVErrNone);
    EXPECT_EQ(processor, nullptr);
    EXPECT_EQ(VVSelfReleasingProcessor::sDestroyed.load(), destroyedBefore + 1);
}

} // namespace
