// The processor base: the bypass / mute / normal regimes, the channel limit
// and sample rate with the messages they send, the calculate forms, the
// entry points and their bounds, benchmarking and the unit conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "../Foundation/VVLogCapture.h"
#include "VVAudioObjectBase.h"
#include "VVAudioSignal.h"
#include "VVAudioSignalArray.h"
#include "VVDSPTestSupport.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVValue.h"

namespace {

/// A processor that doubles (or negates) its input and triples in calculate,
/// and records the messages the base sends it.
class VVTestDoubler : public VVAudioObjectBase {
public:
    // Passing false for withCalculate leaves the calculate routine out, which gives the class that
    // has a process routine alone.
    explicit VVTestDoubler(const VVValue& arguments, bool withCalculate = true)
        : VVAudioObjectBase(arguments) {
        // The handlers are registered before the channel limit is set, so even that first change
        // is recorded. Its message carries the earlier limit, 0.
        checkSetUp(registerMessage(kVVSym_updateMaxNumChannels,
                                   VVMessageMethod(&VVTestDoubler::updateMaxNumChannels)));
        checkSetUp(registerMessage(kVVSym_updateSampleRate,
                                   VVMessageMethod(&VVTestDoubler::updateSampleRate)));
        EXPECT_EQ(kVVErrNone,
                  setAttributeValue(kVVSym_maxNumChannels, VVValue(channelCountOf(arguments))));
        EXPECT_EQ(kVVErrNone, setProcess(&VVTestDoubler::doubleProcess));
        if (withCalculate) {
            EXPECT_EQ(kVVErrNone, setCalculate(&VVTestDoubler::tripleCalculate));
        }
    }

    // Receives the limit that held before the change, as a 16-bit number. It answers an error on
    // purpose: setting the attribute must still succeed.
    VVErr updateMaxNumChannels(const VVValue& input, VVValue&) {
        received.emplace_back(kVVSym_maxNumChannels, input[0].as<std::uint32_t>());
        EXPECT_EQ(input[0].type(), kVVDataTypeUInt16);
        return kVVErrGeneric; // ignored by the base
    }
    // The counterpart for the sample rate: the value is the rate before the change, as a 32-bit
    // number.
    VVErr updateSampleRate(const VVValue& input, VVValue&) {
        received.emplace_back(kVVSym_sampleRate, input[0].as<std::uint32_t>());
        EXPECT_EQ(input[0].type(), kVVDataTypeUInt32);
        return kVVErrNone;
    }

    // Pairs signal i of the input with signal i of the output and leaves surplus ones alone.
    // Within a pair, the smaller channel count and the smaller length apply, so signals of
    // different shapes stay in range.
    VVErr scale(VVAudioSignalArray* in, VVAudioSignalArray* out, double factor) {
        for (std::uint16_t i = 0; i < out->getNumSignals() && i < in->getNumSignals(); ++i) {
            const VVAudioSignal* x = in->getSignal(i);
            VVAudioSignal* y = out->getSignal(i);
            // An empty place in either array skips this pair and not the whole block.
            if (x == nullptr || y == nullptr)
                continue;
            for (std::uint16_t c = 0; c < std::min(x->getNumChannels(), y->getNumChannels()); ++c) {
                const std::uint16_t n = std::min(x->getFrameCount(c), y->getSampleCount(c));
                for (std::uint16_t s = 0; s < n; ++s)
                    y->getSampleVector(c)[s] = factor * x->getSampleVector(c)[s];
            }
        }
        return kVVErrNone;
    }
    VVErr doubleProcess(VVAudioSignalArray* in, VVAudioSignalArray* out) {
        return scale(in, out, 2.0);
    }
    VVErr negateProcess(VVAudioSignalArray* in, VVAudioSignalArray* out) {
        return scale(in, out, -1.0);
    }
    VVErr tripleCalculate(const double& x, double& y, void* data) {
        // The calculate calls in these tests hand over no extra data, so the pointer has to arrive
        // as null.
        EXPECT_EQ(data, nullptr);
        y = 3.0 * x;
        return kVVErrNone;
    }

    // One entry per message, oldest first: the attribute concerned and the value it had before.
    std::vector<std::pair<VVSymbol, std::uint32_t>> received;
};

VVObjectBase* makeDoubler(VVSymbol, VVValue arguments) {
    return new VVTestDoubler(arguments);
}
// Makes the variant without a calculate routine, used to show that calculate then falls back on
// process.
VVObjectBase* makeProcessOnly(VVSymbol, VVValue arguments) {
    return new VVTestDoubler(arguments, false);
}
// Makes the bare base class, with no routine and no message handlers of its own.
VVObjectBase* makePlain(VVSymbol, VVValue arguments) {
    return new VVAudioObjectBase(arguments);
}

// The symbol is made on the first call and not during static initialization, and is then shared by
// the registration and the helper that creates doublers.
const VVSymbol& doublerName() {
    static const VVSymbol sName("test.doubler");
    return sName;
}

class VVAudioObjectBaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        VVStartDSPForTests();
        EXPECT_EQ(kVVErrNone, VVClassRegister(doublerName(), "test", &makeDoubler));
        EXPECT_EQ(kVVErrNone,
                  VVClassRegister(VVSymbol("test.processonly"), "test", &makeProcessOnly));
        EXPECT_EQ(kVVErrNone, VVClassRegister(VVSymbol("test.plain"), "test", &makePlain));
    }

    // Goes through the environment, because a doubler constructed directly would not be valid. The
    // channel count travels as the creation argument.
    static VVOwned<VVTestDoubler> makeTestDoubler(std::uint16_t channels = 1) {
        auto object = VVMakeProcessor(doublerName(), VVValue(channels));
        return VVOwned<VVTestDoubler>(dynamic_cast<VVTestDoubler*>(object.release()));
    }

    /// The factor out = factor × in that one process call shows (0 for silence).
    static double processFactor(VVAudioObjectBase& processor) {
        auto in = VVMakeSignal(1, 4);
        auto out = VVMakeSignal(1, 4);
        VVFillRamp(*in, 1.0);
        // The output is filled with other numbers first, so an output left untouched cannot pass
        // for silence or a copy: its sample 1 would be 100, giving a factor of 50 against the
        // input's 2.
        VVFillRamp(*out, 99.0);
        EXPECT_EQ(processor.process(*in, *out), kVVErrNone);
        return out->getSampleVector(0)[1] / in->getSampleVector(0)[1];
    }
    static double calculateFactor(VVAudioObjectBase& processor) {
        // If calculate left y alone, the factor would be -0.5, which no test expects.
        double y = -1.0;
        EXPECT_EQ(processor.calculate(2.0, y), kVVErrNone);
        return y / 2.0;
    }
};

TEST_F(VVAudioObjectBaseTest, WithoutRoutinesInputPassesThrough) {
    auto plain = VVMakeProcessor(VVSymbol("test.plain"), VVValue());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getMaxNumChannels(), 0) << "the base alone sets no channel limit";
    EXPECT_EQ(processFactor(*plain), 1.0);
    // With no routine set, calculate hands the value through bit for bit, including zero, negative
    // and very large numbers.
    for (double x : {0.0, -3.5, 1e300}) {
        double y = 0.0;
        EXPECT_EQ(plain->calculate(x, y), kVVErrNone);
        EXPECT_EQ(y, x);
    }
}

TEST_F(VVAudioObjectBaseTest, RegimeSequences) {
    // Each step changes one attribute on top of the state that the earlier steps left, so the
    // order of the rows is part of the test.
    struct Step {
        const char* name;
        const VVSymbol& attribute;
        int value;
        double process;   // 2 own routine, 1 copy, 0 silence
        double calculate; // 3 own routine, 1 identity
    };
    // Bypass wins over mute, and mute acts on process but not on calculate. For example, once both
    // are on, switching bypass off uncovers the mute: process gives 0 while calculate is back at
    // 3. Each flag keeps its own state while the other one hides it.
    const Step steps[] = {
        {"bypass on", kVVSym_bypass, 1, 1, 1},
        {"mute on", kVVSym_mute, 1, 1, 1},
        {"bypass off", kVVSym_bypass, 0, 0, 3},
        {"mute off", kVVSym_mute, 0, 2, 3},
        {"mute on alone", kVVSym_mute, 1, 0, 3},
        {"bypass over mute", kVVSym_bypass, 1, 1, 1},
        {"mute off under bypass", kVVSym_mute, 0, 1, 1},
        {"bypass off", kVVSym_bypass, 0, 2, 3},
    };
    // Checks the normal state first, so that the first step starts from a known one.
    auto doubler = makeTestDoubler();
    EXPECT_EQ(processFactor(*doubler), 2.0);
    EXPECT_EQ(calculateFactor(*doubler), 3.0);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_EQ(doubler->setAttributeValue(step.attribute, step.value), kVVErrNone);
        EXPECT_EQ(processFactor(*doubler), step.process);
        EXPECT_EQ(calculateFactor(*doubler), step.calculate);
    }
    // Floats truncate: 0.5 switches nothing on.
    ASSERT_EQ(doubler->setAttributeValue(kVVSym_bypass, VVValue(0.5)), kVVErrNone);
    EXPECT_FALSE(doubler->isBypassed());
}

TEST_F(VVAudioObjectBaseTest, SetProcessUnderMuteWaitsForUnmute) {
    auto doubler = makeTestDoubler();
    ASSERT_EQ(doubler->setAttributeValue(kVVSym_mute, 1), kVVErrNone);
    // The new routine is stored but does not take over while mute is on: the block stays silent,
    // and the factor -1 appears once mute is off.
    ASSERT_EQ(doubler->setProcess(&VVTestDoubler::negateProcess), kVVErrNone);
    EXPECT_EQ(processFactor(*doubler), 0.0);
    ASSERT_EQ(doubler->setAttributeValue(kVVSym_mute, 0), kVVErrNone);
    EXPECT_EQ(processFactor(*doubler), -1.0);
    // Installing under bypass: the same.
    ASSERT_EQ(doubler->setAttributeValue(kVVSym_bypass, 1), kVVErrNone);
    ASSERT_EQ(doubler->setProcess(&VVTestDoubler::doubleProcess), kVVErrNone);
    EXPECT_EQ(processFactor(*doubler), 1.0);
    ASSERT_EQ(doubler->setAttributeValue(kVVSym_bypass, 0), kVVErrNone);
    EXPECT_EQ(processFactor(*doubler), 2.0);
}

TEST_F(VVAudioObjectBaseTest, BypassCopiesAndZeroesSurplusOutputs) {
    auto doubler = makeTestDoubler(2);
    ASSERT_EQ(doubler->setAttributeValue(kVVSym_bypass, 1), kVVErrNone);
    auto in = VVMakeSignal(1, 8);
    auto wide = VVMakeSignal(3, 8);
    auto extra = VVMakeSignal(1, 8);
    VVFillRamp(*in, 1.0);
    VVFillRamp(*wide, 50.0);
    VVFillRamp(*extra, 50.0);
    // Two inputs and two outputs: the first input goes to the wide signal and the second to the
    // extra one. The input has one channel, so the wide output's other channels have no source and
    // are cleared of their old ramp.
    ASSERT_EQ(doubler->process(*in, *in, *wide, *extra), kVVErrNone);
    EXPECT_EQ(VVSamples(*wide, 0), VVSamples(*in, 0));
    EXPECT_EQ(VVSamples(*wide, 2), std::vector<double>(8, 0.0)) << "channels beyond the input";

    // A single signal is taken as an output without an input. Its samples held the copy from the
    // call before, so the zeros must have been written now.
    ASSERT_EQ(doubler->process(*extra), kVVErrNone);
    EXPECT_EQ(VVSamples(*extra, 0), std::vector<double>(8, 0.0)) << "no input at all";

    // A short output takes only what it holds (AddressSanitizer checks the rest).
    auto shortOut = VVMakeSignal(1, 2);
    // The wide signal's channel 0 still holds the copied ramp 1 to 8, of which the two-sample
    // output takes 1 and 2.
    ASSERT_EQ(doubler->process(*wide, *shortOut), kVVErrNone);
    EXPECT_EQ(VVSamples(*shortOut, 0), (std::vector<double>{1, 2}));
    // A second call with other numbers shows that the output is really rewritten.
    VVFillRamp(*wide, 5.0);
    ASSERT_EQ(doubler->process(*wide, *shortOut), kVVErrNone);
    EXPECT_EQ(VVSamples(*shortOut, 0), (std::vector<double>{5, 6}));
}

TEST_F(VVAudioObjectBaseTest, EntryPointForms) {
    auto doubler = makeTestDoubler(2);
    ASSERT_EQ(doubler->setAttributeValue(kVVSym_sampleRate, VVValue(std::uint32_t{48000})),
              kVVErrNone);
    auto in1 = VVMakeSignal(1, 4);
    auto in2 = VVMakeSignal(1, 4);
    auto out1 = VVMakeSignal(1, 4);
    auto out2 = VVMakeSignal(1, 4);
    VVFillRamp(*in1, 1.0);
    VVFillRamp(*in2, 10.0);
    // Two inputs, then two outputs, paired by position: the second output starts with 10 times 2 =
    // 20. The processor also stamps its rate of 48000 on both outputs.
    ASSERT_EQ(doubler->process(*in1, *in2, *out1, *out2), kVVErrNone);
    EXPECT_EQ(out1->getSampleRate(), 48000u);
    EXPECT_EQ(out2->getSampleRate(), 48000u);
    EXPECT_EQ(VVSamples(*out2, 0)[0], 20.0);
    EXPECT_EQ(in1->getSampleRate(), 0u) << "inputs are not touched";

    // The second input has no partner here and is left out: the last output sample is 4 times 2 =
    // 8.
    ASSERT_EQ(doubler->process(*in1, *in2, *out1), kVVErrNone);
    EXPECT_EQ(VVSamples(*out1, 0)[3], 8.0);

    // The arrays form: a null array has no signals.
    VVAudioSignalArray* outputs = doubler->getOutputArray();
    // Fills the processor's own arrays with one signal each, so the two calls after it start from
    // known arrays.
    ASSERT_EQ(doubler->process(*in1, *out1), kVVErrNone);
    EXPECT_EQ(doubler->process(nullptr, outputs), kVVErrNone);
    EXPECT_EQ(doubler->process(doubler->getInputArray(), nullptr), kVVErrNone);

    VVAudio a(1);
    VVAudio b(1);
    // The samples have to be allocated before the ramp can be written into them.
    ASSERT_EQ(a.signal()->allocWithVectorSize(4), kVVErrNone);
    ASSERT_EQ(b.signal()->allocWithVectorSize(4), kVVErrNone);
    VVFillRamp(*a.signal(), 2.0);
    EXPECT_EQ(doubler->process(a, b), kVVErrNone);
    EXPECT_EQ(VVSamples(*b.signal(), 0)[0], 4.0);
    VVAudio empty(1);
    // Replaces the object inside the wrapper by an empty one, leaving a wrapper without a signal.
    // As an output it must be refused with an error.
    static_cast<VVObject&>(empty) = VVObject();
    EXPECT_EQ(doubler->process(a, empty), kVVErrInvalidValue);
}

TEST_F(VVAudioObjectBaseTest, ReferencedFormsRunTheRoutineInForceAsTheGuardedOnes) {
    // The unguarded entry points of an owner must still follow bypass and
    // mute, stamp the outputs' rate and fill the same arrays.
    struct Regime {
        const char* name;
        int bypass;
        int mute;
        double factor; // 2 own routine, 1 copy, 0 silence
    };
    // Covers the four combinations of the two flags. With both on the factor is 1, as bypass goes
    // before mute.
    const Regime regimes[] = {
        {"own routine", 0, 0, 2}, {"bypass", 1, 0, 1}, {"mute", 0, 1, 0}, {"both", 1, 1, 1}};
    auto doubler = makeTestDoubler();
    ASSERT_EQ(doubler->setAttributeValue(kVVSym_sampleRate, VVValue(std::uint32_t{96000})),
              kVVErrNone);
    auto in1 = VVMakeSignal(1, 5);
    auto in2 = VVMakeSignal(1, 5);
    VVFillRamp(*in1, 1.0);
    VVFillRamp(*in2, 10.0);
    for (const Regime& regime : regimes) {
        SCOPED_TRACE(regime.name);
        ASSERT_EQ(doubler->setAttributeValue(kVVSym_bypass, regime.bypass), kVVErrNone);
        ASSERT_EQ(doubler->setAttributeValue(kVVSym_mute, regime.mute), kVVErrNone);
        // The expected block is worked out from the first input alone: 1 to 5 times the factor,
        // for instance 2, 4, 6, 8, 10 for the own routine.
        std::vector<double> expected = VVSamples(*in1, 0);
        for (double& sample : expected)
            sample *= regime.factor;
        // A new output for each regime, filled with a foreign ramp, keeps results of the round
        // before from passing the check.
        auto out = VVMakeSignal(1, 5);
        VVFillRamp(*out, 99.0);
        ASSERT_EQ(doubler->processReferenced(*in1, *out), kVVErrNone);
        EXPECT_EQ(VVSamples(*out, 0), expected);
        EXPECT_EQ(out->getSampleRate(), 96000u);
        EXPECT_EQ(doubler->getInputArray()->getNumSignals(), 1);

        auto mixed = VVMakeSignal(1, 5);
        VVFillRamp(*mixed, 99.0);
        // The second input has no output to go to, so the result must equal that of the one-input
        // call.
        ASSERT_EQ(doubler->processReferenced(*in1, *in2, *mixed), kVVErrNone);
        EXPECT_EQ(VVSamples(*mixed, 0), expected) << "input 0 into output 0";
        EXPECT_EQ(mixed->getSampleRate(), 96000u);
        EXPECT_EQ(doubler->getInputArray()->getNumSignals(), 2);
        // The array refers to the caller's signal itself and not to a copy.
        EXPECT_EQ(doubler->getInputArray()->getSignal(1), in2.get());
    }
}

TEST_F(VVAudioObjectBaseTest, MaxNumChannelsAndItsMessage) {
    auto doubler = makeTestDoubler(2);
    EXPECT_EQ(doubler->getMaxNumChannels(), 2);
    // The constructor's own setting of the limit has already sent a message, which is the one
    // looked at here.
    ASSERT_EQ(doubler->received.back().first, kVVSym_maxNumChannels);
    EXPECT_EQ(doubler->received.back().second, 0u) << "the previous limit";
    // Drops the messages from the set-up so that the cases start with an empty record.
    doubler->received.clear();

    struct Case {
        const char* name;
        VVValue value;
        std::uint16_t expected;
        bool sends;
        VVErr answer = kVVErrNone;
    };
    // A count that does not fit is refused before it narrows (an int32 −1
    // would keep its low 16 bits and ask for 65535 channels).
    const Case cases[] = {
        {"same value", VVValue(std::uint16_t{2}), 2, false},
        {"zero", VVValue(std::int32_t{0}), 1, true},
        {"empty by name (default 1)", VVValue(), 1, false},
        {"float 4.9", VVValue(4.9), 4, true},
        {"int32 65537 is refused", VVValue(std::int32_t{65537}), 4, false, kVVErrInvalidValue},
        {"int32 -1 is refused", VVValue(std::int32_t{-1}), 4, false, kVVErrInvalidValue},
        {"float -3 is refused", VVValue(-3.0), 4, false, kVVErrInvalidValue},
        {"NaN is refused", VVValue(std::nan("")), 4, false, kVVErrInvalidValue},
        {"int64 2^32 + 3 is refused", VVValue(std::int64_t{(std::int64_t{1} << 32) + 3}), 4, false,
         kVVErrInvalidValue},
        {"the largest count", VVValue(std::uint16_t{65535}), 65535, true},
        {"symbol", VVValue(kVVSym_gain), 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read before the change, because the message has to carry the old limit.
        const std::uint16_t previous = doubler->getMaxNumChannels();
        doubler->received.clear();
        ASSERT_EQ(doubler->setAttributeValue(kVVSym_maxNumChannels, c.value), c.answer);
        EXPECT_EQ(doubler->getMaxNumChannels(), c.expected);
        // A message goes out when the limit really changes. Setting the same value, or a refused
        // one, sends nothing.
        ASSERT_EQ(doubler->received.size(), c.sends ? 1u : 0u);
        if (c.sends) {
            EXPECT_EQ(doubler->received[0].second, previous);
        }
    }
}

TEST_F(VVAudioObjectBaseTest, SampleRateSendsOnEverySetAndRefusesZero) {
    auto doubler = makeTestDoubler();
    ASSERT_EQ(doubler->setAttributeValue(kVVSym_sampleRate, VVValue(std::uint32_t{44100})),
              kVVErrNone);
    // Forgets the earlier messages, so the next count belongs to the repeated setting alone.
    doubler->received.clear();
    // Setting the same rate again still sends the message, unlike the channel limit. The value
    // sent is the old rate, here equal to the new one.
    ASSERT_EQ(doubler->setAttributeValue(kVVSym_sampleRate, VVValue(std::uint32_t{44100})),
              kVVErrNone);
    ASSERT_EQ(doubler->received.size(), 1u);
    EXPECT_EQ(doubler->received[0], std::make_pair(kVVSym_sampleRate, std::uint32_t{44100}));
    EXPECT_DOUBLE_EQ(doubler->getSampleRateInverse(), 1.0 / 44100.0);
    EXPECT_DOUBLE_EQ(doubler->getSamplesPerMillisecond(), 44.1);
    // 2 pi times 1000 / 44100 is about 0.142476 radians per sample. The next line takes the way
    // back.
    EXPECT_NEAR(doubler->hertzToRadians(1000.0), 0.142476, 1e-6);
    EXPECT_DOUBLE_EQ(doubler->radiansToHertz(doubler->hertzToRadians(1000.0)), 1000.0);

    doubler->received.clear();
    // 0.4 truncates to 0 and a symbol counts as 0, so all three ask for a rate of zero. The
    // refusal keeps the old rate, and with it the inverse rate stays finite.
    for (const VVValue& zero : {VVValue(std::uint32_t{0}), VVValue(0.4), VVValue(kVVSym_gain)}) {
        EXPECT_EQ(doubler->setAttributeValue(kVVSym_sampleRate, zero), kVVErrInvalidValue);
        EXPECT_EQ(doubler->getSampleRate(), 44100u);
    }
    EXPECT_TRUE(doubler->received.empty());

    // The fraction is cut and not rounded: 96000.7 gives 96000.
    ASSERT_EQ(doubler->setAttributeValue(kVVSym_sampleRate, VVValue(96000.7)), kVVErrNone);
    EXPECT_EQ(doubler->getSampleRate(), 96000u);
    EXPECT_EQ(doubler->received.back().second, 44100u);
}

TEST_F(VVAudioObjectBaseTest, CalculateForms) {
    auto doubler = makeTestDoubler();
    const VVSymbol calculate("calculate");
    // Starts with three values to show that the message replaces the output and does not append to
    // it.
    VVValue output(1.0, 2.0, 3.0);
    ASSERT_EQ(doubler->sendMessage(calculate, VVValue(std::int32_t{3}), output), kVVErrNone);
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(output[0].type(), kVVDataTypeFloat64);
    EXPECT_EQ(output[0].as<double>(), 9.0);
    // A message without a value is calculated as 0, and 3 times 0 gives 0.
    ASSERT_EQ(doubler->sendMessage(calculate, VVValue(), output), kVVErrNone);
    EXPECT_EQ(output, VVValue(0.0));

    VVValue ys(7.0);
    // The list form, in contrast to the message, takes an empty input as an error, and it empties
    // the output as well.
    EXPECT_EQ(doubler->calculate(VVValue(), ys), kVVErrGeneric);
    EXPECT_TRUE(ys.empty());
    // Each element is converted to a double by itself: 1.0, -2 and true become 3, -6 and 3.
    ASSERT_EQ(doubler->calculate(VVValue(1.0, std::int32_t{-2}, true), ys), kVVErrNone);
    EXPECT_EQ(ys, VVValue(3.0, -6.0, 3.0));
    VVValue same(2.0, 4.0);
    // Input and output are one value, so the results must not disturb elements that are still to
    // be read.
    ASSERT_EQ(doubler->calculate(same, same), kVVErrNone);
    EXPECT_EQ(same, VVValue(6.0, 12.0));

    // Without a calculate routine of its own, one sample goes through process.
    auto processOnly = VVMakeProcessor(VVSymbol("test.processonly"), VVValue());
    double y = 0.0;
    // 5 times 2 gives 10, the process factor. The calculate routine would have given 15.
    ASSERT_EQ(processOnly->calculate(5.0, y), kVVErrNone);
    EXPECT_EQ(y, 10.0);
}

TEST_F(VVAudioObjectBaseTest, ObjectNotValidAnswersGeneric) {
    // Made directly, not through the environment: never valid.
    VVTestDoubler direct{VVValue()};
    // Its constructor still sets attributes and routines without error, so being invalid stops the
    // processing calls and not the set-up.
    ASSERT_FALSE(direct.isValid());
    auto in = VVMakeSignal(1, 4);
    auto out = VVMakeSignal(1, 4);
    VVFillRamp(*in, 1.0);
    VVFillRamp(*out, 9.0);
    EXPECT_EQ(direct.process(*in, *out), kVVErrGeneric);
    EXPECT_EQ(direct.process(*out), kVVErrGeneric);
    EXPECT_EQ(direct.process(nullptr, nullptr), kVVErrGeneric);
    // The output keeps its ramp start of 9: the refusal comes before any sample is written.
    EXPECT_EQ(VVSamples(*out, 0)[0], 9.0);
    double y = 4.0;
    EXPECT_EQ(direct.calculate(1.0, y), kVVErrGeneric);
    EXPECT_EQ(y, 4.0);
    VVValue ys(1.0);
    EXPECT_EQ(direct.calculate(VVValue(2.0), ys), kVVErrGeneric);
    // The list form leaves its output as it was when the object is not valid, while the message
    // form below writes 0.0 along with its error.
    EXPECT_EQ(ys, VVValue(1.0));
    VVValue output;
    EXPECT_EQ(direct.calculateMessage(VVValue(2.0), output), kVVErrGeneric);
    EXPECT_EQ(output, VVValue(0.0));
    // The refused calls must not stay counted as running, or a final release would wait for calls
    // that have already returned.
    EXPECT_EQ(direct.getInUseCount(), 0);
}

TEST_F(VVAudioObjectBaseTest, Benchmarking) {
    auto doubler = makeTestDoubler();
    const VVSymbol get("getProcessingBenchmark");
    VVValue mean;
    ASSERT_EQ(doubler->sendMessage(get, VVValue(), mean), kVVErrNone);
    // With no measured call there is no mean, which is reported as NaN and not as zero.
    EXPECT_TRUE(std::isnan(mean[0].as<double>()));

    const VVSymbol benchmarking("benchmarking");
    // The switch belongs to the environment shared by the whole process, so it is turned off again
    // after the two measured calls and does not reach later tests.
    ASSERT_EQ(vvEnvironment->setAttributeValue(benchmarking, 1), kVVErrNone);
    processFactor(*doubler);
    processFactor(*doubler);
    ASSERT_EQ(vvEnvironment->setAttributeValue(benchmarking, 0), kVVErrNone);
    ASSERT_EQ(doubler->sendMessage(get, VVValue(), mean), kVVErrNone);
    ASSERT_EQ(mean.size(), 1u);
    // Zero is allowed, since a short block may take less than the clock can show. NaN would fail
    // this comparison, so it also proves that something was measured.
    EXPECT_GE(mean[0].as<double>(), 0.0);
    ASSERT_EQ(doubler->sendMessage(VVSymbol("resetBenchmarking")), kVVErrNone);
    ASSERT_EQ(doubler->sendMessage(get, VVValue(), mean), kVVErrNone);
    EXPECT_TRUE(std::isnan(mean[0].as<double>()));
}

TEST_F(VVAudioObjectBaseTest, TestMessageOfTheBase) {
    auto plain = VVMakeProcessor(VVSymbol("test.plain"), VVValue());
    // The capture has to exist before the message is sent, or the log text would be missed.
    VVLogCapture capture;
    VVValue output;
    EXPECT_EQ(plain->sendMessage(VVSymbol("test"), VVValue(), output), kVVErrGeneric);
    EXPECT_NE(capture.text().find(
                  "No Tests have been written for this class -- please supply a test method.\n"),
              std::string::npos);
}

TEST_F(VVAudioObjectBaseTest, AttributesAndMessagesAreRegistered) {
    auto plain = VVMakeProcessor(VVSymbol("test.plain"), VVValue());
    struct Case {
        const char* name;
        const VVSymbol& type;
    };
    // Each attribute's declared type is compared by its symbol, so a changed type shows up even
    // where the values would still convert.
    const Case attributes[] = {{"maxNumChannels", kVVSym_uint16},
                               {"sampleRate", kVVSym_uint32},
                               {"bypass", kVVSym_boolean},
                               {"mute", kVVSym_boolean}};
    for (const Case& c : attributes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plain->getAttributeType(VVSymbol(c.name)), c.type);
    }
    VVValue rate;
    ASSERT_EQ(plain->getAttributeValue(kVVSym_sampleRate, rate), kVVErrNone);
    // A new processor starts with the environment's sample rate, without anyone setting it.
    EXPECT_EQ(rate[0].as<std::uint32_t>(), vvEnvironment->getSampleRate());
    // Null is passed for the second argument, as just the answer matters here: whether the message
    // is known.
    for (const char* message : {"test", "calculate", "resetBenchmarking", "getProcessingBenchmark"})
        EXPECT_EQ(plain->findMessage(VVSymbol(message), nullptr), kVVErrNone) << message;
}

TEST_F(VVAudioObjectBaseTest, UnitConversions) {
    struct Case {
        const char* name;
        double result, expected;
    };
    // The feedback conversions keep the sign: a decay of -1 gives -0.001 and a feedback of -0.001
    // gives -1000. Feedbacks of zero and NaN answer 0, so no infinity or NaN goes on into later
    // calculations.
    const Case cases[] = {
        {"decayToFeedback(1, 1000)", VVAudioObjectBase::decayToFeedback(1.0, 1000.0), 0.001},
        {"decayToFeedback(-1, 1000)", VVAudioObjectBase::decayToFeedback(-1.0, 1000.0), -0.001},
        {"feedbackToDecay(0.001, 1000)", VVAudioObjectBase::feedbackToDecay(0.001, 1000.0), 1000.0},
        {"feedbackToDecay(-0.001, 1000)", VVAudioObjectBase::feedbackToDecay(-0.001, 1000.0),
         -1000.0},
        {"feedbackToDecay(0, 5)", VVAudioObjectBase::feedbackToDecay(0.0, 5.0), 0.0},
        {"feedbackToDecay(NaN, 5)", VVAudioObjectBase::feedbackToDecay(std::nan(""), 5.0), 0.0},
        {"degreesToRadians(180)", VVAudioObjectBase::degreesToRadians(180.0), kVVPi},
        {"radiansToDegrees(pi/2)", VVAudioObjectBase::radiansToDegrees(kVVHalfPi), 90.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares with a tolerance of a few units in the last place, as the conversions may
        // round.
        EXPECT_DOUBLE_EQ(c.result, c.expected);
    }
}

} // namespace
