// A mapper on its own: its attributes' initial values, the mapping of values
// given to "Map" (ranges, clipping, index, inverse), the threshold callbacks
// and the function units "linear" and "power" of the build.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "VVAudioObjectBase.h"
#include "VVMapperTestSupport.h"

namespace {

class VVMappingTest : public VVMapperFixture {};

// True if at least one element of value is that symbol. The type is tested before symbol() is
// read, so elements of other types are passed over.
bool holdsSymbol(const VVValue& value, const char* name) {
    for (const VVElement& e : value)
        if (e.type() == kVVDataTypeSymbol && e.symbol() == sym(name))
            return true;
    return false;
}

} // namespace

// Compares the attributes of a fresh mapper with their initial values as text. The letter in front
// is the element's type (f float64, u unsigned integer, s symbol), so a lone s is the empty
// symbol, an empty text is a value without elements, and a default whose type changes fails too.
TEST_F(VVMappingTest, ANewMapperReadsBackItsInitialAttributes) {
    VVRecordedMapper m;
    const struct {
        const char* attribute;
        std::string expected;
    } cases[] = {
        {"input", "s"},
        {"inputMin", "f0.000000"},
        {"inputMax", "f1.000000"},
        {"inputIndex", "u0"},
        {"inputThresholdDown", "f0.000000"},
        {"inputThresholdUp", "f1.000000"},
        {"output", "s"},
        {"outputMin", "f0.000000"},
        {"outputMax", "f1.000000"},
        {"outputThresholdDown", "f0.000000"},
        {"outputThresholdUp", "f1.000000"},
        {"active", "?"},
        {"clipmode", "snone"},
        {"inverse", "?"},
        {"function", "s"},
        {"functionParameters", ""},
        {"ramp", "u0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attribute);
        EXPECT_EQ(describe(m.get(c.attribute)), c.expected);
    }
    // The text form of a Boolean is a question mark for true and false alike, so the two switches
    // need a cast.
    EXPECT_TRUE(static_cast<bool>(m.get("active")[0]));
    EXPECT_FALSE(static_cast<bool>(m.get("inverse")[0]));
    const VVValue library = m.get("functionLibrary");
    EXPECT_TRUE(holdsSymbol(library, "linear"));
    EXPECT_TRUE(holdsSymbol(library, "power"));
    VVValue names;
    ASSERT_EQ(m.object.attributes(names), kVVErrNone);
    // The 17 attributes of the table plus functionLibrary and functionSamples. A new mapper
    // attribute changes this count here and in LinearHasNoParameters.
    EXPECT_EQ(names.size(), 19u);
    EXPECT_EQ(m.set("functionLibrary", VVValue(sym("x"))), kVVErrReadOnly);
    EXPECT_EQ(m.set("functionSamples", VVValue(1.0)), kVVErrReadOnly);
    EXPECT_EQ(m.set("functionParameters", VVValue(1.0)), kVVErrReadOnly);
}

// Setting an empty value is a reset that succeeds. Each attribute is moved away from its initial
// value first, since a mapper that ignored the empty value would pass otherwise.
TEST_F(VVMappingTest, AnEmptyValueSetsTheInitialValue) {
    VVRecordedMapper m;
    const struct {
        const char* attribute;
        VVValue changed;
        std::string initial;
    } cases[] = {
        {"inputMax", VVValue(127.0), "f1.000000"},
        {"outputThresholdUp", VVValue(5.0), "f1.000000"},
        {"clipmode", VVValue(kVVSym_both), "snone"},
        {"ramp", VVValue(std::uint32_t{20}), "u0"},
        {"inputIndex", VVValue(std::uint32_t{2}), "u0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attribute);
        ASSERT_EQ(m.set(c.attribute, c.changed), kVVErrNone);
        EXPECT_EQ(m.set(c.attribute, VVValue()), kVVErrNone);
        EXPECT_EQ(describe(m.get(c.attribute)), c.initial);
    }
    ASSERT_EQ(m.set("active", VVValue(false)), kVVErrNone);
    ASSERT_EQ(m.set("active", VVValue()), kVVErrNone);
    EXPECT_TRUE(static_cast<bool>(m.get("active")[0]));
}

// Sends one value through a mapper with the given settings. Without a function unit the input is
// clipped, then scaled as (x - inputMin) / (inputMax - inputMin), replaced by 1 minus itself when
// inverse is on, multiplied by outputMax - outputMin and added to outputMin. For an output range
// of -10 to 10, 0.75 gives 0.75 * 20 - 10 = 5.
TEST_F(VVMappingTest, MapsThroughRangesClippingIndexAndInverse) {
    struct Case {
        const char* name;
        double inputMin, inputMax, outputMin, outputMax;
        const char* clipmode;
        bool inverse;
        std::uint32_t inputIndex;
        VVValue input;
        std::string expected;
    };
    // With the bounds swapped to 10 and 0, the smaller one is the low limit: 12 is clipped to 10
    // and gives 0, while -3 is clipped to 0 and gives (0 - 10) / (0 - 10) = 1. A limit takes the
    // input's type, so for an int32 the bound 2.7 becomes 2 and gives (2 - 2.7) / 7.3 = -0.095890.
    // inputIndex counts from 1; 0 takes all elements, and so does an index past the end.
    const Case cases[] = {
        {"unchanged, as float64", 0, 1, 0, 1, "none", false, 0, VVValue(std::int32_t{1}),
         "f1.000000"},
        {"identity", 0, 1, 0, 1, "none", false, 0, VVValue(0.25), "f0.250000"},
        {"inverse", 0, 1, 0, 1, "none", true, 0, VVValue(0.25), "f0.750000"},
        {"midi half", 0, 127, 0, 1, "none", false, 0, VVValue(63.5), "f0.500000"},
        {"midi top", 0, 127, 0, 1, "none", false, 0, VVValue(127.0), "f1.000000"},
        {"equal bounds", 3, 3, 0, 1, "none", false, 0, VVValue(5.0), "f2.000000"},
        {"output range", 0, 1, -10, 10, "none", false, 0, VVValue(0.75), "f5.000000"},
        {"no clip above", 0, 10, 0, 1, "none", false, 0, VVValue(12.0), "f1.200000"},
        {"both", 0, 10, 0, 1, "both", false, 0, VVValue(12.0), "f1.000000"},
        {"both swapped", 10, 0, 0, 1, "both", false, 0, VVValue(12.0), "f0.000000"},
        {"both swapped below", 10, 0, 0, 1, "both", false, 0, VVValue(-3.0), "f1.000000"},
        {"low", 2, 10, 0, 1, "low", false, 0, VVValue(0.0), "f0.000000"},
        {"low truncated in int32", 2.7, 10, 0, 1, "low", false, 0, VVValue(std::int32_t{1}),
         "f-0.095890"},
        {"high", 0, 10, 0, 1, "high", false, 0, VVValue(20.0), "f1.000000"},
        {"high leaves low", 0, 10, 0, 1, "high", false, 0, VVValue(-10.0), "f-1.000000"},
        {"low swapped uses inputMax", 10, 0, 0, 1, "low", false, 0, VVValue(-5.0), "f1.000000"},
        {"unknown mode clips nothing", 0, 10, 0, 1, "clamp", false, 0, VVValue(12.0), "f1.200000"},
        {"index 2", 0, 1, 0, 1, "none", false, 2, VVValue(0.1, 0.2, 0.3), "f0.200000"},
        {"index past the end", 0, 1, 0, 1, "none", false, 4, VVValue(0.1, 0.2, 0.3),
         "f0.100000 f0.200000 f0.300000"},
        {"symbol scales as 0", 0, 10, 0, 1, "both", false, 0, VVValue(sym("x")), "f0.000000"},
        {"boolean as 1", 0, 2, 0, 1, "none", false, 0, VVValue(true), "f0.500000"},
        {"empty maps to nothing", 0, 1, 0, 1, "none", false, 0, VVValue(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh mapper for each case keeps earlier settings out and lets the value callback's
        // calls be counted from zero.
        VVRecordedMapper m;
        ASSERT_EQ(m.set("inputMin", VVValue(c.inputMin)), kVVErrNone);
        ASSERT_EQ(m.set("inputMax", VVValue(c.inputMax)), kVVErrNone);
        ASSERT_EQ(m.set("outputMin", VVValue(c.outputMin)), kVVErrNone);
        ASSERT_EQ(m.set("outputMax", VVValue(c.outputMax)), kVVErrNone);
        ASSERT_EQ(m.set("clipmode", VVValue(sym(c.clipmode))), kVVErrNone);
        ASSERT_EQ(m.set("inverse", VVValue(c.inverse)), kVVErrNone);
        ASSERT_EQ(m.set("inputIndex", VVValue(c.inputIndex)), kVVErrNone);
        EXPECT_EQ(describe(m.map(c.input)), c.expected);
        // The value callback hears the same output, whether or not an output is set.
        ASSERT_EQ(m.value.received.size(), 1u);
        EXPECT_EQ(describe(m.value.received[0]), c.expected);
    }
}

TEST_F(VVMappingTest, PdNumbersSetIndexRampAndSwitches) {
    // Pd sends every number as a float64.
    VVRecordedMapper m;
    ASSERT_EQ(m.set("inputIndex", VVValue(2.0)), kVVErrNone);
    ASSERT_EQ(m.set("inverse", VVValue(1.0)), kVVErrNone);
    // Only the second element is mapped, and inverse turns 0.2 into 1 - 0.2 = 0.8.
    EXPECT_EQ(describe(m.map(VVValue(0.1, 0.2))), "f0.800000");
    ASSERT_EQ(m.set("active", VVValue(0.0)), kVVErrNone);
    // map() hands in an empty output, which an inactive mapper leaves as it is.
    EXPECT_TRUE(m.map(VVValue(0.5)).empty());
    ASSERT_EQ(m.set("active", VVValue(1.0)), kVVErrNone);
    EXPECT_EQ(describe(m.map(VVValue(0.1, 0.2))), "f0.800000");
    ASSERT_EQ(m.set("ramp", VVValue(500.0)), kVVErrNone);
    EXPECT_EQ(describe(m.get("ramp")), "u500");
}

// Equal input bounds would make the scale a division by zero. It is 1 instead, so the input is
// only shifted by minus inputMin: 5 with both bounds at 3 gives 2.
TEST_F(VVMappingTest, EqualBoundsGiveScaleOne) {
    VVRecordedMapper m;
    ASSERT_EQ(m.set("inputMin", VVValue(3.0)), kVVErrNone);
    ASSERT_EQ(m.set("inputMax", VVValue(3.0)), kVVErrNone);
    EXPECT_EQ(m.mapper().getInputScale(), 1.0);
    EXPECT_EQ(m.mapper().getInputOffset(), -3.0);
    ASSERT_EQ(m.set("outputMin", VVValue(2.0)), kVVErrNone);
    ASSERT_EQ(m.set("outputMax", VVValue(6.0)), kVVErrNone);
    EXPECT_EQ(m.mapper().getOutputSpan(), 4.0);
    EXPECT_EQ(m.mapper().getOutputBase(), 2.0);
}

// One mapper runs through all steps, because a callback fires on a change from the state the
// previous value left. Reaching a threshold is enough: 0.0 turns down on and 1.0 turns up on. The
// repeated 1.0 calls nothing, and moving back inside calls once with false. A null entry expects
// no call.
TEST_F(VVMappingTest, ThresholdCallbacksFireOnEachChangeOnly) {
    VVRecordedMapper m;
    const struct {
        double input;
        const char* inputDown;
        const char* inputUp;
    } steps[] = {
        {0.5, nullptr, nullptr}, {0.0, "1", nullptr},     {0.5, "0", nullptr},
        {1.0, nullptr, "1"},     {1.0, nullptr, nullptr}, {0.2, nullptr, "0"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.input);
        m.clear();
        (void)m.map(VVValue(step.input));
        // With the initial ranges the output equals the input, and both sides have thresholds 0
        // and 1, so the output callbacks must repeat the input ones.
        for (auto [recorder, expected] :
             {std::pair{&m.inputDown, step.inputDown}, std::pair{&m.outputDown, step.inputDown},
              std::pair{&m.inputUp, step.inputUp}, std::pair{&m.outputUp, step.inputUp}}) {
            if (expected == nullptr) {
                EXPECT_TRUE(recorder->received.empty());
                continue;
            }
            ASSERT_EQ(recorder->received.size(), 1u);
            ASSERT_EQ(recorder->received[0].size(), 1u);
            EXPECT_EQ(recorder->received[0][0].type(), kVVDataTypeBoolean);
            EXPECT_EQ(static_cast<bool>(recorder->received[0][0]), expected[0] == '1');
        }
    }
}

// Output thresholds are compared with the value after the output range is applied: on a range of 0
// to 10 with outputThresholdUp at 5, 0.4 becomes 4 and stays below, 0.6 becomes 6 and passes.
TEST_F(VVMappingTest, OutputThresholdsFollowTheOutputValues) {
    VVRecordedMapper m;
    ASSERT_EQ(m.set("outputMin", VVValue(0.0)), kVVErrNone);
    ASSERT_EQ(m.set("outputMax", VVValue(10.0)), kVVErrNone);
    ASSERT_EQ(m.set("outputThresholdUp", VVValue(5.0)), kVVErrNone);
    (void)m.map(VVValue(0.4)); // 4: no threshold crossed
    EXPECT_TRUE(m.outputUp.received.empty());
    (void)m.map(VVValue(0.6)); // 6: up
    ASSERT_EQ(m.outputUp.received.size(), 1u);
    EXPECT_TRUE(static_cast<bool>(m.outputUp.received[0][0]));
    EXPECT_TRUE(m.inputUp.received.empty()); // the input 0.6 is below 1
}

// An empty value has no element to compare, yet it turns the input's down state on, and the value
// callback still receives the empty result.
TEST_F(VVMappingTest, EmptyInputTurnsInputDownOn) {
    VVRecordedMapper m;
    EXPECT_TRUE(m.map(VVValue()).empty());
    ASSERT_EQ(m.value.received.size(), 1u);
    EXPECT_TRUE(m.value.received[0].empty());
    ASSERT_EQ(m.inputDown.received.size(), 1u);
    EXPECT_TRUE(static_cast<bool>(m.inputDown.received[0][0]));
    EXPECT_TRUE(m.inputUp.received.empty());
}

TEST_F(VVMappingTest, InactiveMapsNothingAndCallsNothing) {
    VVRecordedMapper m;
    ASSERT_EQ(m.set("active", VVValue(false)), kVVErrNone);
    // Filled beforehand to show that an inactive mapper reports success without writing to the
    // output.
    VVValue output(sym("kept"));
    ASSERT_EQ(m.object.send(kVVSym_Map, VVValue(0.0), output), kVVErrNone);
    EXPECT_EQ(describe(output), "skept");
    for (VVRecorder* r : {&m.value, &m.inputDown, &m.inputUp, &m.outputDown, &m.outputUp})
        EXPECT_TRUE(r->received.empty());
}

// 0.0 reaches both down thresholds, so the mapping also goes through the places where a mapper
// with callbacks would call them.
TEST_F(VVMappingTest, AMapperWithoutCallbacksMaps) {
    VVObject mapper(kVVSym_Mapper);
    VVValue output;
    ASSERT_EQ(mapper.send(kVVSym_Map, VVValue(0.0), output), kVVErrNone);
    EXPECT_EQ(describe(output), "f0.000000");
}

// The samples walk from inputMin to inputMax by adding a hundredth of the range each time. From 0
// to 1, the rounded sum of 100 steps of 0.01 ends just above 1, so that last point drops out and
// 100 samples remain; from 0 to 127 it stays within the range and 101 remain. Equal bounds leave
// nothing to walk.
TEST_F(VVMappingTest, FunctionSamplesSpanTheInputRange) {
    VVRecordedMapper m;
    const VVValue unit = m.get("functionSamples");
    ASSERT_EQ(unit.size(), 100u);
    EXPECT_EQ(unit[0].as<double>(), 0.0);
    // Added up step by step like the samples, because the comparison is exact and 99 * 0.01 rounds
    // differently.
    double sum = 0.0;
    for (int i = 0; i < 99; ++i)
        sum += 0.01;
    EXPECT_EQ(unit[99].as<double>(), sum);
    ASSERT_EQ(m.set("inputMax", VVValue(127.0)), kVVErrNone);
    EXPECT_EQ(m.get("functionSamples").size(), 101u);
    ASSERT_EQ(m.set("inputMax", VVValue(0.0)), kVVErrNone);
    EXPECT_TRUE(m.get("functionSamples").empty());
    EXPECT_TRUE(m.value.received.empty()); // samples call nothing
}

TEST_F(VVMappingTest, FunctionSamplesEndWhenAStepIsLostInRounding) {
    // Each step is smaller than half the spacing of doubles near 1e20: an
    // unbounded walk would never reach inputMax.
    VVRecordedMapper m;
    ASSERT_EQ(m.set("inputMin", VVValue(1e20)), kVVErrNone);
    // Doubles near 1e20 lie 16384 apart, so a hundredth of this range is about 164 and adding it
    // leaves the sum at 1e20.
    ASSERT_EQ(m.set("inputMax", VVValue(std::nextafter(1e20, 2e20))), kVVErrNone);
    const VVValue samples = m.get("functionSamples");
    EXPECT_GE(samples.size(), 1u);
    EXPECT_LE(samples.size(), 101u);
}

TEST_F(VVMappingTest, PowerAddsItsExponentAndShapesTheMapping) {
    VVRecordedMapper m;
    ASSERT_EQ(m.set("function", VVValue(sym("power"))), kVVErrNone);
    EXPECT_EQ(describe(m.get("function")), "spower");
    EXPECT_EQ(describe(m.get("functionParameters")), "sexponent");
    EXPECT_EQ(describe(m.get("exponent")), "f2.000000");
    EXPECT_EQ(describe(m.map(VVValue(0.5))), "f0.250000");
    const VVValue samples = m.get("functionSamples");
    ASSERT_EQ(samples.size(), 100u);
    // Samples pass through the function: index 10 stands for 0.1 and gives 0.01. The tolerance
    // covers the rounding gathered by the added steps.
    EXPECT_NEAR(samples[10].as<double>(), 0.01, 1e-12);
    EXPECT_NEAR(samples[50].as<double>(), 0.25, 1e-12);

    ASSERT_EQ(m.set("exponent", VVValue(3.0)), kVVErrNone);
    EXPECT_EQ(describe(m.map(VVValue(0.5))), "f0.125000");
    // Setting the same function again makes a new unit with its own initial exponent.
    ASSERT_EQ(m.set("function", VVValue(sym("power"))), kVVErrNone);
    EXPECT_EQ(describe(m.get("exponent")), "f2.000000");

    // The function applies between the ranges.
    ASSERT_EQ(m.set("inputMax", VVValue(10.0)), kVVErrNone);
    ASSERT_EQ(m.set("outputMax", VVValue(100.0)), kVVErrNone);
    // 5 scales to 0.5, its square is 0.25, and the output range makes that 25.
    EXPECT_EQ(describe(m.map(VVValue(5.0))), "f25.000000");
    ASSERT_EQ(m.set("inverse", VVValue(true)), kVVErrNone);
    // Inversion comes after the function: 1 - 0.25 = 0.75 gives 75. Inverting before it would
    // square 0.5 again and give 25.
    EXPECT_EQ(describe(m.map(VVValue(5.0))), "f75.000000");
}

TEST_F(VVMappingTest, LinearHasNoParameters) {
    VVRecordedMapper m;
    ASSERT_EQ(m.set("function", VVValue(sym("linear"))), kVVErrNone);
    EXPECT_TRUE(m.get("functionParameters").empty());
    VVValue names;
    ASSERT_EQ(m.object.attributes(names), kVVErrNone);
    EXPECT_EQ(names.size(), 19u); // the unit's audio attributes are not taken over
    EXPECT_EQ(describe(m.map(VVValue(0.3, 0.6))), "f0.300000 f0.600000");
}

// A refused function still has an effect: the former unit and its exponent are gone and values map
// without a function. sine is an unknown name, Data is a class but no function unit, and 2.0 is no
// symbol. Only the first of them finds power in place.
TEST_F(VVMappingTest, AnUnknownFunctionIsRefusedAndDropsTheFormerUnit) {
    VVRecordedMapper m;
    ASSERT_EQ(m.set("function", VVValue(sym("power"))), kVVErrNone);
    for (const VVValue& name : {VVValue(sym("sine")), VVValue(sym("Data")), VVValue(2.0)}) {
        SCOPED_TRACE(describe(name));
        EXPECT_EQ(m.set("function", name), kVVErrGeneric);
        EXPECT_TRUE(m.get("functionParameters").empty());
        VVValue exponent;
        EXPECT_EQ(m.object.instance()->getAttributeValue(sym("exponent"), exponent),
                  kVVErrAttributeNotFound);
        EXPECT_EQ(describe(m.map(VVValue(0.5))), "f0.500000"); // no function any more
    }
    EXPECT_EQ(describe(m.get("function")), "s"); // not a symbol: the empty symbol
    ASSERT_EQ(m.set("function", VVValue(sym("sine"))), kVVErrGeneric);
    // The refused name is kept, so reading function does not tell whether a unit is in use.
    EXPECT_EQ(describe(m.get("function")), "ssine");
}

namespace {

/// A function unit whose parameters are named like two of the mapper's
/// attributes ("ramp", "active") and one of its own ("steepness").
class VVCollidingFunction : public VVAudioObjectBase {
public:
    explicit VVCollidingFunction(const VVValue& arguments) : VVAudioObjectBase(arguments) {
        EXPECT_EQ(kVVErrNone, registerAttribute(sym("ramp"), kVVDataTypeFloat64, &mRamp));
        EXPECT_EQ(kVVErrNone, registerAttribute(sym("active"), kVVDataTypeFloat64, &mActive));
        EXPECT_EQ(kVVErrNone, registerAttribute(sym("steepness"), kVVDataTypeFloat64, &mSteepness));
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new VVCollidingFunction(arguments);
    }
    // 7.0 and 0.0 differ from the values the mapper's own ramp and active have in the test, so a
    // mix-up would show.
    double mRamp = 7.0;
    double mActive = 0.0;
    double mSteepness = 1.0;
};

} // namespace

// Where names meet, the mapper's attribute wins: only steepness becomes a parameter, ramp still
// reads back as an unsigned integer, and dropping the unit leaves both ramp and active in place.
TEST_F(VVMappingTest, AUnitParameterNamedLikeAMapperAttributeLeavesTheMappersOwn) {
    VVRecordedMapper m;
    ASSERT_EQ(VVClassRegister(sym("colliding"), "function", &VVCollidingFunction::instantiate),
              kVVErrNone);
    // Registered after the mapper was made: known only once the library is read again.
    EXPECT_EQ(m.set("function", VVValue(sym("colliding"))), kVVErrGeneric);
    (void)m.get("functionLibrary");
    // Reading functionLibrary has refreshed the names this mapper accepts, so the call refused
    // above now succeeds.
    ASSERT_EQ(m.set("function", VVValue(sym("colliding"))), kVVErrNone);
    EXPECT_EQ(describe(m.get("functionParameters")), "ssteepness");
    ASSERT_EQ(m.set("ramp", VVValue(std::uint32_t{30})), kVVErrNone);
    EXPECT_EQ(describe(m.get("ramp")), "u30");
    // Dropping the unit keeps the mapper's own attributes.
    EXPECT_EQ(m.set("function", VVValue(sym("sine"))), kVVErrGeneric);
    EXPECT_EQ(describe(m.get("ramp")), "u30");
    EXPECT_TRUE(static_cast<bool>(m.get("active")[0]));
}
