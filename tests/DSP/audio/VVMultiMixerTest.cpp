// The multimixer: gains between whole signals, growth of the gain matrix,
// read-only counts, mixing of many signals with empty slots and mismatched
// channel counts, and the refusals of indexes that would overrun.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "VVAudioSignal.h"
#include "VVAudioSignalArray.h"
#include "VVDSPTestSupport.h"
#include "VVGlobalsCache.h"
#include "VVMixerFixture.h"
#include "VVMultiMixer.h"
#include "VVValue.h"

namespace {

// These tests cover a mixer whose gains link whole signals: one gain scales every channel that an
// input and an output signal share, and the inputs for one output are summed. Gain messages come
// first, since they alone set the size of the matrix here; process then takes either single
// signals, the last one being the output, or a pair of signal arrays whose slot numbers are the
// matrix indexes. makeArray builds those arrays, and the shared fixture supplies object, send and
// mixer(). Ramps hold start + 100 × channel + sample.
class VVMultiMixerTest : public VVMixerFixture<VVMultiMixer> {
protected:
    VVMultiMixerTest() : VVMixerFixture("multimixer") {}

    /// A signal array of slots slots holding signals (null leaves a slot empty).
    static VVOwned<VVAudioSignalArray> makeArray(const std::vector<VVAudioSignal*>& signals) {
        // Stays null if the instantiation fails. The cast then gives null too, the loop is
        // skipped, and the caller gets a null array to test for. EXPECT is used because
        // googletest's ASSERT macros need a function that returns void.
        VVObjectBase* created = nullptr;
        EXPECT_EQ(VVObjectBaseInstantiate(kVVSym_audiosignalarray, &created,
                                          VVValue(static_cast<std::int32_t>(signals.size()))),
                  kVVErrNone);
        auto* array = dynamic_cast<VVAudioSignalArray*>(created);
        for (std::size_t i = 0; array != nullptr && i < signals.size(); ++i)
            EXPECT_EQ(array->setSignal(static_cast<unsigned short>(i), signals[i]), kVVErrNone);
        // The caller takes ownership of the array.
        return VVOwned<VVAudioSignalArray>(array);
    }
};

TEST_F(VVMultiMixerTest, FreshMultiMixerIsSilentAndHalvesWithAGainOfOneHalf) {
    auto in = VVMakeSignal(2, 4);
    auto out = VVMakeSignal(2, 4);
    VVFillRamp(*in, 2.0);
    VVFillRamp(*out, 1.0);
    ASSERT_EQ(object->process(*in, *out), kVVErrNone);
    EXPECT_EQ(VVSamples(*out, 0), std::vector<double>(4, 0.0));
    EXPECT_EQ(VVSamples(*out, 1), std::vector<double>(4, 0.0));

    // One gain covers both channels: channel 1 starts at 102 and comes out at 51 without a gain of
    // its own.
    ASSERT_EQ(send("setLinearGain", VVValue(0, 0, 0.5)), kVVErrNone);
    ASSERT_EQ(object->process(*in, *out), kVVErrNone);
    EXPECT_EQ(VVSamples(*out, 0), (std::vector<double>{1.0, 1.5, 2.0, 2.5}));
    EXPECT_EQ(VVSamples(*out, 1), (std::vector<double>{51.0, 51.5, 52.0, 52.5}));
}

TEST_F(VVMultiMixerTest, GainMessagesConvertTheirScale) {
    expectGainMessagesConvertTheirScale();
}

TEST_F(VVMultiMixerTest, GrowthKeepsTheGainsAndTheCountsAreReadOnly) {
    ASSERT_EQ(send("setLinearGain", VVValue(0, 0, 0.5)), kVVErrNone);
    // Skips output 1, so growing to three outputs must leave a 0.0 between the two gains.
    ASSERT_EQ(send("setLinearGain", VVValue(0, 2, 0.25)), kVVErrNone);
    EXPECT_EQ(mixer().getNumInputs(), 1);
    EXPECT_EQ(mixer().getNumOutputs(), 3);
    EXPECT_EQ(mixer().getGain(0, 0), 0.5);

    ASSERT_EQ(send("setLinearGain", VVValue(2, 3, 1.0)), kVVErrNone);
    EXPECT_EQ(mixer().getNumInputs(), 3);
    EXPECT_EQ(mixer().getNumOutputs(), 4);
    for (unsigned short i = 0; i < 3; ++i) {
        for (unsigned short o = 0; o < 4; ++o) {
            const double expected = i == 0 && o == 0   ? 0.5
                                    : i == 0 && o == 2 ? 0.25
                                    : i == 2 && o == 3 ? 1.0
                                                       : 0.0;
            EXPECT_EQ(mixer().getGain(i, o), expected) << i << ", " << o;
        }
    }

    // 4 and 1 would be fine as counts; it is the attribute that refuses. The matrix grows through
    // gain messages instead.
    EXPECT_EQ(object->setAttributeValue(VVSymbol("numInputs"), VVValue(4)), kVVErrReadOnly);
    EXPECT_EQ(object->setAttributeValue(VVSymbol("numOutputs"), VVValue(1)), kVVErrReadOnly);
    EXPECT_EQ(mixer().getNumInputs(), 3);

    // Clearing sets the gains to 0.0 and keeps the 3 by 4 shape.
    ASSERT_EQ(object->sendMessage(kVVSym_clear), kVVErrNone);
    EXPECT_EQ(mixer().getNumInputs(), 3);
    EXPECT_EQ(mixer().getNumOutputs(), 4);
    EXPECT_EQ(mixer().getGain(0, 0), 0.0);
}

TEST_F(VVMultiMixerTest, MalformedAndOverrunningGainMessagesChangeNothing) {
    // The marker 0.25 appears in none of the messages below, so a partial write would be noticed.
    ASSERT_EQ(send("setLinearGain", VVValue(0, 0, 0.25)), kVVErrNone);
    struct Case {
        const char* name;
        const char* message;
        VVValue input;
        VVErr expected;
    };
    // The bounds are those of the channel mixer. 65534 is the largest index because the count must
    // hold index + 1, and 65536 cut to 16 bits would hit input 0 and overwrite the marker. The
    // pair 65534, 65534 is refused for the size of the matrix, not for its indexes.
    const Case cases[] = {
        {"two elements", "setGain", VVValue(0, 0), kVVErrWrongNumValues},
        {"input 65535", "setLinearGain", VVValue(std::uint16_t{65535}, 0, 1.0), kVVErrInvalidValue},
        {"output -1", "setGain", VVValue(0, -1, 0.0), kVVErrInvalidValue},
        {"input 65536 (would wrap to 0)", "setMidiGain", VVValue(65536, 0, 100.0),
         kVVErrInvalidValue},
        {"a matrix beyond the bound on its size", "setLinearGain", VVValue(65534, 65534, 1.0),
         kVVErrAllocFailed},
        {"NaN output", "setLinearGain", VVValue(0, std::numeric_limits<double>::quiet_NaN(), 1.0),
         kVVErrInvalidValue},
        {"decibels that are no number", "setGain", VVValue(0, 0, kVVSym_none), kVVErrInvalidValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(send(c.message, c.input), c.expected);
        EXPECT_EQ(mixer().getNumInputs(), 1);
        EXPECT_EQ(mixer().getNumOutputs(), 1);
        EXPECT_EQ(mixer().getGain(0, 0), 0.25);
    }
    // Any index the count can hold is accepted while the matrix stays small.
    EXPECT_EQ(send("setLinearGain", VVValue(65534, 1, 0.5)), kVVErrNone);
    EXPECT_EQ(mixer().getNumInputs(), 65535);
    EXPECT_EQ(mixer().getNumOutputs(), 2);
    EXPECT_EQ(mixer().getGain(65534, 1), 0.5);
    EXPECT_EQ(mixer().getGain(0, 0), 0.25);
}

TEST_F(VVMultiMixerTest, SumsInputSignalsIntoEachOutput) {
    ASSERT_EQ(send("setLinearGain", VVValue(0, 0, 1.0)), kVVErrNone);
    ASSERT_EQ(send("setLinearGain", VVValue(1, 0, 1.0)), kVVErrNone);
    auto a = VVMakeSignal(1, 4);
    auto b = VVMakeSignal(1, 4);
    auto out = VVMakeSignal(1, 4);
    VVFillRamp(*a, 1.0);
    VVFillRamp(*b, 10.0);
    // The first two signals are inputs 0 and 1 and the last is the output: 1 + 10 = 11, 2 + 11 =
    // 13, and so on.
    ASSERT_EQ(object->process(*a, *b, *out), kVVErrNone);
    EXPECT_EQ(VVSamples(*out, 0), (std::vector<double>{11.0, 13.0, 15.0, 17.0}));

    // Two channels into one: only channel 0 is added.
    auto wide = VVMakeSignal(2, 4);
    VVFillRamp(*wide, 0.0);
    // Just one input is passed although the matrix has two. The output still holds 11 to 17 from
    // the call before, so the result also shows that old samples are replaced.
    ASSERT_EQ(object->process(*wide, *out), kVVErrNone);
    EXPECT_EQ(VVSamples(*out, 0), (std::vector<double>{0.0, 1.0, 2.0, 3.0}));

    // No input signal at all: silence.
    ASSERT_EQ(object->process(*out), kVVErrNone);
    EXPECT_EQ(VVSamples(*out, 0), std::vector<double>(4, 0.0));
}

TEST_F(VVMultiMixerTest, ExtraSignalsEmptySlotsAndShortOutputsAreBounded) {
    // Gains: input 0 → outputs 0 and 1; input 1 → output 1. numInputs 2,
    // numOutputs 2.
    ASSERT_EQ(send("setLinearGain", VVValue(0, 0, 1.0)), kVVErrNone);
    ASSERT_EQ(send("setLinearGain", VVValue(0, 1, 2.0)), kVVErrNone);
    ASSERT_EQ(send("setLinearGain", VVValue(1, 1, 1.0)), kVVErrNone);

    auto in0 = VVMakeSignal(1, 8);
    auto in1 = VVMakeSignal(1, 8);
    auto in2 = VVMakeSignal(1, 8); // beyond numInputs: ignored
    VVFillRamp(*in0, 1.0);
    VVFillRamp(*in1, 10.0);
    VVFillRamp(*in2, 1000.0);
    auto out0 = VVMakeSignal(1, 4); // shorter than the inputs
    auto out1 = VVMakeSignal(1, 8);
    auto out3 = VVMakeSignal(1, 8); // beyond numOutputs: silent
    // Gives the outputs non-zero samples, so silence in out3 must have been written by process.
    for (VVAudioSignal* out : {out0.get(), out1.get(), out3.get()})
        VVFillRamp(*out, -1.0);

    auto inputs = makeArray({in0.get(), in1.get(), in2.get()});
    // Slot 2 is empty and out3 sits in slot 3. Both lie beyond the two outputs of the matrix, so
    // one must be passed over and the other silenced.
    auto outputs = makeArray({out0.get(), out1.get(), nullptr, out3.get()});
    ASSERT_NE(inputs, nullptr);
    ASSERT_NE(outputs, nullptr);
    ASSERT_EQ(object->process(inputs.get(), outputs.get()), kVVErrNone);
    EXPECT_EQ(VVSamples(*out0, 0), (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
    std::vector<double> expected;
    // Output 1 gets input 0 at gain 2 and input 1 at gain 1, so sample 0 is 2 × 1 + 10 = 12. A
    // leak from in2 would add 1000 or more.
    for (int j = 0; j < 8; ++j)
        expected.push_back(2.0 * (1.0 + j) + (10.0 + j));
    EXPECT_EQ(VVSamples(*out1, 0), expected);
    EXPECT_EQ(VVSamples(*out3, 0), std::vector<double>(8, 0.0));

    // An empty input slot is skipped.
    auto gappy = makeArray({nullptr, in1.get()});
    ASSERT_EQ(object->process(gappy.get(), outputs.get()), kVVErrNone);
    EXPECT_EQ(VVSamples(*out0, 0), std::vector<double>(4, 0.0));
    // Without the share of input 0, sample 0 drops from 12 to 10.
    EXPECT_EQ(VVSamples(*out1, 0)[0], 10.0);
}

} // namespace
