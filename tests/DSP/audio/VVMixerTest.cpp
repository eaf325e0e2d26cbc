// The channel mixer: gain conversions, growth and resizing of the gain
// matrix, plain and interpolated mixing, the output following the number of
// outputs, and the refusals of indexes and counts that would overrun.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "VVAudioSignal.h"
#include "VVDSPTestSupport.h"
#include "VVGlobalsCache.h"
#include "VVMixer.h"
#include "VVMixerFixture.h"
#include "VVValue.h"

namespace {

// Each test sets gains by message or attribute, runs process on ramp signals, and compares the
// gain matrix and the output samples with exact numbers. The class binds the shared fixture to the
// channel mixer; object is the processor under test, and mixer() gives the typed view used to read
// counts and gains. Gain messages take input, output and gain, and grow the matrix when an index
// lies beyond it, so many tests set their shape that way. A ramp holds start + 100 × channel +
// sample, which makes the source of each output value easy to trace.
class VVMixerTest : public VVMixerFixture<VVMixer> {
protected:
    VVMixerTest() : VVMixerFixture("mixer") {}

    // Goes through the attribute by name, so the test sees the error code of the setter itself,
    // and a value such as 65536 or NaN reaches it without being narrowed first.
    VVErr setCount(const char* attribute, const VVValue& value) {
        return object->setAttributeValue(VVSymbol(attribute), value);
    }
};

TEST_F(VVMixerTest, FreshMixerIsSilent) {
    EXPECT_EQ(mixer().getNumInputs(), 1);
    EXPECT_EQ(mixer().getNumOutputs(), 1);
    EXPECT_FALSE(mixer().isInterpolated());
    auto in = VVMakeSignal(1, 8);
    auto out = VVMakeSignal(1, 8);
    VVFillRamp(*in, 1.0);
    // The output starts as 1 to 8, so the zeros below show that process wrote silence and did not
    // just leave the vector alone.
    VVFillRamp(*out, 1.0);
    ASSERT_EQ(object->process(*in, *out), kVVErrNone);
    EXPECT_EQ(VVSamples(*out, 0), std::vector<double>(8, 0.0));
}

// The checks live in the shared fixture, so the mixer and the multimixer are held to the same
// conversions.
TEST_F(VVMixerTest, GainMessagesConvertTheirScale) {
    expectGainMessagesConvertTheirScale();
}

TEST_F(VVMixerTest, LinearGainScalesTheChannel) {
    // The ramp 2, 3, 4, 5 times 0.5 gives 1, 1.5, 2, 2.5. These values are exact in binary, so
    // plain equality is enough.
    ASSERT_EQ(send("setLinearGain", VVValue(0, 0, 0.5)), kVVErrNone);
    auto in = VVMakeSignal(1, 4);
    auto out = VVMakeSignal(1, 4);
    VVFillRamp(*in, 2.0);
    ASSERT_EQ(object->process(*in, *out), kVVErrNone);
    EXPECT_EQ(VVSamples(*out, 0), (std::vector<double>{1.0, 1.5, 2.0, 2.5}));
}

TEST_F(VVMixerTest, MalformedAndOverrunningGainMessagesChangeNothing) {
    // 0.25 serves as a marker: no refused message below carries it, so a message that wrote its
    // gain before failing would show.
    ASSERT_EQ(send("setLinearGain", VVValue(0, 0, 0.25)), kVVErrNone);
    VVValue four(0, 0, 0.5);
    four.append(1);
    struct Case {
        const char* name;
        const char* message;
        VVValue input;
        VVErr expected;
    };
    // An index i needs a count of i + 1, and the count is 16 bits wide. 65534 is therefore the
    // largest index, and 65535 is refused because it would need 65536 inputs. The pair 65534,
    // 65534 passes that test and fails on the size of the matrix instead, hence the different
    // error.
    const Case cases[] = {
        {"two elements", "setGain", VVValue(0, 0), kVVErrWrongNumValues},
        {"four elements", "setGain", four, kVVErrWrongNumValues},
        {"no elements", "setLinearGain", VVValue(), kVVErrWrongNumValues},
        {"input 65535", "setLinearGain", VVValue(std::uint16_t{65535}, 0, 1.0), kVVErrInvalidValue},
        {"output -1", "setLinearGain", VVValue(0, -1, 1.0), kVVErrInvalidValue},
        {"input -1.5", "setMidiGain", VVValue(-1.5, 0, 100.0), kVVErrInvalidValue},
        {"a matrix beyond the bound on its size", "setLinearGain", VVValue(65534, 65534, 1.0),
         kVVErrAllocFailed},
        {"input 65536 (would wrap to 0)", "setLinearGain", VVValue(65536, 0, 1.0),
         kVVErrInvalidValue},
        {"huge float output", "setGain", VVValue(0, 1e12, 0.0), kVVErrInvalidValue},
        {"NaN input", "setGain", VVValue(std::numeric_limits<double>::quiet_NaN(), 0, 0.0),
         kVVErrInvalidValue},
        {"decibels that are no number", "setGain", VVValue(0, 0, kVVSym_none), kVVErrInvalidValue},
    };
    // A refused message must leave the matrix 1 by 1 with the marker in place, which is also the
    // state the next case starts from.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(send(c.message, c.input), c.expected);
        EXPECT_EQ(mixer().getNumInputs(), 1);
        EXPECT_EQ(mixer().getNumOutputs(), 1);
        EXPECT_EQ(mixer().getGain(0, 0), 0.25);
    }
    // A linear or MIDI gain that is no number is 0.0, and a non-numeric
    // index is index 0.
    EXPECT_EQ(send("setLinearGain", VVValue(kVVSym_none, 0, kVVSym_none)), kVVErrNone);
    // The marker is gone, so the message did reach pair 0, 0 and stored 0.0.
    EXPECT_EQ(mixer().getGain(0, 0), 0.0);
    // Any index the count can hold is accepted: the largest grows the matrix
    // to the largest count, while the matrix stays small enough.
    EXPECT_EQ(send("setLinearGain", VVValue(4096, 0, 0.5)), kVVErrNone);
    // The count is the highest index plus one: 4096 gives 4097.
    EXPECT_EQ(mixer().getNumInputs(), 4097);
    EXPECT_EQ(send("setLinearGain", VVValue(65534, 0, 1.0)), kVVErrNone);
    EXPECT_EQ(mixer().getNumInputs(), VVMixer::kMaximumCount);
    EXPECT_EQ(mixer().getGain(65534, 0), 1.0);
    // This gain was set while the matrix had 4097 inputs, so it must have been carried over by the
    // growth to 65535.
    EXPECT_EQ(mixer().getGain(4096, 0), 0.5);
    // One more output would make 65535 × 2 gains: still within the bound.
    EXPECT_EQ(send("setLinearGain", VVValue(0, 1, 1.0)), kVVErrNone);
    EXPECT_EQ(mixer().getNumOutputs(), 2);
    // This would take 65535 × 65535 gains, over four billion. The refusal has to come before the
    // old matrix is given up: the checks below still find two outputs and the gain of input 65534.
    EXPECT_EQ(send("setLinearGain", VVValue(0, 65534, 1.0)), kVVErrAllocFailed);
    EXPECT_EQ(mixer().getNumOutputs(), 2);
    EXPECT_EQ(mixer().getGain(65534, 0), 1.0);
}

TEST_F(VVMixerTest, GrowingAndResizingKeepTheSurvivingGains) {
    ASSERT_EQ(send("setLinearGain", VVValue(0, 0, 0.5)), kVVErrNone);
    // One message grows both counts at once, from 1 by 1 to 3 by 4. A gain belongs to its pair of
    // indexes, so 0.5 must stay at 0, 0, and the new pairs other than 2, 3 must start at 0.0.
    ASSERT_EQ(send("setLinearGain", VVValue(2, 3, 1.0)), kVVErrNone);
    EXPECT_EQ(mixer().getNumInputs(), 3);
    EXPECT_EQ(mixer().getNumOutputs(), 4);
    for (unsigned short i = 0; i < 3; ++i) {
        for (unsigned short o = 0; o < 4; ++o) {
            const double expected = i == 0 && o == 0 ? 0.5 : i == 2 && o == 3 ? 1.0 : 0.0;
            EXPECT_EQ(mixer().getGain(i, o), expected) << i << ", " << o;
            // No process call has run yet. The 0.5 set before the growth already shows as a
            // running gain, while the 1.0 stored by the growing message is still 0.0 here.
            EXPECT_EQ(mixer().getRunningGain(i, o), i == 0 && o == 0 ? 0.5 : 0.0) << i << ", " << o;
        }
    }

    // Row 2 now holds 0.75 at output 0 and 1.0 at output 3, so both must vanish when the row is
    // cut off.
    ASSERT_EQ(send("setLinearGain", VVValue(2, 0, 0.75)), kVVErrNone);
    ASSERT_EQ(setCount("numInputs", VVValue(2)), kVVErrNone);
    // Input 2 is beyond the count at this point, and getGain answers 0.0 for it.
    EXPECT_EQ(mixer().getGain(2, 0), 0.0) << "row 2 is gone";
    ASSERT_EQ(setCount("numInputs", VVValue(3)), kVVErrNone);
    for (unsigned short o = 0; o < 4; ++o)
        EXPECT_EQ(mixer().getGain(2, o), 0.0) << "row 2 comes back empty";
    EXPECT_EQ(mixer().getGain(0, 0), 0.5);

    ASSERT_EQ(setCount("numOutputs", VVValue(4)), kVVErrNone);
    EXPECT_EQ(mixer().getGain(0, 0), 0.5) << "the same count changes nothing";

    struct Refusal {
        const char* attribute;
        VVValue value;
        VVErr expected;
    };
    // Cut to 16 bits, these numbers would look like valid counts: 65536 becomes 0, 70000 becomes
    // 4464, -1 becomes 65535 and 131070 becomes 65534. The range must be checked before the
    // conversion, for integers and floats alike.
    const Refusal refusals[] = {
        {"numInputs", VVValue(65536), kVVErrInvalidValue},
        {"numOutputs", VVValue(-1), kVVErrInvalidValue},
        {"numOutputs", VVValue(std::numeric_limits<double>::quiet_NaN()), kVVErrInvalidValue},
        {"numInputs", VVValue(70000.0), kVVErrInvalidValue},
        {"numOutputs", VVValue(65535 * 2), kVVErrInvalidValue}};
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.attribute);
        EXPECT_EQ(setCount(r.attribute, r.value), r.expected);
        EXPECT_EQ(mixer().getNumInputs(), 3);
        EXPECT_EQ(mixer().getNumOutputs(), 4);
    }
    // The largest count is a count like any other; the bound on the matrix's
    // size refuses the shape, not the number.
    EXPECT_EQ(setCount("numInputs", VVValue(std::uint16_t{65535})), kVVErrNone);
    EXPECT_EQ(setCount("numOutputs", VVValue(std::uint16_t{65535})), kVVErrAllocFailed);
    EXPECT_EQ(mixer().getNumInputs(), 65535);
    EXPECT_EQ(mixer().getNumOutputs(), 4);
    EXPECT_EQ(mixer().getGain(0, 0), 0.5);
}

TEST_F(VVMixerTest, MixesEveryPairLikeAPlainLoop) {
    // Rows are inputs and columns are outputs. With these gains and whole-number samples the
    // products and sums are exact, so the order of adding cannot change the result.
    const double gains[3][2] = {{0.5, -1.0}, {0.0, 2.0}, {0.25, 0.125}};
    for (int i = 0; i < 3; ++i)
        for (int o = 0; o < 2; ++o)
            ASSERT_EQ(send("setLinearGain", VVValue(i, o, gains[i][o])), kVVErrNone);
    auto in = VVMakeSignal(3, 16);
    auto out = VVMakeSignal(2, 16);
    VVFillRamp(*in, 1.0);
    VVFillRamp(*out, 7.0); // overwritten, not added to
    ASSERT_EQ(object->process(*in, *out), kVVErrNone);
    for (int o = 0; o < 2; ++o) {
        for (int j = 0; j < 16; ++j) {
            // For output 0, sample 0, the input channels hold 1, 101 and 201, which gives 0.5 × 1
            // + 0 + 0.25 × 201 = 50.75.
            double expected = 0.0;
            for (int i = 0; i < 3; ++i)
                if (gains[i][o] != 0.0)
                    expected += gains[i][o] * in->getSampleVector(i)[j];
            EXPECT_EQ(out->getSampleVector(o)[j], expected) << o << ", " << j;
        }
    }
}

TEST_F(VVMixerTest, InterpolatedGainsRampOverOneVector) {
    ASSERT_EQ(object->setAttributeValue(VVSymbol("interpolated"), VVValue(true)), kVVErrNone);
    ASSERT_EQ(send("setLinearGain", VVValue(0, 0, 1.0)), kVVErrNone);
    auto in = VVMakeSignal(1, 4);
    auto out = VVMakeSignal(1, 4);
    // With a constant input of 1.0 the output shows the gain applied to each sample.
    std::fill(in->getSampleVector(0), in->getSampleVector(0) + 4, 1.0);
    ASSERT_EQ(object->process(*in, *out), kVVErrNone);
    // The step is (1.0 - 0.0) / 4 = 0.25. The first sample already includes one step, and the last
    // lands on the target.
    EXPECT_EQ(VVSamples(*out, 0), (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
    EXPECT_EQ(mixer().getRunningGain(0, 0), 1.0);
    // Running gain and target now agree, so the next vector must be flat and not ramp again.
    ASSERT_EQ(object->process(*in, *out), kVVErrNone);
    EXPECT_EQ(VVSamples(*out, 0), std::vector<double>(4, 1.0));

    // Back down, from the gain the last ramp reached.
    ASSERT_EQ(send("setLinearGain", VVValue(0, 0, 0.0)), kVVErrNone);
    ASSERT_EQ(object->process(*in, *out), kVVErrNone);
    EXPECT_EQ(VVSamples(*out, 0), (std::vector<double>{0.75, 0.5, 0.25, 0.0}));

    // Off: a change takes effect at once.
    ASSERT_EQ(object->setAttributeValue(VVSymbol("interpolated"), VVValue(false)), kVVErrNone);
    // The last ramp left the running gain at 0.0. With interpolation still on, the first sample
    // would be 0.25; here it must be 1.0.
    ASSERT_EQ(send("setLinearGain", VVValue(0, 0, 1.0)), kVVErrNone);
    ASSERT_EQ(object->process(*in, *out), kVVErrNone);
    EXPECT_EQ(VVSamples(*out, 0), std::vector<double>(4, 1.0));
}

TEST_F(VVMixerTest, OutputFollowsTheNumberOfOutputs) {
    ASSERT_EQ(send("setLinearGain", VVValue(0, 1, 2.0)), kVVErrNone);
    ASSERT_EQ(send("setLinearGain", VVValue(0, 0, 1.0)), kVVErrNone);
    auto in = VVMakeSignal(1, 4);
    // Made with one channel on purpose: process has to widen it to two, maximum included, before
    // it can write channel 1.
    auto out = VVMakeSignal(1, 4);
    VVFillRamp(*in, 1.0);
    ASSERT_EQ(object->process(*in, *out), kVVErrNone);
    ASSERT_EQ(out->getNumChannels(), 2);
    ASSERT_EQ(out->getMaxNumChannels(), 2);
    EXPECT_EQ(VVSamples(*out, 0), (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
    EXPECT_EQ(VVSamples(*out, 1), (std::vector<double>{2.0, 4.0, 6.0, 8.0}));

    // A borrowed output loses its vectors when its table is rebuilt: nothing
    // is written (and nothing is touched out of bounds).
    double host[4] = {9.0, 9.0, 9.0, 9.0};
    auto borrowed = VVMakeSignal(1);
    // The signal now points at the host's array and does not have samples of its own.
    ASSERT_EQ(borrowed->setVector(0, 4, host), kVVErrNone);
    ASSERT_EQ(object->process(*in, *borrowed), kVVErrNone);
    EXPECT_EQ(borrowed->getSampleVector(0), nullptr);
    // A write through the old pointer would have put 1.0 here, the first input sample times the
    // gain of pair 0, 0.
    EXPECT_EQ(host[0], 9.0);
}

TEST_F(VVMixerTest, ChannelCountsAndLengthsBoundTheMix) {
    ASSERT_EQ(send("setLinearGain", VVValue(1, 0, 1.0)), kVVErrNone);
    ASSERT_EQ(send("setLinearGain", VVValue(0, 0, 1.0)), kVVErrNone);
    ASSERT_EQ(mixer().getNumInputs(), 2);

    // Input channels beyond numInputs are ignored.
    auto wide = VVMakeSignal(3, 2);
    // The sums are 0 + 100 and 1 + 101. Channel 2 would add 200 and 201 if it were mixed.
    VVFillRamp(*wide, 0.0);
    auto out = VVMakeSignal(1, 2);
    ASSERT_EQ(object->process(*wide, *out), kVVErrNone);
    EXPECT_EQ(VVSamples(*out, 0), (std::vector<double>{100.0, 102.0}));

    // Fewer input channels than numInputs: only those are mixed.
    auto narrow = VVMakeSignal(1, 2);
    VVFillRamp(*narrow, 5.0);
    ASSERT_EQ(object->process(*narrow, *out), kVVErrNone);
    EXPECT_EQ(VVSamples(*out, 0), (std::vector<double>{5.0, 6.0}));

    // A short output takes what fits.
    auto longInput = VVMakeSignal(2, 64);
    VVFillRamp(*longInput, 0.0);
    auto shortOutput = VVMakeSignal(1, 8);
    ASSERT_EQ(object->process(*longInput, *shortOutput), kVVErrNone);
    // Sample 7 is the last that fits, with 7 from channel 0 and 107 from channel 1.
    EXPECT_EQ(shortOutput->getSampleVector(0)[7], 7.0 + 107.0);

    // No input signal: the output is silent.
    VVFillRamp(*out, 1.0);
    // The last signal passed is the output, so a single argument means an output without inputs.
    ASSERT_EQ(object->process(*out), kVVErrNone);
    EXPECT_EQ(VVSamples(*out, 0), std::vector<double>(2, 0.0));
}

TEST_F(VVMixerTest, ClearAndZeroCountsSilenceTheMixer) {
    ASSERT_EQ(send("setLinearGain", VVValue(1, 1, 1.0)), kVVErrNone);
    // Clearing zeroes the gains but keeps the shape at 2 by 2.
    ASSERT_EQ(object->sendMessage(kVVSym_clear), kVVErrNone);
    EXPECT_EQ(mixer().getNumInputs(), 2);
    EXPECT_EQ(mixer().getNumOutputs(), 2);
    EXPECT_EQ(mixer().getGain(1, 1), 0.0);

    // Sets a gain again after the clear, so the silence below comes from the missing inputs and
    // not from a zero gain.
    ASSERT_EQ(send("setLinearGain", VVValue(0, 0, 1.0)), kVVErrNone);
    ASSERT_EQ(setCount("numInputs", VVValue(0)), kVVErrNone);
    EXPECT_EQ(mixer().getNumInputs(), 0);
    auto in = VVMakeSignal(2, 4);
    auto out = VVMakeSignal(2, 4);
    VVFillRamp(*in, 1.0);
    ASSERT_EQ(object->process(*in, *out), kVVErrNone);
    EXPECT_EQ(VVSamples(*out, 0), std::vector<double>(4, 0.0));

    // A gain message grows the count again.
    ASSERT_EQ(send("setLinearGain", VVValue(0, 0, 1.0)), kVVErrNone);
    EXPECT_EQ(mixer().getNumInputs(), 1);
    ASSERT_EQ(object->process(*in, *out), kVVErrNone);
    // The count is back to 1, so input channel 1, which starts at 101, stays out of the mix.
    EXPECT_EQ(VVSamples(*out, 0), (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
}

} // namespace
