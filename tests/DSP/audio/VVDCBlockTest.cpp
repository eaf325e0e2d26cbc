// The DC blocker: its recursion and flush, continuity across blocks, the
// channel and length bounds, and the state's reset rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "VVAudioSignal.h"
#include "VVDCBlock.h"
#include "VVDSPTestSupport.h"
#include "VVGlobalsCache.h"
#include "VVValue.h"

namespace {

// Runs the DC blocker over whole blocks, split blocks, shared signals and single samples, and
// compares the output with a plain version of its recursion, y = x - previous x + 0.9997 *
// previous y. Tests make the object by name, process signals filled with known samples, then read
// the output vector or, through the typed view, the state left in a channel. That state lives in
// the object between calls, so a test that needs a cleared start makes a new object or sends
// clear.
class VVDCBlockTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VVStartDSPForTests(); }

    /// A "dcblock" of channels channels, made by name.
    static VVOwned<VVAudioObjectBase> makeBlocker(unsigned short channels = 1) {
        return VVMakeProcessor(kVVSym_dcblock, VVValue(channels));
    }
    // The object must not be null. The cast to a reference throws if the name made an object of
    // another class, so a wrong registration cannot pass unseen.
    static VVDCBlock& blocker(const VVOwned<VVAudioObjectBase>& object) {
        return dynamic_cast<VVDCBlock&>(*object);
    }
    /// A signal of channels channels holding samples in every channel.
    static VVOwned<VVAudioSignal> makeSignal(unsigned short channels,
                                             const std::vector<double>& samples) {
        // The size must fit an unsigned short. For an empty vector it is 0, so VVMakeSignal
        // allocates no vectors and the copy below writes nothing.
        auto signal = VVMakeSignal(channels, static_cast<unsigned short>(samples.size()));
        for (unsigned short c = 0; c < channels; ++c)
            std::copy(samples.begin(), samples.end(), signal->getSampleVector(c));
        return signal;
    }
    /// The filter written out plainly, from the cleared state.
    static std::vector<double> reference(const std::vector<double>& input) {
        std::vector<double> output;
        double lastInput = 0.0;
        double lastOutput = 0.0;
        for (double x : input) {
            // The order of operations counts, because callers compare these sums exactly. For the
            // input 1, 1 the results are 1 - 0 + 0 = 1 and 1 - 1 + 0.9997 = 0.9997.
            double y = x - lastInput + 0.9997 * lastOutput;
            // The range test is negated so that NaN, which fails both comparisons, is flushed
            // along with subnormals and infinities. A zero of either sign also ends as +0.0.
            if (!(std::fabs(y) >= std::numeric_limits<double>::min() &&
                  std::fabs(y) <= std::numeric_limits<double>::max()))
                y = 0.0;
            output.push_back(y);
            // The raw input is kept, even a NaN or an infinity, while the output is kept after the
            // flush. A bad sample therefore spoils the next difference too, but never stays in the
            // feedback.
            lastInput = x;
            lastOutput = y;
        }
        return output;
    }
};

TEST_F(VVDCBlockTest, RegisteredByNameWithItsChannelCount) {
    auto object = makeBlocker(2);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getName(), kVVSym_dcblock);
    EXPECT_EQ(object->getMaxNumChannels(), 2);
    EXPECT_EQ(blocker(object).getStateChannelCount(), 2u);
    VVValue names;
    EXPECT_EQ(kVVErrNone, object->getMessageNames(names));
    for (const VVElement& name : names)
        EXPECT_NE(name.symbol(), kVVSym_updateMaxNumChannels) << "the message is hidden";
}

TEST_F(VVDCBlockTest, ConstantInputDecaysGeometrically) {
    auto object = makeBlocker();
    auto in = makeSignal(1, std::vector<double>(8, 1.0));
    auto out = VVMakeSignal(1, 8);
    ASSERT_EQ(object->process(*in, *out), kVVErrNone);
    double expected = 1.0;
    for (unsigned short i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out->getSampleVector(0)[i], expected);
        // Once the input is constant the difference is 0 and each output is the last one times
        // 0.9997. Multiplying step by step rounds as the recursion does, which the exact
        // comparison needs.
        expected *= 0.9997;
    }
}

TEST_F(VVDCBlockTest, ImpulseGivesTheDifferentiatedTail) {
    auto object = makeBlocker();
    auto in = makeSignal(1, {1.0, 0.0, 0.0, 0.0});
    auto out = VVMakeSignal(1, 4);
    ASSERT_EQ(object->process(*in, *out), kVVErrNone);
    const double* y = out->getSampleVector(0);
    EXPECT_EQ(y[0], 1.0);
    // The second output is 0 - 1 + 0.9997 * 1 = -0.0003. The tolerance is there because that
    // subtraction does not round to the literal exactly.
    EXPECT_NEAR(y[1], -0.0003, 1e-15);
    EXPECT_NEAR(y[2], -0.0003 * 0.9997, 1e-15);
    EXPECT_EQ(VVSamples(*out, 0), reference({1.0, 0.0, 0.0, 0.0}));
}

TEST_F(VVDCBlockTest, NonNormalResultsAreFlushedAndTheChannelRecovers) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<double> input;
        std::vector<double> expected;
    };
    // In the infinity case the results are infinity, then 1 - infinity, then 1 - 1 + 0: two
    // flushes and a true zero. After negative infinity, 0 + infinity is flushed and the step gives
    // 2 - 0 = 2.
    const Case cases[] = {
        {"subnormal", {1e-310, 1e-310}, {0.0, 0.0}},
        {"NaN", {kNaN, 0.5, 0.5}, {0.0, 0.0, 0.5 - 0.5 + 0.0}},
        {"infinity", {kInfinity, 1.0, 1.0}, {0.0, 0.0, 0.0}},
        {"negative infinity then a step", {-kInfinity, 0.0, 2.0}, {0.0, 0.0, 2.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case keeps a stored NaN or infinity from reaching the next one.
        auto object = makeBlocker();
        auto in = makeSignal(1, c.input);
        auto out = VVMakeSignal(1, static_cast<unsigned short>(c.input.size()));
        ASSERT_EQ(object->process(*in, *out), kVVErrNone);
        const std::vector<double> obtained = VVSamples(*out, 0);
        ASSERT_EQ(obtained.size(), c.expected.size());
        for (std::size_t i = 0; i < obtained.size(); ++i) {
            EXPECT_EQ(obtained[i], c.expected[i]) << "sample " << i;
            // The equality above accepts -0.0 as 0.0, so the sign bit needs its own check.
            EXPECT_FALSE(std::signbit(obtained[i]) && obtained[i] == 0.0) << "an exact +0.0";
        }
    }
}

TEST_F(VVDCBlockTest, TwoBlocksMatchOneBlockAndInPlaceMatchesSeparate) {
    std::vector<double> input(64);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = std::sin(0.3 * static_cast<double>(i)) + 0.25;
    const std::vector<double> expected = reference(input);

    auto whole = makeBlocker();
    auto in = makeSignal(1, input);
    auto out = VVMakeSignal(1, 64);
    ASSERT_EQ(whole->process(*in, *out), kVVErrNone);
    EXPECT_EQ(VVSamples(*out, 0), expected);

    auto halves = makeBlocker();
    std::vector<double> joined;
    // The same object takes both halves: sample 32 needs the input and output of sample 31, which
    // only the stored state can carry over the block edge.
    for (int half = 0; half < 2; ++half) {
        auto part = makeSignal(
            1, std::vector<double>(input.begin() + half * 32, input.begin() + (half + 1) * 32));
        auto partOut = VVMakeSignal(1, 32);
        ASSERT_EQ(halves->process(*part, *partOut), kVVErrNone);
        const std::vector<double> samples = VVSamples(*partOut, 0);
        joined.insert(joined.end(), samples.begin(), samples.end());
    }
    EXPECT_EQ(joined, expected);

    auto inPlace = makeBlocker();
    auto shared = makeSignal(1, input);
    // With one signal on both sides, each input must be read and remembered before the output
    // overwrites it, or the next difference would use an output.
    ASSERT_EQ(inPlace->process(*shared, *shared), kVVErrNone);
    EXPECT_EQ(VVSamples(*shared, 0), expected);
}

TEST_F(VVDCBlockTest, ChannelsAndLengthsStayWithinEverySide) {
    // Only the channels both signals and the state have are touched; the
    // output vector's length bounds the samples (AddressSanitizer watches).
    struct Case {
        const char* name;
        unsigned short stateChannels, inChannels, outChannels, inSize, outSize;
        unsigned short processedChannels, processedSamples;
    };
    const Case cases[] = {
        {"input wider than output", 2, 2, 1, 8, 8, 1, 8},
        {"output wider than input", 2, 1, 2, 8, 8, 1, 8},
        {"signals wider than the state", 1, 3, 3, 8, 8, 1, 8},
        {"short output", 1, 1, 1, 64, 16, 1, 16},
        {"empty input", 2, 2, 2, 0, 8, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto object = makeBlocker(c.stateChannels);
        auto in = makeSignal(c.inChannels, std::vector<double>(c.inSize, 1.0));
        // No expected output equals -5.0, so a sample that still holds it was not written.
        auto out = makeSignal(c.outChannels, std::vector<double>(c.outSize, -5.0));
        ASSERT_EQ(object->process(*in, *out), kVVErrNone);
        for (unsigned short ch = 0; ch < c.outChannels; ++ch) {
            const std::vector<double> samples = VVSamples(*out, ch);
            for (unsigned short i = 0; i < c.outSize; ++i) {
                const bool processed = ch < c.processedChannels && i < c.processedSamples;
                // The reference over i + 1 ones ends with the output expected at sample i.
                EXPECT_EQ(samples[i],
                          processed ? reference(std::vector<double>(i + 1, 1.0))[i] : -5.0)
                    << "channel " << ch << " sample " << i;
            }
        }
        VVDCBlock& dc = blocker(object);
        // A processed channel remembers its last input, 1.0. The others, and both channels after
        // an empty input, still hold the cleared 0.
        for (unsigned short ch = 0; ch < c.stateChannels; ++ch)
            EXPECT_EQ(dc.getLastInput(ch), ch < c.processedChannels ? 1.0 : 0.0);
    }
}

TEST_F(VVDCBlockTest, ClearAndChannelChangesForgetTheState) {
    auto object = makeBlocker(2);
    VVDCBlock& dc = blocker(object);
    auto in = makeSignal(2, std::vector<double>(4, 1.0));
    auto out = VVMakeSignal(2, 4);
    ASSERT_EQ(object->process(*in, *out), kVVErrNone);
    ASSERT_NE(dc.getLastOutput(0), 0.0);

    ASSERT_EQ(object->sendMessage(kVVSym_clear), kVVErrNone);
    // From the cleared state 0.75 comes out unchanged. With the old state it would be 0.75 - 1 +
    // 0.9997 * 0.9991, about 0.7488.
    auto step = makeSignal(2, {0.75});
    auto stepOut = VVMakeSignal(2, 1);
    ASSERT_EQ(object->process(*step, *stepOut), kVVErrNone);
    EXPECT_EQ(stepOut->getSampleVector(0)[0], 0.75) << "after clear the first output is the input";

    // A new channel limit zeroes every channel, also those that remain.
    ASSERT_EQ(object->setAttributeValue(kVVSym_maxNumChannels, VVValue(std::uint16_t{3})),
              kVVErrNone);
    EXPECT_EQ(dc.getStateChannelCount(), 3u);
    for (unsigned short ch = 0; ch < 3; ++ch) {
        EXPECT_EQ(dc.getLastInput(ch), 0.0);
        EXPECT_EQ(dc.getLastOutput(ch), 0.0);
    }
}

TEST_F(VVDCBlockTest, CalculateRunsChannelZeroAndBoundsTheChannel) {
    auto object = makeBlocker(2);
    double y = 0.0;
    ASSERT_EQ(object->calculate(1.0, y), kVVErrNone);
    EXPECT_EQ(y, 1.0);
    ASSERT_EQ(object->calculate(1.0, y), kVVErrNone);
    EXPECT_EQ(y, 0.9997);
    EXPECT_EQ(blocker(object).getLastInput(1), 0.0);

    VVDCBlock& dc = blocker(object);
    y = 42.0;
    // The pointer argument carries a channel number, not an address. Channel 1 is the last of two,
    // so 2 is refused below and y keeps its 42.
    EXPECT_EQ(dc.calculateValue(1.0, y, reinterpret_cast<void*>(std::uintptr_t{1})), kVVErrNone);
    EXPECT_EQ(y, 1.0) << "channel 1 starts from the cleared state";
    y = 42.0;
    EXPECT_EQ(dc.calculateValue(1.0, y, reinterpret_cast<void*>(std::uintptr_t{2})),
              kVVErrInvalidValue);
    EXPECT_EQ(y, 42.0);
}

} // namespace
