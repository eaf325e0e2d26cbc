// The ramp with the stand-in clocks ("system", "max") and function units
// ("linear", "power") loaded through the extension loading of the build:
// driven steps, slides, the readiness of the values, the drive and function
// setters and the parameters of both units.
#include "VVRamp.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../DSP/VVDSPTestStart.h"
#include "VVDSP.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVModular.h"
#include "VVModularTestStart.h"
#include "VVObject.h"
#include "VVStandInClockTickAll.h"
#include "VVValue.h"

namespace {

using TickAll = VVStandInTickAll;

/// The tick-all function of the loaded plug-in of clockName.
TickAll tickAllOf(const std::string& clockName) {
    return VVStandInClockTickAll(clockName, ZELMIO_TEST_EXTENSIONS_DIR);
}

/// A ramp created by class name with a step callback that records every
/// list of values it receives; onStep, when set, runs after each record.
struct RecordedRamp {
    // The two creation arguments are the step callback and its baton, the address of this object.
    // A RecordedRamp must therefore stay where it was built: a copy or a move would leave the ramp
    // calling back into the old address.
    explicit RecordedRamp(const char* drive = "system")
        : object(kVVSym_Ramp, VVValue(reinterpret_cast<void*>(&RecordedRamp::record),
                                      static_cast<void*>(this))) {
        // A null drive leaves the ramp without a clock, which the tests of the refused clock
        // messages rely on. The attribute is set in the body because steps and onStep are declared
        // after object and exist only once all members are built.
        if (drive != nullptr) {
            EXPECT_EQ(set("drive", VVValue(VVSymbol(drive))), kVVErrNone);
        }
    }

    // The cast result is dereferenced unchecked, so this may be called only while object still
    // holds a ramp, not after a step has released it.
    VVRamp& ramp() { return *dynamic_cast<VVRamp*>(object.instance()); }
    VVErr send(const char* message, const VVValue& input = VVValue()) {
        VVValue output;
        return object.send(VVSymbol(message), input, output);
    }
    VVErr set(const char* attribute, const VVValue& value) {
        return object.instance()->setAttributeValue(VVSymbol(attribute), value);
    }
    // The value works in both directions: for the parameter attributes it carries the parameter
    // name in and the answer out.
    VVErr get(const char* attribute, VVValue& value) {
        return object.instance()->getAttributeValue(VVSymbol(attribute), value);
    }
    /// The number that attribute reads (NaN when it cannot be read).
    double number(const char* attribute) {
        // NaN compares unequal to every number, so an EXPECT_EQ on an attribute that cannot be
        // read fails instead of matching some default.
        VVValue value;
        return get(attribute, value) == kVVErrNone && !value.empty() ? value[0].as<double>()
                                                                     : std::nan("");
    }
    /// A clock parameter read through "driveParameterValue".
    double clockNumber(const char* parameter) {
        // The braces matter: with parentheses this line would declare a function named value that
        // takes a VVSymbol, and no value would be made.
        VVValue value(VVSymbol{parameter});
        return get("driveParameterValue", value) == kVVErrNone && !value.empty()
                   ? value[0].as<double>()
                   : std::nan("");
    }
    // False means either a stopped clock or an attribute that cannot be read. Tests that must tell
    // a missing clock from a stopped one read "running" through get and check the error code.
    bool running() {
        bool flag = false;
        return object.instance()->getAttributeValue(kVVSym_running, flag) == kVVErrNone && flag;
    }
    /// "Set" start, "Target" target, granularity 100, then "Go" time.
    VVErr prepare(const VVValue& start, const VVValue& target) {
        // The start values go first because they fix the count that the target has to match; a
        // target of another count is refused. Starting the clock is left to the caller.
        EXPECT_EQ(send("Set", start), kVVErrNone);
        EXPECT_EQ(send("Target", target), kVVErrNone);
        // A granularity of 100 makes each tick advance by 100, so "Go" with 1000 gives ten steps
        // at positions 0.1, 0.2 up to 1.0. This result is the one returned; failures of the two
        // messages above are reported on the spot.
        return set("driveParameterValue", VVValue(VVSymbol("granularity"), 100.0));
    }

    static void record(void* baton, std::uint32_t count, double* values) {
        auto* self = static_cast<RecordedRamp*>(baton);
        // The numbers are copied at once because onStep may send a new "Target", which replaces
        // the values handed over. A count of 0 records an empty list, so even a step without
        // values is counted.
        self->steps.emplace_back(values, values + count);
        // This runs last: the hook sees the present step already counted in steps.size(), and it
        // may release the ramp, after which nothing here touches the ramp again.
        if (self->onStep)
            self->onStep(*self);
    }

    // This handle keeps the ramp alive. Assigning an empty VVObject to it, as one test does from
    // within a step, drops the ramp while the record of its steps stays readable.
    VVObject object;
    std::vector<std::vector<double>> steps;
    std::function<void(RecordedRamp&)> onStep;
};

/// The symbols of a value, as text.
std::vector<std::string> symbolsOf(const VVValue& value) {
    std::vector<std::string> symbols;
    // The order of the elements is kept, so comparing the result with a list checks the order of
    // the names as well.
    for (const VVElement& element : value)
        symbols.emplace_back(element.symbol().c_str());
    return symbols;
}

// Used for the library lists, where other registered units may appear too; the parameter lists are
// compared whole instead.
bool contains(const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

class VVRampTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        VVStartModularForTests(ZELMIO_TEST_EXTENSIONS_DIR);
        VVStartDSPForTests(); // the audio classes the function units build on
    }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a plug-in that did not
        // load is reported by name here and not as a series of odd errors later.
        for (const char* name : {"Ramp", "system", "max", "linear", "power"})
            ASSERT_EQ(vvEnvironment->isClassRegistered(VVSymbol(name)), kVVErrNone)
                << name << " is not registered (plug-ins from " ZELMIO_TEST_EXTENSIONS_DIR ")";
        ASSERT_TRUE(ticked.isActive());
        // Ticks are taken from the "system" plug-in, the drive that RecordedRamp chooses by
        // default. The one test that switches to "max" never ticks that clock.
        tickAll = tickAllOf("system");
        ASSERT_NE(tickAll, nullptr);
    }
    /// The clocks made here step only when the suite ticks them.
    VVStandInTickedClocks ticked{ZELMIO_TEST_EXTENSIONS_DIR, {"system", "max"}};
    TickAll tickAll = nullptr;
};

TEST_F(VVRampTest, ADrivenRampStepsThroughTheFunctionToTheTarget) {
    const struct {
        const char* function;
        // A lambda without captures converts to a plain function pointer, so each case can carry
        // the expected weight for a position. For "power" this is p * p, its curve before any
        // exponent is set.
        double (*weight)(double position);
    } cases[] = {
        {"linear", [](double p) { return p; }},
        {"power", [](double p) { return p * p; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        // Each case gets a fresh ramp, so neither recorded steps nor the function of the case
        // before can leak in.
        RecordedRamp ramp;
        ASSERT_EQ(ramp.set("function", VVValue(VVSymbol(c.function))), kVVErrNone);
        ASSERT_EQ(ramp.prepare(VVValue(0.0, 100.0), VVValue(10.0, -100.0)), kVVErrNone);
        ASSERT_EQ(ramp.send("Go", VVValue(1000.0)), kVVErrNone);
        EXPECT_TRUE(ramp.running());
        EXPECT_EQ(ramp.number("rampTime"), 1000.0);
        EXPECT_TRUE(ramp.steps.empty()); // "Go" itself gives no step
        // With 1000 to run and 100 per tick the clock ends on the tenth tick; the two ticks left
        // over must neither fail nor add a step.
        EXPECT_EQ(kVVErrNone, tickAll(12)); // two ticks past the end
        ASSERT_EQ(ramp.steps.size(), 10u);
        for (std::size_t i = 0; i < 10; ++i) {
            SCOPED_TRACE(i);
            // Step i lies at position (i + 1) / 10, so the first step is at 0.1 and not at 0. Its
            // weight is 0.1 for "linear" and 0.01 for "power".
            const double w = c.weight((i + 1) * 100.0 / 1000.0);
            ASSERT_EQ(ramp.steps[i].size(), 2u);
            EXPECT_DOUBLE_EQ(ramp.steps[i][0], 10.0 * w);
            // The general form is start + (target - start) * weight. For the first step of "power"
            // this gives 100 - 200 * 0.01 = 98, while the first number reaches 10 * 0.01 = 0.1.
            EXPECT_DOUBLE_EQ(ramp.steps[i][1], 100.0 + (-200.0) * w);
        }
        // The last step is compared exactly and not within rounding: position 1 has weight 1 in
        // both functions, so the ramp must land on the target itself.
        EXPECT_EQ(ramp.steps.back(), (std::vector<double>{10.0, -100.0}));
        EXPECT_FALSE(ramp.running());
    }
}

TEST_F(VVRampTest, TickAndStopReachTheClock) {
    RecordedRamp ramp;
    ASSERT_EQ(ramp.prepare(VVValue(0.0), VVValue(1.0)), kVVErrNone);
    ASSERT_EQ(ramp.send("Go", VVValue(std::int32_t{1000})), kVVErrNone); // any number
    EXPECT_EQ(ramp.clockNumber("duration"), 1000.0);
    // The message advances the clock by one granularity, just as a driven tick does: 100 / 1000
    // gives 0.1, and the second one gives 0.2.
    ASSERT_EQ(ramp.send("Tick"), kVVErrNone);
    ASSERT_EQ(ramp.send("Tick"), kVVErrNone);
    EXPECT_EQ(ramp.steps, (std::vector<std::vector<double>>{{0.1}, {0.2}}));
    ASSERT_EQ(ramp.send("Stop"), kVVErrNone);
    EXPECT_EQ(ramp.number("rampTime"), 0.0);
    EXPECT_FALSE(ramp.running());
    EXPECT_EQ(kVVErrNone, tickAll(3));
    // A tick on a stopped clock is accepted but does nothing. It is not an error, unlike a tick on
    // a ramp that has no clock.
    EXPECT_EQ(ramp.send("Tick"), kVVErrNone);
    EXPECT_EQ(ramp.steps.size(), 2u);
}

TEST_F(VVRampTest, SlideStepsOnceAtThePositionWithoutTheClock) {
    RecordedRamp ramp;
    ASSERT_EQ(ramp.set("function", VVValue(VVSymbol("power"))), kVVErrNone); // 0.5 -> 0.25
    ASSERT_EQ(ramp.send("Set", VVValue(0.0, 10.0)), kVVErrNone);
    ASSERT_EQ(ramp.send("Target", VVValue(4.0, 2.0)), kVVErrNone);
    ASSERT_EQ(ramp.send("Slide", VVValue(0.5)), kVVErrNone);
    // At weight 0.25 the first number is 0 + 4 * 0.25 = 1 and the second is 10 - 8 * 0.25 = 8. No
    // "Go" was sent, so the step comes straight from the message.
    EXPECT_EQ(ramp.steps, (std::vector<std::vector<double>>{{1.0, 8.0}}));
    EXPECT_FALSE(ramp.running());
}

TEST_F(VVRampTest, SlideRefusesAnythingButOneFloat64OnReadyValues) {
    RecordedRamp ramp;
    ASSERT_EQ(ramp.send("Set", VVValue(0.0)), kVVErrNone);
    // The position is of the right type and count here, so the refusal can come only from the
    // missing target.
    EXPECT_EQ(ramp.send("Slide", VVValue(0.3)), kVVErrGeneric); // no "Target" yet
    ASSERT_EQ(ramp.send("Target", VVValue(1.0)), kVVErrNone);
    const struct {
        const char* name;
        // The number 0.5f is exactly 0.5, so it is refused for its type and not for its value.
        // "Go" is less strict and takes an int32.
        VVValue position;
    } refused[] = {
        {"an int32", VVValue(std::int32_t{1})},
        {"a float32", VVValue(0.5f)},
        {"nothing", VVValue()},
        {"two numbers", VVValue(0.3, 0.4)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ramp.send("Slide", c.position), kVVErrGeneric);
    }
    EXPECT_TRUE(ramp.steps.empty());
}

TEST_F(VVRampTest, ARampWithoutDriveRefusesTheClockMessages) {
    RecordedRamp ramp(nullptr);
    // A time other than 0 is stored first, so that the reset by "Stop" can be seen at the end of
    // the test.
    EXPECT_EQ(kVVErrNone, ramp.ramp().setAttributeValue(VVSymbol("rampTime"), VVValue(5.0)));
    const struct {
        const char* message;
        VVValue input;
    } messages[] = {
        {"Set", VVValue(1.0)}, {"Target", VVValue(1.0)}, {"Go", VVValue(100.0)},
        {"Tick", VVValue()},   {"Stop", VVValue()},
    };
    for (const auto& c : messages) {
        SCOPED_TRACE(c.message);
        // "Set" and "Target" are refused as well, although they only carry values. "Stop" has to
        // remain last in the table, because the check of rampTime below reads what it leaves
        // behind.
        EXPECT_EQ(ramp.send(c.message, c.input), kVVErrGeneric);
    }
    EXPECT_EQ(ramp.number("rampTime"), 0.0); // "Stop" still resets it
    VVValue value;
    EXPECT_EQ(ramp.get("running", value), kVVErrGeneric);
    EXPECT_EQ(ramp.get("driveParameters", value), kVVErrGeneric);
}

TEST_F(VVRampTest, GoNeedsValuesMadeForThePresentCount) {
    RecordedRamp ramp;
    // Before any "Target": refused, yet the time and the duration are set.
    ASSERT_EQ(ramp.send("Set", VVValue(0.0)), kVVErrNone);
    // The error comes from the values and does not undo what was already written: a refused "Go"
    // still changes rampTime and the duration of the clock, but the clock is not started.
    EXPECT_EQ(ramp.send("Go", VVValue(1000.0)), kVVErrGeneric);
    EXPECT_EQ(ramp.number("rampTime"), 1000.0);
    EXPECT_EQ(ramp.clockNumber("duration"), 1000.0);
    EXPECT_FALSE(ramp.running());

    // A "Set" that changes the count leaves the older target unready.
    ASSERT_EQ(ramp.prepare(VVValue(0.0, 1.0), VVValue(2.0, 3.0)), kVVErrNone);
    // Three start values now face a target made for two. Readiness depends on the counts agreeing,
    // not on a target having been sent at some time.
    ASSERT_EQ(ramp.send("Set", VVValue(0.0, 1.0, 2.0)), kVVErrNone);
    EXPECT_EQ(ramp.send("Go", VVValue(1000.0)), kVVErrGeneric);
    EXPECT_EQ(ramp.send("Slide", VVValue(0.5)), kVVErrGeneric);
    VVRampDriveCallback(&ramp.ramp(), 0.5, 500.0); // a late step: nothing read past the target
    EXPECT_TRUE(ramp.steps.empty());
    ASSERT_EQ(ramp.send("Target", VVValue(1.0, 1.0, 1.0)), kVVErrNone);
    EXPECT_EQ(ramp.send("Slide", VVValue(0.5)), kVVErrNone);
    // A target of the new count makes the values ready again. Halfway from 0, 1, 2 to 1, 1, 1 lie
    // 0.5, 1.0 and 1.5, and the refused attempts before have recorded nothing.
    EXPECT_EQ(ramp.steps, (std::vector<std::vector<double>>{{0.5, 1.0, 1.5}}));
}

TEST_F(VVRampTest, ATargetOfAnotherCountIsRefusedAndLeavesTheClockStopped) {
    RecordedRamp ramp;
    ASSERT_EQ(ramp.prepare(VVValue(0.0), VVValue(1.0)), kVVErrNone);
    ASSERT_EQ(ramp.send("Go", VVValue(1000.0)), kVVErrNone);
    ASSERT_TRUE(ramp.running());
    // The refusal is not free of effects: the clock stops although the message fails, so a caller
    // has to send "Go" again to continue with the old target.
    EXPECT_EQ(ramp.send("Target", VVValue(1.0, 2.0)), kVVErrGeneric);
    EXPECT_FALSE(ramp.running());
    ASSERT_EQ(ramp.send("Slide", VVValue(0.5)), kVVErrNone); // the old target stands
    EXPECT_EQ(ramp.steps, (std::vector<std::vector<double>>{{0.5}}));
}

TEST_F(VVRampTest, SetAndTargetStopARunningClockAndTargetRestartsFromTheStart) {
    RecordedRamp ramp;
    ASSERT_EQ(ramp.prepare(VVValue(0.0), VVValue(10.0)), kVVErrNone);
    ASSERT_EQ(ramp.send("Go", VVValue(1000.0)), kVVErrNone);
    EXPECT_EQ(kVVErrNone, tickAll(5));
    ASSERT_EQ(ramp.steps.size(), 5u);
    // Five of the ten steps have run, so the last recorded value is halfway, at 5. The new target
    // stops the clock but does not make that value the new start.
    ASSERT_EQ(ramp.send("Target", VVValue(20.0)), kVVErrNone);
    EXPECT_FALSE(ramp.running());
    EXPECT_EQ(kVVErrNone, tickAll(2));
    EXPECT_EQ(ramp.steps.size(), 5u);
    ASSERT_EQ(ramp.send("Go", VVValue(1000.0)), kVVErrNone);
    EXPECT_EQ(kVVErrNone, tickAll(1));
    ASSERT_EQ(ramp.steps.size(), 6u);
    // One tick from start 0 towards 20 gives 20 * 0.1 = 2. Had the ramp continued from the 5 it
    // had reached, the result would be 5 + 15 * 0.1 = 6.5.
    EXPECT_DOUBLE_EQ(ramp.steps.back()[0], 2.0); // from the start values again
    ASSERT_EQ(ramp.send("Set", VVValue(5.0)), kVVErrNone);
    EXPECT_FALSE(ramp.running());
}

TEST_F(VVRampTest, NumbersAreConvertedElementByElement) {
    RecordedRamp ramp;
    // One element of each kind: a symbol, a bool, a signed and an unsigned integer, an error code,
    // a float, a pointer and an empty element. The unsigned number is 2 to the power of 63, too
    // large for a signed 64-bit integer but exact as a double.
    const VVValue start(VVSymbol("a"), true, std::int32_t{3}, std::uint64_t{9223372036854775808u},
                        kVVErrValueNotFound, 0.5f, static_cast<void*>(&ramp), VVElement());
    ASSERT_EQ(ramp.send("Set", start), kVVErrNone);
    EXPECT_EQ(ramp.ramp().getValueCount(), start.size());
    // The target needs eight numbers to match the eight start elements, or the "Slide" below would
    // be refused.
    ASSERT_EQ(ramp.send("Target", VVValue(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0)), kVVErrNone);
    ASSERT_EQ(ramp.send("Slide", VVValue(0.0)), kVVErrNone); // weight 0: the start values
    ASSERT_EQ(ramp.steps.size(), 1u);
    // Symbol, pointer and empty element become 0, true becomes 1 and the error code becomes its
    // number, 9. An element that is no number thus keeps its place and does not shift the others.
    EXPECT_EQ(ramp.steps[0],
              (std::vector<double>{0.0, 1.0, 3.0, 9223372036854775808.0, 9.0, 0.5, 0.0, 0.0}));
}

TEST_F(VVRampTest, EmptyValuesCountAsMade) {
    RecordedRamp ramp;
    ASSERT_EQ(ramp.send("Set", VVValue()), kVVErrNone);
    // Zero start values and zero target values agree in count, so the ramp is ready. Readiness
    // must not be judged by whether the lists hold anything.
    ASSERT_EQ(ramp.send("Target", VVValue()), kVVErrNone);
    ASSERT_EQ(ramp.send("Go", VVValue(10.0)), kVVErrNone);
    EXPECT_TRUE(ramp.running());
    EXPECT_EQ(kVVErrNone, tickAll(2)); // the first tick passes the end
    // The callback is still called once, with a count of 0, and the second tick finds the clock at
    // its end.
    ASSERT_EQ(ramp.steps.size(), 1u);
    EXPECT_TRUE(ramp.steps[0].empty());
}

TEST_F(VVRampTest, ADriveThatNamesNoClockRemovesTheClock) {
    const struct {
        const char* name;
        VVValue drive;
        // The name that getDrive returns after the refusal. A symbol is stored even if it names no
        // clock; a value that is no symbol is stored as the empty symbol.
        VVSymbol stored;
    } cases[] = {
        {"none", VVValue(VVSymbol("none")), VVSymbol("none")},
        {"the empty symbol", VVValue(kVVSymEmpty), kVVSymEmpty},
        {"a class that is no clock", VVValue(VVSymbol("linear")), VVSymbol("linear")},
        {"no symbol", VVValue(std::int32_t{42}), kVVSymEmpty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedRamp ramp;
        ASSERT_EQ(ramp.prepare(VVValue(0.0), VVValue(1.0)), kVVErrNone);
        // The clock is started first so that the drive is removed while running, the harder case.
        ASSERT_EQ(ramp.send("Go", VVValue(1000.0)), kVVErrNone);
        EXPECT_EQ(ramp.set("drive", c.drive), kVVErrGeneric);
        EXPECT_EQ(ramp.ramp().getDrive(), c.stored);
        EXPECT_EQ(ramp.ramp().getClockUnit(), nullptr);
        VVValue value;
        EXPECT_EQ(ramp.get("running", value), kVVErrGeneric);
        EXPECT_EQ(ramp.send("Tick"), kVVErrGeneric);
        EXPECT_EQ(ramp.send("Slide", VVValue(0.5)), kVVErrNone); // the values stay
        // A valid drive after a failed one makes a clock again. It starts out stopped, even though
        // the clock removed before was running.
        ASSERT_EQ(ramp.set("drive", VVValue(VVSymbol("max"))), kVVErrNone);
        EXPECT_NE(ramp.ramp().getClockUnit(), nullptr);
        EXPECT_FALSE(ramp.running());
    }
}

TEST_F(VVRampTest, SettingTheStoredNamesAgainKeepsTheUnits) {
    RecordedRamp ramp;
    ASSERT_EQ(ramp.prepare(VVValue(0.0), VVValue(1.0)), kVVErrNone);
    ASSERT_EQ(ramp.send("Go", VVValue(1000.0)), kVVErrNone);
    // The addresses are kept to show that the units stay the same objects; a unit made anew would
    // also lose its running state.
    const VVObjectBase* clock = ramp.ramp().getClockUnit();
    const VVObjectBase* function = ramp.ramp().getFunctionUnit();
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(ramp.ramp().getFunction(), VVSymbol("linear"));
    EXPECT_EQ(ramp.set("drive", VVValue(VVSymbol("system"))), kVVErrNone);
    // For the function "none" stands for "linear", which is already in use, so nothing is rebuilt.
    // For the drive the same word removes the clock.
    EXPECT_EQ(ramp.set("function", VVValue(VVSymbol("none"))), kVVErrNone); // "none" is "linear"
    EXPECT_EQ(ramp.set("function", VVValue(VVSymbol("linear"))), kVVErrNone);
    EXPECT_EQ(ramp.ramp().getClockUnit(), clock);
    EXPECT_EQ(ramp.ramp().getFunctionUnit(), function);
    EXPECT_TRUE(ramp.running()); // the running clock was not touched
    EXPECT_EQ(kVVErrNone, tickAll(1));
    EXPECT_EQ(ramp.steps.size(), 1u);
}

TEST_F(VVRampTest, AFunctionThatCannotBeMadeLeavesStepsIdle) {
    for (const char* name : {"noSuchFunction", "system"}) { // missing; no audio object
        SCOPED_TRACE(name);
        RecordedRamp ramp;
        ASSERT_EQ(ramp.prepare(VVValue(0.0), VVValue(1.0)), kVVErrNone);
        EXPECT_EQ(ramp.set("function", VVValue(VVSymbol(name))), kVVErrGeneric);
        // The name is kept although no unit could be made for it, so a stored name does not prove
        // that a function is there.
        EXPECT_EQ(ramp.ramp().getFunction(), VVSymbol(name));
        EXPECT_EQ(ramp.ramp().getFunctionUnit(), nullptr);
        // The value is filled beforehand so that a failed read can be seen to leave the caller's
        // value alone.
        VVValue value(1.0);
        EXPECT_EQ(ramp.get("functionParameters", value), kVVErrGeneric);
        EXPECT_EQ(value[0].as<double>(), 1.0); // untouched
        // The message succeeds since position and values are in order, yet without a function no
        // weight can be computed and the callback is not called. The same holds for the driven
        // ticks below.
        EXPECT_EQ(ramp.send("Slide", VVValue(0.5)), kVVErrNone);
        ASSERT_EQ(ramp.send("Go", VVValue(1000.0)), kVVErrNone);
        EXPECT_EQ(kVVErrNone, tickAll(2));
        EXPECT_TRUE(ramp.steps.empty());
        // Start and target have survived the missing function, so choosing a valid one is enough
        // for the next "Slide" to give 0.5.
        ASSERT_EQ(ramp.set("function", VVValue(VVSymbol("none"))), kVVErrNone);
        EXPECT_EQ(ramp.send("Slide", VVValue(0.5)), kVVErrNone);
        EXPECT_EQ(ramp.steps, (std::vector<std::vector<double>>{{0.5}}));
    }
}

TEST_F(VVRampTest, LibrariesAndParametersOfTheUnits) {
    RecordedRamp ramp;
    VVValue value;
    ASSERT_EQ(ramp.get("driveLibrary", value), kVVErrNone);
    EXPECT_TRUE(contains(symbolsOf(value), "system") && contains(symbolsOf(value), "max"));
    EXPECT_FALSE(contains(symbolsOf(value), "linear"));
    ASSERT_EQ(ramp.get("functionLibrary", value), kVVErrNone);
    EXPECT_TRUE(contains(symbolsOf(value), "linear") && contains(symbolsOf(value), "power"));
    EXPECT_FALSE(contains(symbolsOf(value), "system"));
    ASSERT_EQ(ramp.get("driveParameters", value), kVVErrNone);
    // The whole list is compared, including its order. "duration" can be read through
    // "driveParameterValue" but is not part of this list.
    EXPECT_EQ(symbolsOf(value), (std::vector<std::string>{"granularity", "threaded"}));

    const struct {
        const char* function;
        std::vector<std::string> parameters;
    } functions[] = {{"linear", {}}, {"power", {"exponent"}}};
    // The order of the cases matters: the loop has to end on "power", because the checks of
    // "exponent" below act on the function it leaves set.
    for (const auto& c : functions) {
        SCOPED_TRACE(c.function);
        ASSERT_EQ(ramp.set("function", VVValue(VVSymbol(c.function))), kVVErrNone);
        // Two numbers are put in first, so that "linear", which has no parameters, must empty the
        // value and not just leave it as it was.
        value = VVValue(1.0, 2.0);
        ASSERT_EQ(ramp.get("functionParameters", value), kVVErrNone);
        EXPECT_EQ(symbolsOf(value), c.parameters);
    }

    // "exponent" 3 through the parameter value: 0.5 -> 0.125.
    ASSERT_EQ(ramp.set("functionParameterValue", VVValue(VVSymbol("exponent"), 3.0)), kVVErrNone);
    value = VVValue(VVSymbol("exponent"));
    ASSERT_EQ(ramp.get("functionParameterValue", value), kVVErrNone);
    EXPECT_EQ(value[0].as<double>(), 3.0);
    ASSERT_EQ(ramp.send("Set", VVValue(0.0)), kVVErrNone);
    ASSERT_EQ(ramp.send("Target", VVValue(8.0)), kVVErrNone);
    ASSERT_EQ(ramp.send("Slide", VVValue(0.5)), kVVErrNone);
    // With exponent 3 the weight at 0.5 is 0.125, and 8 * 0.125 = 1. The exponent 2 would have
    // given 2.
    EXPECT_EQ(ramp.steps, (std::vector<std::vector<double>>{{1.0}}));
}

TEST_F(VVRampTest, ParameterValuesNeedANameAndAUnit) {
    RecordedRamp ramp;
    ASSERT_EQ(ramp.set("driveParameterValue", VVValue(VVSymbol("granularity"), 50.0)), kVVErrNone);
    EXPECT_EQ(ramp.clockNumber("granularity"), 50.0);
    // The unit's own refusal comes back.
    EXPECT_EQ(ramp.set("driveParameterValue", VVValue(VVSymbol("granularity"), -1.0)),
              kVVErrInvalidValue);
    const struct {
        const char* name;
        VVValue value;
    } refusedGets[] =
        {
            {"nothing", VVValue()},
            {"a number", VVValue(1.0)},
            {"a name and more", VVValue(VVSymbol("granularity"), 1.0)},
        },
      refusedSets[] = {
          {"nothing", VVValue()},
          {"a name alone", VVValue(VVSymbol("granularity"))},
          {"no name first", VVValue(1.0, 2.0)},
      };
    for (const char* attribute : {"driveParameterValue", "functionParameterValue"}) {
        SCOPED_TRACE(attribute);
        for (const auto& c : refusedGets) {
            SCOPED_TRACE(c.name);
            // The read may overwrite its argument, so each attempt works on a copy of the table
            // entry.
            VVValue value(c.value);
            // A read takes exactly one element, the name. Both units exist here, so the refusal is
            // due to the form of the value.
            EXPECT_EQ(ramp.get(attribute, value), kVVErrGeneric);
        }
        for (const auto& c : refusedSets) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(ramp.set(attribute, c.value), kVVErrGeneric);
        }
    }
    // Neither the negative number nor the malformed sets have changed the 50 stored at the start.
    EXPECT_EQ(ramp.clockNumber("granularity"), 50.0);

    RecordedRamp undriven(nullptr);
    EXPECT_EQ(undriven.set("driveParameterValue", VVValue(VVSymbol("granularity"), 50.0)),
              kVVErrGeneric);
    EXPECT_TRUE(std::isnan(undriven.clockNumber("granularity")));
}

TEST_F(VVRampTest, AStepMayReleaseItsRamp) {
    RecordedRamp ramp;
    RecordedRamp other;
    ramp.onStep = [](RecordedRamp& self) {
        // The release happens in the middle of a tick, on the second step, while the clock that is
        // calling still has work on the stack. RecordedRamp itself outlives the ramp, so its
        // record can be read afterwards.
        if (self.steps.size() == 2)
            self.object = VVObject(); // the last reference: ramp and clock go
    };
    ASSERT_EQ(ramp.prepare(VVValue(0.0), VVValue(1.0)), kVVErrNone);
    ASSERT_EQ(other.prepare(VVValue(0.0), VVValue(1.0)), kVVErrNone);
    ASSERT_EQ(ramp.send("Go", VVValue(1000.0)), kVVErrNone);
    ASSERT_EQ(other.send("Go", VVValue(1000.0)), kVVErrNone);
    EXPECT_EQ(kVVErrNone, tickAll(4));
    EXPECT_FALSE(ramp.object.valid());
    EXPECT_EQ(ramp.steps.size(), 2u);
    // The second ramp shares the same round of ticks and gets all four, so a clock vanishing
    // during a round must not make the round skip or end early for the others.
    EXPECT_EQ(other.steps.size(), 4u);
}

TEST_F(VVRampTest, AStepMayRetargetItsRamp) {
    RecordedRamp ramp;
    ramp.onStep = [](RecordedRamp& self) {
        // The condition limits this to the first step. Without it every step would restart the
        // ramp, and the position would never get beyond 0.1.
        if (self.steps.size() == 1) { // the values handed over are replaced here
            EXPECT_EQ(self.send("Target", VVValue(-1.0)), kVVErrNone);
            EXPECT_EQ(self.send("Go", VVValue(1000.0)), kVVErrNone);
        }
    };
    ASSERT_EQ(ramp.prepare(VVValue(0.0), VVValue(1.0)), kVVErrNone);
    ASSERT_EQ(ramp.send("Go", VVValue(1000.0)), kVVErrNone);
    EXPECT_EQ(kVVErrNone, tickAll(2));
    ASSERT_EQ(ramp.steps.size(), 2u);
    EXPECT_DOUBLE_EQ(ramp.steps[0][0], 0.1);
    // The second tick is the first one of the new run: from start 0 towards -1 at position 0.1.
    // Continuing the old run would have given a position of 0.2.
    EXPECT_DOUBLE_EQ(ramp.steps[1][0], -0.1);
}

TEST_F(VVRampTest, CreationArgumentsOtherThanTwoGiveNoCallback) {
    const VVValue callback(reinterpret_cast<void*>(&RecordedRamp::record));
    // No argument, one and three are tried. The list of three begins with a valid function and a
    // null baton, so it shows that the count decides and not the first elements.
    for (const VVValue& arguments :
         {VVValue(), callback, VVValue(callback[0], static_cast<void*>(nullptr), 1.0)}) {
        SCOPED_TRACE(arguments.size());
        // The ramp is made directly, since RecordedRamp passes the two arguments that do install a
        // callback.
        VVObject ramp(kVVSym_Ramp, arguments);
        VVValue output;
        ASSERT_EQ(ramp.instance()->setAttributeValue(VVSymbol("drive"), VVSymbol("system").c_str()),
                  kVVErrNone);
        ASSERT_EQ(ramp.send(VVSymbol("Set"), VVValue(0.0), output), kVVErrNone);
        ASSERT_EQ(ramp.send(VVSymbol("Target"), VVValue(1.0), output), kVVErrNone);
        // With no callback a step is computed and nothing is called (a call
        // would reach a null baton).
        EXPECT_EQ(ramp.send(VVSymbol("Slide"), VVValue(0.5), output), kVVErrNone);
    }
}

} // namespace
