// Processor arrays with the stand-in "gain" plug-in: instances follow the
// channel limit and "size", "class" keeps its name on failure, "set" reaches
// one or all instances, and processing runs channel c through instance c
// without leaving the signals' channels and vectors.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "VVAudioObjectBaseArray.h"
#include "VVAudioSignal.h"
#include "VVDSPTestSupport.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVValue.h"

namespace {

// Holds the start-up, the plug-in check and the helpers shared by the array tests. Each test makes
// its own array, drives it through attributes and the "set" message, and then reads the result
// either from the instances' gain or from ramp signals. The audio library is started once for the
// suite and stays shared by its tests.
class VVAudioObjectBaseArrayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VVStartDSPForTests(); }

    void SetUp() override {
        // A fatal assertion in SetUp keeps the test body from running, so a missing plug-in shows
        // as this one message and not as null instances later on.
        ASSERT_EQ(vvEnvironment->isClassRegistered(kVVSym_gain), kVVErrNone)
            << "the gain plug-in was not loaded from " ZELMIO_TEST_EXTENSIONS_DIR;
    }

    // Creates the array through the normal object creation and moves the reference from the
    // general owner to a typed one. A processor of another class would make the cast give null,
    // hence the null checks in the tests.
    static VVOwned<VVAudioObjectBaseArray> makeArray(const VVValue& arguments) {
        auto object = VVMakeProcessor(kVVSym_array, arguments);
        return VVOwned<VVAudioObjectBaseArray>(
            dynamic_cast<VVAudioObjectBaseArray*>(object.release()));
    }

    // Reads the gain back through the attribute, so it sees what the instance really holds. An
    // empty answer gives -1.0, a value that no expectation using this helper asks for. The pointer
    // must not be null.
    static double gainOf(VVAudioObjectBase* processor) {
        VVValue gain;
        EXPECT_EQ(processor->getAttributeValue(kVVSym_gain, gain), kVVErrNone);
        return gain.empty() ? -1.0 : gain[0].as<double>();
    }

    // Made once per test. "klass" stands in for the C++ keyword "class", while the symbol itself
    // keeps the plain name.
    const VVSymbol set{"set"};
    const VVSymbol size{"size"};
    const VVSymbol klass{"class"};
};

TEST_F(VVAudioObjectBaseArrayTest, InstancesFollowTheChannelLimit) {
    auto array = makeArray(VVValue(std::uint16_t{2}));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->getMaxNumChannels(), 2);
    EXPECT_EQ(array->getSize(), 2);
    EXPECT_EQ(array->getClassName(), kVVSym_gain);
    for (std::uint16_t c = 0; c < 2; ++c) {
        ASSERT_NE(array->getProcessor(c), nullptr);
        EXPECT_EQ(array->getProcessor(c)->getName(), kVVSym_gain);
        EXPECT_EQ(array->getProcessor(c)->getReferenceCount(), 1u);
    }
    // The index equal to the size is the first one outside: it answers null, so callers can probe
    // without knowing the size.
    EXPECT_EQ(array->getProcessor(2), nullptr);

    // Without arguments the limit falls back to one channel, and so to one instance.
    auto single = makeArray(VVValue());
    EXPECT_EQ(single->getMaxNumChannels(), 1);
    EXPECT_EQ(single->getSize(), 1);

    // Kept to compare addresses: setting the limit to the value it already has must not rebuild
    // the instances, or their settings would be lost.
    VVAudioObjectBase* first = array->getProcessor(0);
    ASSERT_EQ(array->setAttributeValue(kVVSym_maxNumChannels, VVValue(std::uint16_t{2})),
              kVVErrNone);
    EXPECT_EQ(array->getProcessor(0), first) << "the same limit changes nothing";
    ASSERT_EQ(array->setAttributeValue(kVVSym_maxNumChannels, VVValue(std::uint16_t{3})),
              kVVErrNone);
    EXPECT_EQ(array->getSize(), 3);
    for (std::uint16_t c = 0; c < 3; ++c)
        EXPECT_NE(array->getProcessor(c), nullptr);

    // The message that announces a new limit is still handled by the array, but it must not appear
    // among the names listed to users.
    VVValue names;
    ASSERT_EQ(array->getMessageNames(names), kVVErrNone);
    for (const VVElement& name : names)
        EXPECT_NE(name.symbol(), kVVSym_updateMaxNumChannels) << "hidden";
    VVValue report;
    EXPECT_EQ(array->sendMessage(VVSymbol("test"), VVValue(), report), kVVErrNone);
}

TEST_F(VVAudioObjectBaseArrayTest, CountsThatDoNotFitAreRefusedNotNarrowed) {
    // Narrowed to 16 bits, each of these would name 65535 instances, or a
    // count the caller did not mean.
    const VVValue refused[] = {VVValue(std::int32_t{-1}), VVValue(std::int32_t{65536}),
                               VVValue(-2.5), VVValue(std::nan("")), VVValue(1e9)};
    // Take 65536: its low 16 bits are 0, so a narrowed count would quietly make an empty array.
    // The check therefore has to come before the conversion, both for processor arrays and for
    // signal arrays.
    for (const VVValue& count : refused) {
        SCOPED_TRACE(count[0].as<double>());
        VVAudioObjectBase* object = nullptr;
        EXPECT_NE(VVObjectBaseInstantiate(kVVSym_array, &object, count), kVVErrNone);
        EXPECT_EQ(object, nullptr);
        VVObjectBase* signals = nullptr;
        EXPECT_NE(VVObjectBaseInstantiate(kVVSym_audiosignalarray, &signals, count), kVVErrNone);
        EXPECT_EQ(signals, nullptr);
    }
    auto array = makeArray(VVValue(std::uint16_t{2}));
    ASSERT_NE(array, nullptr);
    // On a living array the refusal must come before any change: limit, size and the second
    // instance are all checked after each attempt.
    for (const VVValue& count : refused) {
        SCOPED_TRACE(count[0].as<double>());
        EXPECT_EQ(array->setAttributeValue(kVVSym_maxNumChannels, count), kVVErrInvalidValue);
        EXPECT_EQ(array->setAttributeValue(size, count), kVVErrInvalidValue);
        EXPECT_EQ(array->getMaxNumChannels(), 2);
        EXPECT_EQ(array->getSize(), 2);
        EXPECT_NE(array->getProcessor(1), nullptr);
    }
}

TEST_F(VVAudioObjectBaseArrayTest, SetReachesOneOrAllInstances) {
    auto array = makeArray(VVValue(std::uint16_t{2}));
    // The size may go beyond the channel limit: six instances here with a limit of two.
    ASSERT_EQ(array->setAttributeValue(size, VVValue(std::uint16_t{6})), kVVErrNone);
    ASSERT_EQ(array->getSize(), 6);
    VVValue ignored;
    // Two values, name and setting, address every instance. A number in front, as in the next
    // message, picks a single one.
    ASSERT_EQ(array->sendMessage(set, VVValue(kVVSym_gain, 0.5), ignored), kVVErrNone);
    for (std::uint16_t c = 0; c < 6; ++c)
        EXPECT_EQ(gainOf(array->getProcessor(c)), 0.5);
    ASSERT_EQ(array->sendMessage(set, VVValue(std::int32_t{1}, kVVSym_gain, 2.0), ignored),
              kVVErrNone);
    EXPECT_EQ(gainOf(array->getProcessor(1)), 2.0);
    EXPECT_EQ(gainOf(array->getProcessor(0)), 0.5);
    ASSERT_EQ(array->sendMessage(set, VVValue(1.9f, kVVSym_gain, 3.0), ignored), kVVErrNone);
    EXPECT_EQ(gainOf(array->getProcessor(1)), 3.0) << "a float index truncates";

    struct Case {
        const char* name;
        VVValue input;
        VVErr expected;
    };
    // The bad indices all carry the gain 9.0, a value used nowhere else in this test, so that a
    // write to a wrong instance can be found after the loop.
    const Case cases[] = {
        {"empty", VVValue(), kVVErrWrongNumValues},
        {"[name]", VVValue(kVVSym_gain), kVVErrWrongNumValues},
        {"[1, name]", VVValue(std::int32_t{1}, kVVSym_gain), kVVErrWrongNumValues},
        {"index = size", VVValue(std::int32_t{6}, kVVSym_gain, 9.0), kVVErrInvalidValue},
        {"index far beyond", VVValue(std::int32_t{600}, kVVSym_gain, 9.0), kVVErrInvalidValue},
        {"negative index", VVValue(std::int32_t{-1}, kVVSym_gain, 9.0), kVVErrInvalidValue},
        {"unknown attribute", VVValue(VVSymbol("nosuch"), 1.0), kVVErrAttributeNotFound},
        {"non-numeric gain (first code)", VVValue(kVVSym_gain, kVVSym_gain), kVVErrInvalidValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(array->sendMessage(set, c.input, ignored), c.expected);
    }
    for (std::uint16_t c = 0; c < 6; ++c)
        EXPECT_NE(gainOf(array->getProcessor(c)), 9.0);

    // A new size replaces the instances: values set before are gone.
    ASSERT_EQ(array->setAttributeValue(size, VVValue(std::uint16_t{2})), kVVErrNone);
    // 1.0 is the gain of a fresh instance, while instance 1 held 3.0 before the resize.
    EXPECT_EQ(gainOf(array->getProcessor(1)), 1.0);
}

TEST_F(VVAudioObjectBaseArrayTest, UnknownClassKeepsTheName) {
    auto array = makeArray(VVValue(std::uint16_t{2}));
    VVAudioObjectBase* first = array->getProcessor(0);
    // The lookup fails before the old instances are given up: the name read back is still gain and
    // slot 0 holds the same object.
    EXPECT_EQ(array->setAttributeValue(klass, "no.such.class"), kVVErrValueNotFound);
    VVValue name;
    ASSERT_EQ(array->getAttributeValue(klass, name), kVVErrNone);
    EXPECT_EQ(name[0].symbol(), kVVSym_gain);
    EXPECT_EQ(array->getProcessor(0), first);
    // A class that is not an audio object is refused too.
    EXPECT_EQ(array->setAttributeValue(klass, VVValue(kVVSym_matrix)), kVVErrInvalidType);
    EXPECT_EQ(array->getClassName(), kVVSym_gain);
    // Setting the name already in force still rebuilds, unlike setting the same channel limit. The
    // old pointer is only compared, not followed, as its object may be gone.
    ASSERT_EQ(array->setAttributeValue(klass, VVValue(kVVSym_gain)), kVVErrNone);
    EXPECT_NE(array->getProcessor(0), first) << "a class setting makes new instances";
}

TEST_F(VVAudioObjectBaseArrayTest, EachChannelThroughItsOwnInstance) {
    auto array = makeArray(VVValue(std::uint16_t{2}));
    VVValue ignored;
    ASSERT_EQ(array->sendMessage(set, VVValue(std::int32_t{0}, kVVSym_gain, 2.0), ignored),
              kVVErrNone);
    ASSERT_EQ(array->sendMessage(set, VVValue(std::int32_t{1}, kVVSym_gain, -1.0), ignored),
              kVVErrNone);
    auto in = VVMakeSignal(2, 4);
    auto out = VVMakeSignal(2, 4);
    // The ramp counts up by 1 per sample and by 100 per channel: channel 0 holds 1 to 4 and
    // channel 1 holds 101 to 104. Gains of 2 and -1 then give 2, 4, 6, 8 and -101 to -104, so
    // swapped instances would show at once.
    VVFillRamp(*in, 1.0);
    ASSERT_EQ(array->process(*in, *out), kVVErrNone);
    EXPECT_EQ(VVSamples(*out, 0), (std::vector<double>{2, 4, 6, 8}));
    EXPECT_EQ(VVSamples(*out, 1), (std::vector<double>{-101, -102, -103, -104}));

    // A one-channel output: only channel 0 is processed.
    auto mono = VVMakeSignal(1, 4);
    ASSERT_EQ(array->process(*in, *mono), kVVErrNone);
    EXPECT_EQ(VVSamples(*mono, 0), (std::vector<double>{2, 4, 6, 8}));

    // In place in one buffer.
    ASSERT_EQ(array->process(*in, *in), kVVErrNone);
    EXPECT_EQ(VVSamples(*in, 1)[0], -101.0);
}

// More channels than instances, a short output, an empty instance slot:
// nothing beyond the signals is touched (AddressSanitizer checks), and a
// channel without an instance passes unchanged.
TEST_F(VVAudioObjectBaseArrayTest, ProcessingStaysInBounds) {
    auto array = makeArray(VVValue(std::uint16_t{2}));
    VVValue ignored;
    ASSERT_EQ(array->sendMessage(set, VVValue(kVVSym_gain, 10.0), ignored), kVVErrNone);
    auto wide = VVMakeSignal(4, 64);
    auto shortOut = VVMakeSignal(4, 8);
    VVFillRamp(*wide, 1.0);
    VVFillRamp(*shortOut, 0.5);
    ASSERT_EQ(array->process(*wide, *shortOut), kVVErrNone);
    // Sample 7 of channel 1 is 1 + 100 + 7 = 108, times 10 is 1080. It is the last sample that the
    // eight-sample output can hold, although the input has 64.
    EXPECT_EQ(VVSamples(*shortOut, 1)[7], 1080.0);
    // The output's own ramp starts at 0.5, so 0.5 + 200 is what channel 2 held before the call.
    EXPECT_EQ(VVSamples(*shortOut, 2)[0], 200.5) << "no instance for channel 2: untouched";

    // No instances at all: nothing is processed.
    ASSERT_EQ(array->setAttributeValue(size, VVValue(std::uint16_t{0})), kVVErrNone);
    VVFillRamp(*shortOut, 0.5);
    ASSERT_EQ(array->process(*wide, *shortOut), kVVErrNone);
    EXPECT_EQ(VVSamples(*shortOut, 0)[0], 0.5);
    // With no instance there is none that could fail, so a "set" for all answers success.
    EXPECT_EQ(array->sendMessage(set, VVValue(kVVSym_gain, 1.0), ignored), kVVErrNone);
}

} // namespace
