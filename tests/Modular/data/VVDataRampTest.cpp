// Ramps and units of the data object with the stand-in plug-ins: the clock
// "system" stepped from outside (its clocks made here have no timer), the
// function units, the unit converter.
#include "VVData.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "../DSP/VVDSPTestStart.h"
#include "VVAudioObjectBase.h"
#include "VVDSP.h"
#include "VVDataCommand.h"
#include "VVDataTestSupport.h"
#include "VVEnvironment.h"
#include "VVRamp.h"
#include "VVStandInClockTickAll.h"

namespace {

using TickAll = VVStandInTickAll;

/// The tick-all function of the loaded plug-in of clockName.
TickAll tickAllOf(const std::string& clockName) {
    // The function is looked up in the same directory that SetUpTestSuite loads from, because
    // ticks must reach the clocks of the plug-in this process is using.
    return VVStandInClockTickAll(clockName, ZELMIO_TEST_EXTENSIONS_DIR);
}

/// The stand-in clocks step by 20 ms at a time unless told otherwise.
constexpr double kStepMs = 20.0;

/// A function unit with an attribute named like one of the data object's
/// own ("type") and one of its own ("steepness").
class VVColliderFunction : public VVAudioObjectBase {
public:
    explicit VVColliderFunction(const VVValue& arguments) : VVAudioObjectBase(arguments) {
        // The data object has a "type" of its own, so this registration sets up the collision. The
        // borrowing test expects the data to go on answering "decimal" here, not this unit's
        // "unit".
        checkSetUp(registerAttribute(VVSymbol("type"), kVVDataTypeSymbol, &mType));
        checkSetUp(registerAttribute(VVSymbol("steepness"), kVVDataTypeFloat64, &mSteepness));
        EXPECT_EQ(kVVErrNone, setCalculate(&VVColliderFunction::calculateValue));
    }
    VVErr calculateValue(const double& x, double& y, void*) {
        y = x;
        return kVVErrNone;
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new VVColliderFunction(arguments);
    }

private:
    VVSymbol mType{"unit"};
    // The starting value 4 is what the data answers as "f4" once it has borrowed the attribute,
    // which shows that the read reaches this unit.
    double mSteepness = 4.0;
};

/// An audio object that is no function unit (not tagged "function"), with
/// a calculation and an attribute a ramp could borrow; counts its
/// instances.
class VVCountedAudio : public VVAudioObjectBase {
public:
    explicit VVCountedAudio(const VVValue& arguments) : VVAudioObjectBase(arguments) {
        // The count goes up on construction and does not go down on destruction, so an instance
        // that is made and thrown away at once still shows. Tests set it to 0 before they rely on
        // it.
        ++sMade;
        // Gives a ramp something to borrow: if the class were taken as a function by mistake,
        // "depth" would become readable on the data object.
        checkSetUp(registerAttribute(VVSymbol("depth"), kVVDataTypeFloat64, &mDepth));
        EXPECT_EQ(kVVErrNone, setCalculate(&VVCountedAudio::calculateValue));
    }
    VVErr calculateValue(const double& x, double& y, void*) {
        y = x;
        return kVVErrNone;
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new VVCountedAudio(arguments);
    }
    static inline int sMade = 0;

private:
    double mDepth = 1.0;
};

/// A function class whose construction fails.
VVObjectBase* instantiateBrokenFunction(VVSymbol, VVValue) {
    // The class is tagged "function", so its name passes the tag check and the failure comes when
    // the unit is made. The tests expect it to surface as an error code, not as an exception.
    throw std::runtime_error("no function today");
}

/// The log lines written while it lives.
class VVCapturedLog {
public:
    // Puts its own sink in place and keeps the former one, which the destructor puts back. The
    // sink is a plain function without a context, so the lines live in a static list shared by
    // every instance; two captures alive at once would mix their lines and clear each other's.
    VVCapturedLog() { mPrevious = VVSetLogSink(&VVCapturedLog::write); }
    ~VVCapturedLog() {
        VVSetLogSink(mPrevious);
        // Empties the shared list so that the next capture starts from nothing. Lines must
        // therefore be checked while the capture still lives.
        lines().clear();
    }
    // A copy would put the former sink back and clear the lines when it died, while the first
    // capture was still in use.
    VVCapturedLog(const VVCapturedLog&) = delete;
    VVCapturedLog& operator=(const VVCapturedLog&) = delete;
    static std::vector<std::string>& lines() {
        static std::vector<std::string> sLines;
        return sLines;
    }

private:
    static void write(const char* text) { lines().push_back(text); }
    VVLogSink mPrevious = nullptr;
};

// Loads the plug-ins and registers the test classes once for the suite, then checks before each
// test that the needed classes are there. A test drives time by hand: it starts a ramp, calls
// tickAll(n) to let n steps of 20 ms pass, and compares what the probe logged in between. With no
// timer running, the number and order of log lines are exact.
class VVDataRampTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The modular layer and the DSP layer are started before the test classes are registered.
        VVStartModularForTests(ZELMIO_TEST_EXTENSIONS_DIR);
        VVStartDSPForTests();
        EXPECT_EQ(kVVErrNone, VVClassRegister(VVSymbol("collider"), "function",
                                              &VVColliderFunction::instantiate));
        // The tags leave out "function" on purpose: this class could do a function unit's work, so
        // the tag is the thing that keeps it out.
        EXPECT_EQ(kVVErrNone, VVClassRegister(VVSymbol("countedAudio"), "audio, processor",
                                              &VVCountedAudio::instantiate));
        EXPECT_EQ(kVVErrNone, VVClassRegister(VVSymbol("brokenFunction"), "function",
                                              &instantiateBrokenFunction));
    }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a missing plug-in shows up
        // here by name and not as a puzzling failure further on.
        for (const char* name : {"system", "linear", "power", "dataspace"})
            ASSERT_EQ(vvEnvironment->isClassRegistered(VVSymbol(name)), kVVErrNone)
                << name << " was not loaded from " ZELMIO_TEST_EXTENSIONS_DIR;
        ASSERT_TRUE(ticked.isActive());
        tickAll = tickAllOf("system");
        ASSERT_NE(tickAll, nullptr);
    }
    /// A data object of type, driven by "system", whose ramp status is logged.
    static void driveBySystem(VVDataProbe& probe) {
        // Ends by emptying the log, so the first take() of a test holds just what the test itself
        // caused. Lines from the set-up would otherwise shift the expected logs and their indices.
        ASSERT_EQ(probe.set("rampDrive", VVValue(VVSymbol("system"))), kVVErrNone);
        probe.observe("rampStatus");
        probe.take();
    }
    // As a member it is in place before a test body makes its clocks, and it goes after the probes
    // local to that body. "max" is listed as well because one test switches a running ramp over to
    // it.
    VVStandInTickedClocks ticked{ZELMIO_TEST_EXTENSIONS_DIR, {"system", "max"}};
    TickAll tickAll = nullptr;
};

/// The host and observer lines of one output.
Log output(const std::string& value) {
    // The order matters to the comparisons: the host is called before the observers of "value" are
    // notified.
    return {"host " + value, "value " + value};
}

// A ramp of 1000 ms in steps of 20 ms has 50 steps. The test ticks 60 times to show that the
// surplus ticks neither output again nor report the end twice.
TEST_F(VVDataRampTest, DecimalRampOutputsEveryStepThenReportsItsEnd) {
    VVDataProbe probe("parameter", "decimal");
    driveBySystem(probe);
    ASSERT_EQ(probe.command(VVValue(0.5, kVVSym_ramp, 1000)), kVVErrNone);
    EXPECT_EQ(probe.take(), Log{"rampStatus b1"}); // nothing is output at once
    EXPECT_EQ(probe.get("rampStatus"), "b1");

    EXPECT_EQ(kVVErrNone, tickAll(60)); // ten ticks past the end
    // The parameter becomes initialized with the first step and not with the command, so this line
    // stands ahead of the first value. The "message" probes in the other tests log no such line.
    Log expected{"initialized i1"};
    const int steps = static_cast<int>(1000.0 / kStepMs);
    for (int k = 1; k <= steps; ++k) {
        // The expected value is worked out in floating point, since the log is compared as text.
        // Step 1 is 0.5 * (20 / 1000) = 0.01, step 25 is 0.25 and step 50 is 0.5.
        const Log line = output(kinds(VVValue(0.5 * (k * kStepMs / 1000.0))));
        expected.insert(expected.end(), line.begin(), line.end());
    }
    expected.push_back("rampStatus b0"); // once, after the last step
    EXPECT_EQ(probe.take(), expected);
    EXPECT_EQ(probe.get("value"), "f0.5");
    EXPECT_EQ(probe.get("rampStatus"), "b0");
}

// A plain value sent 5 steps into a ramp of 50 ends the ramp first and is output afterwards, so
// "rampStatus b0" comes before the lines of 0.8.
TEST_F(VVDataRampTest, CommandWithoutRampInterruptsTheRamp) {
    VVDataProbe probe("parameter", "decimal");
    driveBySystem(probe);
    ASSERT_EQ(probe.command(VVValue(1.0, kVVSym_ramp, 1000)), kVVErrNone);
    EXPECT_EQ(kVVErrNone, tickAll(5));
    probe.take();
    ASSERT_EQ(probe.command(VVValue(0.8)), kVVErrNone);
    Log expected{"rampStatus b0"};
    const Log line = output("f0.8");
    expected.insert(expected.end(), line.begin(), line.end());
    EXPECT_EQ(probe.take(), expected);
    EXPECT_EQ(kVVErrNone, tickAll(5));
    EXPECT_TRUE(probe.take().empty()); // the interrupted ramp steps no more
}

// A time that is zero, negative or no number gives one output at once, with no status line before
// or after it. The later ticks show that no clock was left running.
TEST_F(VVDataRampTest, RampTimesThatAreNoRampSetTheValueAtOnce) {
    struct Case {
        const char* type;
        VVValue command;
        const char* output;
    };
    // The integer cases have fractional times: 0.4 counts as no ramp here, while the boolean test
    // at the end, which puts 0.4 in a dictionary, does get a ramp.
    const Case cases[] = {
        {"decimal", VVValue(0.5, kVVSym_ramp, -100), "f0.5"},
        {"decimal", VVValue(0.5, kVVSym_ramp, 0), "f0.5"},
        {"decimal", VVValue(0.5, kVVSym_ramp, VVSymbol("slow")), "f0.5"},
        {"integer", VVValue(3, kVVSym_ramp, 0.4), "i3"},
        {"integer", VVValue(3, kVVSym_ramp, -7.5), "i3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + kinds(c.command));
        VVDataProbe probe("message", c.type);
        driveBySystem(probe);
        ASSERT_EQ(probe.command(c.command), kVVErrNone);
        EXPECT_EQ(probe.take(), output(c.output));
        EXPECT_EQ(kVVErrNone, tickAll(3));
        EXPECT_TRUE(probe.take().empty());
    }
}

// With 100 ms there are 5 steps. Entry 0 is "rampStatus b1", and step k has its host line at 2k -
// 1: entry 1 is a fifth of the way (0.2 0.4 0.6) and entry 9 is the target.
TEST_F(VVDataRampTest, ArrayRampStepsEveryElement) {
    VVDataProbe probe("message", "array");
    driveBySystem(probe);
    // Gives the ramp a start of the same length as its target, three zeros, so that every element
    // has a known starting point.
    ASSERT_EQ(probe.set("value", VVValue(0.0, 0.0, 0.0)), kVVErrNone);
    probe.take();
    ASSERT_EQ(probe.command(VVValue(1, 2, 3, kVVSym_ramp, 100)), kVVErrNone);
    EXPECT_EQ(kVVErrNone, tickAll(10));
    const Log log = probe.take();
    // Status, five steps of two lines each, status.
    ASSERT_EQ(log.size(), 12u);
    EXPECT_EQ(log[1], "host f0.2 f0.4 f0.6");
    EXPECT_EQ(log[9], "host f1 f2 f3");
    EXPECT_EQ(log.back(), "rampStatus b0");
}

// The ramp is worked out in the unit of the command and each step is converted for output. The
// family is set before the unit, which belongs to it.
TEST_F(VVDataRampTest, CommandInAnotherUnitIsConvertedAndRampsInThatUnit) {
    VVDataProbe probe("parameter", "decimal");
    ASSERT_EQ(probe.set("dataspace", VVValue(VVSymbol("distance"))), kVVErrNone);
    ASSERT_EQ(probe.set("dataspaceUnit", VVValue(VVSymbol("m"))), kVVErrNone);
    driveBySystem(probe);
    ASSERT_EQ(probe.command(VVValue(100, VVSymbol("cm"))), kVVErrNone);
    EXPECT_EQ(probe.take(), (Log{"initialized i1", "host f1", "value f1"}));

    // From 1 m = 100 cm to 250 cm: every step in cm, output in metres.
    ASSERT_EQ(probe.command(VVValue(250, VVSymbol("cm"), kVVSym_ramp, 500)), kVVErrNone);
    // The start is taken and checked apart, so the log below begins with the first step: 500 / 20
    // = 25 steps of two lines and the closing status make 51 entries.
    EXPECT_EQ(probe.take(), Log{"rampStatus b1"});
    EXPECT_EQ(kVVErrNone, tickAll(30));
    const Log log = probe.take();
    const std::size_t steps = static_cast<std::size_t>(500.0 / kStepMs);
    ASSERT_EQ(log.size(), 2 * steps + 1);
    // The first step is 100 + 150 * 20 / 500 = 106 cm, which is output as 1.06 m. The host line of
    // step 25, at entry 48, is 250 cm or 2.5 m.
    EXPECT_EQ(log[0], "host " + kinds(VVValue((100.0 + 150.0 * kStepMs / 500.0) / 100.0)));
    EXPECT_EQ(log[2 * steps - 2], "host f2.5");
    EXPECT_EQ(log.back(), "rampStatus b0");

    // Once the ramp is over, values come in the data's own unit again.
    ASSERT_EQ(probe.set("value", VVValue(3.0)), kVVErrNone);
    EXPECT_EQ(probe.get("value"), "f3");
    ASSERT_EQ(probe.command(VVValue(4.0)), kVVErrNone);
    EXPECT_EQ(probe.get("value"), "f4");
}

// Interrupts a ramp in centimetres after 2 of its 50 steps with a ramp that names no unit. Had the
// old unit stayed, the new target 0.5 would end at 0.005 m and the 2.0 set afterwards at 0.02 m.
TEST_F(VVDataRampTest, AnInterruptedUnitRampLeavesNoUnitBehind) {
    VVDataProbe probe("message", "decimal");
    ASSERT_EQ(probe.set("dataspace", VVValue(VVSymbol("distance"))), kVVErrNone);
    ASSERT_EQ(probe.set("dataspaceUnit", VVValue(VVSymbol("m"))), kVVErrNone);
    driveBySystem(probe);
    ASSERT_EQ(probe.command(VVValue(300, VVSymbol("cm"), kVVSym_ramp, 1000)), kVVErrNone);
    EXPECT_EQ(kVVErrNone, tickAll(2));
    ASSERT_EQ(probe.command(VVValue(0.5, kVVSym_ramp, 100)), kVVErrNone);
    EXPECT_EQ(kVVErrNone, tickAll(10));
    EXPECT_EQ(probe.get("value"), "f0.5"); // ramped in metres, not from centimetres
    ASSERT_EQ(probe.set("value", VVValue(2.0)), kVVErrNone);
    EXPECT_EQ(probe.get("value"), "f2");
}

// The unit has to be checked before the running ramp is touched. The second command has no ramp,
// and a valid one of that kind would have interrupted, so an unchanged status shows that the
// refusal came first.
TEST_F(VVDataRampTest, ACommandInAnUnknownUnitLeavesTheRunningRampAlone) {
    VVDataProbe probe("message", "decimal");
    ASSERT_EQ(probe.set("dataspace", VVValue(VVSymbol("distance"))), kVVErrNone);
    ASSERT_EQ(probe.set("dataspaceUnit", VVValue(VVSymbol("m"))), kVVErrNone);
    driveBySystem(probe);
    ASSERT_EQ(probe.command(VVValue(1.0, kVVSym_ramp, 100)), kVVErrNone);
    EXPECT_EQ(kVVErrNone, tickAll(2));
    probe.take();
    for (const VVValue& command :
         {VVValue(2, VVSymbol("furlong"), kVVSym_ramp, 100), VVValue(2, VVSymbol("furlong"))}) {
        SCOPED_TRACE(kinds(command));
        EXPECT_EQ(probe.command(command), kVVErrInvalidValue);
        EXPECT_TRUE(probe.take().empty());
        EXPECT_EQ(probe.get("rampStatus"), "b1");
    }
    // Two of the 5 steps are done, so ten more ticks are ample for the first ramp to reach its own
    // target of 1.
    EXPECT_EQ(kVVErrNone, tickAll(10));
    EXPECT_EQ(probe.get("value"), "f1");
}

TEST_F(VVDataRampTest, IncrementAlongARamp) {
    VVDataProbe probe("message", "decimal");
    driveBySystem(probe);
    ASSERT_EQ(probe.command(VVValue(0.5)), kVVErrNone);
    probe.take();
    // The increment counts steps of the data object, here worth 0.1 each: 2 of them take 0.5 to
    // 0.7. The 100 ms make 5 steps, so the last host line is entry 8 and the closing status is
    // entry 10.
    ASSERT_EQ(probe.send("Inc", VVValue(2, kVVSym_ramp, 100)), kVVErrNone);
    EXPECT_EQ(probe.take(), Log{"rampStatus b1"});
    EXPECT_EQ(kVVErrNone, tickAll(10));
    const Log log = probe.take();
    ASSERT_EQ(log.size(), 11u);
    EXPECT_EQ(log[8], "host f0.7");
    // Four steps down from 0.7 give 0.3, reached in 40 / 20 = 2 ticks; the other three do nothing.
    ASSERT_EQ(probe.send("Dec", VVValue(4.0, kVVSym_ramp, 40.0)), kVVErrNone);
    EXPECT_EQ(kVVErrNone, tickAll(5));
    EXPECT_EQ(probe.get("value"), "f0.3");
}

// Walks one data object through linear, power, collider and linear again. At each change the
// former unit's attributes have to go before the new ones count, and a name the data object
// already has is left out of the borrowing.
TEST_F(VVDataRampTest, FunctionAttributesAreBorrowedAndGiveWayToTheDatasOwn) {
    VVDataProbe probe("parameter", "decimal");
    driveBySystem(probe);
    // Empty and "none" are two different answers: empty before any function was applied, the
    // symbol "none" after one that offers nothing to borrow.
    EXPECT_EQ(probe.get("rampFunctionParameters"), ""); // no function applied yet
    ASSERT_EQ(probe.set("rampFunction", VVValue(VVSymbol("linear"))), kVVErrNone);
    EXPECT_EQ(probe.get("rampFunctionParameters"), "snone"); // nothing of its own to borrow

    ASSERT_EQ(probe.set("rampFunction", VVValue(VVSymbol("power"))), kVVErrNone);
    EXPECT_EQ(probe.get("rampFunctionParameters"), "sexponent");
    EXPECT_EQ(probe.get("exponent"), "f2");
    // Written and read back through the data object, so a borrowed attribute takes new values as
    // well as showing the unit's own.
    ASSERT_EQ(probe.set("exponent", VVValue(3.0)), kVVErrNone);
    EXPECT_EQ(probe.get("exponent"), "f3");

    // "type" stays the data's own; only "steepness" is borrowed.
    ASSERT_EQ(probe.set("rampFunction", VVValue(VVSymbol("collider"))), kVVErrNone);
    EXPECT_EQ(probe.get("rampFunctionParameters"), "ssteepness");
    EXPECT_EQ(probe.get("exponent"), "error " + std::to_string(kVVErrAttributeNotFound));
    EXPECT_EQ(probe.get("steepness"), "f4");
    EXPECT_EQ(probe.get("type"), "sdecimal");

    // A change of function removes what was borrowed, never the data's own.
    ASSERT_EQ(probe.set("rampFunction", VVValue(VVSymbol("linear"))), kVVErrNone);
    EXPECT_EQ(probe.get("rampFunctionParameters"), "snone");
    EXPECT_EQ(probe.get("steepness"), "error " + std::to_string(kVVErrAttributeNotFound));
    EXPECT_EQ(probe.get("type"), "sdecimal");
    // The ramp still runs to its target after all the changes of function: 100 ms are 5 steps,
    // well within the ten ticks.
    ASSERT_EQ(probe.command(VVValue(0.5, kVVSym_ramp, 100)), kVVErrNone);
    EXPECT_EQ(kVVErrNone, tickAll(10));
    EXPECT_EQ(probe.get("value"), "f0.5");
    // The records borrowed and removed left the value's observers in place.
    probe.take();
    ASSERT_EQ(probe.command(VVValue(0.3)), kVVErrNone);
    EXPECT_EQ(probe.take(), output("f0.3"));
}

// Compares the type the data object reports with the one a separate unit of the same class
// reports, so a borrowed attribute cannot quietly take on some general type.
TEST_F(VVDataRampTest, BorrowedAttributesCarryTheFunctionUnitsTypes) {
    VVDataProbe probe("parameter", "decimal");
    driveBySystem(probe);
    struct Case {
        const char* function;
        const char* attribute;
    };
    for (const Case& c : {Case{"power", "exponent"}, Case{"collider", "steepness"}}) {
        SCOPED_TRACE(c.function);
        ASSERT_EQ(probe.set("rampFunction", VVValue(VVSymbol(c.function))), kVVErrNone);
        const VVObject unit(VVSymbol(c.function), VVValue(std::int32_t{1}));
        const std::string type = unit.instance()->getAttributeType(VVSymbol(c.attribute)).c_str();
        EXPECT_EQ(type, "float64");
        EXPECT_EQ(probe.object.instance()->getAttributeType(VVSymbol(c.attribute)).c_str(), type);
    }
}

// Which error comes back is left open. What counts is that the name is refused and the data object
// goes on working.
TEST_F(VVDataRampTest, UnknownFunctionIsRefused) {
    VVDataProbe probe("parameter", "decimal");
    driveBySystem(probe);
    EXPECT_NE(probe.set("rampFunction", VVValue(VVSymbol("nothing"))), kVVErrNone);
    // The data object still ramps, and answers.
    ASSERT_EQ(probe.command(VVValue(0.5)), kVVErrNone);
    EXPECT_EQ(probe.get("value"), "f0.5");
}

// Classes that are no function unit: an audio object, a buffer, and classes
// of the modular layer and of the clocks.
const char* const kNoFunctions[] = {"countedAudio", "buffer", "Ramp", "Data", "system"};

// A refused name must leave everything as it was: the former function, its borrowed attributes and
// their values, and no notification. "power" is applied first so that there is something to lose.
TEST_F(VVDataRampTest, RampFunctionTakesOnlyClassesTaggedAsFunctions) {
    VVCountedAudio::sMade = 0;
    VVDataProbe probe("parameter", "decimal");
    driveBySystem(probe);
    ASSERT_EQ(probe.set("rampFunction", VVValue(VVSymbol("power"))), kVVErrNone);
    probe.observe("rampFunction");
    probe.take();
    for (const char* name : kNoFunctions) {
        SCOPED_TRACE(name);
        EXPECT_EQ(probe.set("rampFunction", VVValue(VVSymbol(name))), kVVErrGeneric);
        EXPECT_EQ(probe.get("rampFunction"), "spower");
        EXPECT_EQ(probe.get("rampFunctionParameters"), "sexponent");
        EXPECT_EQ(probe.get("exponent"), "f2"); // still the power's
        EXPECT_TRUE(probe.take().empty()) << "nothing notified";
    }
    EXPECT_EQ(probe.get("depth"), "error " + std::to_string(kVVErrAttributeNotFound));

    // Without a ramp the name is refused all the same, and no later set-up
    // makes it.
    VVDataProbe idle("parameter", "decimal");
    // The refused name is not kept for later either: "rampFunction" still answers "none", so
    // setting the drive below has nothing to make.
    EXPECT_EQ(idle.set("rampFunction", VVValue(VVSymbol("countedAudio"))), kVVErrGeneric);
    EXPECT_EQ(idle.get("rampFunction"), "snone");
    driveBySystem(idle);
    // Covers both probes: the class was turned down without building an instance to look at, not
    // built and then dropped.
    EXPECT_EQ(VVCountedAudio::sMade, 0);
}

// The same rule checked on the ramp itself, without a data object in front of it. "power" is
// accepted straight after each refusal, so a refusal does not leave the ramp unusable.
TEST_F(VVDataRampTest, TheRampMakesOnlyFunctionUnits) {
    VVCountedAudio::sMade = 0;
    for (const char* name : kNoFunctions) {
        SCOPED_TRACE(name);
        VVObject object(kVVSym_Ramp);
        auto& ramp = dynamic_cast<VVRamp&>(*object.instance());
        EXPECT_EQ(ramp.setAttributeValue(VVSymbol("function"), VVValue(VVSymbol(name))),
                  kVVErrGeneric);
        EXPECT_EQ(ramp.getFunctionUnit(), nullptr);
        EXPECT_EQ(ramp.setAttributeValue(VVSymbol("function"), VVValue(VVSymbol("power"))),
                  kVVErrNone);
        EXPECT_NE(ramp.getFunctionUnit(), nullptr);
    }
    EXPECT_EQ(VVCountedAudio::sMade, 0);
}

/// A command dictionary of value with a ramp of time milliseconds.
struct RampCommand {
    // Uses EXPECT because the fatal ASSERT macros return from the function they stand in and so
    // cannot be used in a constructor.
    RampCommand(const VVValue& value, std::int32_t time) {
        EXPECT_EQ(kVVErrNone, dictionary.setValue(value));
        EXPECT_EQ(kVVErrNone, dictionary.append(kVVSym_ramp, VVValue(time)));
        EXPECT_EQ(kVVErrNone, dictionary.setSchema(kVVSym_command));
    }
    // Hands over the bare address of the member, so this object has to outlive the command that
    // uses it; the tests keep it in a local variable.
    VVValue asCommand() { return VVValue(static_cast<void*>(&dictionary)); }
    VVCommandDictionary dictionary;
};

// A missing clock does not lose the value: the drive is refused when it is set, yet the ramp
// command succeeds, outputs its target at once and logs one line. That line names "sundial", so
// the refused name is still the one in effect.
TEST_F(VVDataRampTest, ARampToADriveThatNamesNoClockSetsTheValueAtOnce) {
    struct Case {
        const char* type;
        VVValue value;
        const char* output;
    };
    const Case cases[] = {
        {"decimal", VVValue(0.5), "f0.5"},
        {"array", VVValue(1, 2), "f1 f2"},
        {"boolean", VVValue(1), "b1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        VVDataProbe probe("message", c.type);
        EXPECT_EQ(probe.set("rampDrive", VVValue(VVSymbol("sundial"))), kVVErrGeneric);
        probe.observe("rampStatus");
        probe.take();
        RampCommand command(c.value, 1000);
        // Starts after the drive was refused, so the one line counted below comes from the command
        // alone.
        VVCapturedLog log;
        EXPECT_EQ(probe.command(command.asCommand()), kVVErrNone);
        EXPECT_EQ(probe.take(), output(c.output));
        EXPECT_EQ(probe.get("rampStatus"), "b0");
        ASSERT_EQ(VVCapturedLog::lines().size(), 1u);
        EXPECT_NE(VVCapturedLog::lines()[0].find("sundial"), std::string::npos);
    }
}

// Unlike a missing clock, a failing function unit makes the command itself fail: no output, no
// status line and no change of value. The name stays set after its refusal, which is why the later
// ramp command meets the error again.
TEST_F(VVDataRampTest, ARampWhoseFunctionUnitCannotBeMadeAnswersTheError) {
    for (const char* type : {"decimal", "boolean"}) {
        SCOPED_TRACE(type);
        VVDataProbe probe("message", type);
        driveBySystem(probe);
        // Starts from 0 so that the target 1 would be seen as a change if the failed ramp moved
        // the value after all.
        ASSERT_EQ(probe.command(VVValue(0)), kVVErrNone);
        EXPECT_NE(probe.set("rampFunction", VVValue(VVSymbol("brokenFunction"))), kVVErrNone);
        probe.take();
        const std::string before = probe.get("value");
        RampCommand command(VVValue(1), 1000);
        EXPECT_EQ(probe.command(command.asCommand()), kVVErrInstantiationFailed);
        EXPECT_TRUE(probe.take().empty());
        EXPECT_EQ(probe.get("rampStatus"), "b0");
        EXPECT_EQ(kVVErrNone, tickAll(60));
        EXPECT_EQ(probe.get("value"), before);
        // A command without a ramp is set as ever.
        ASSERT_EQ(probe.command(VVValue(1)), kVVErrNone);
        EXPECT_NE(probe.get("value"), before);
    }
}

// Changing to a type without ramps has to stop the clock and give back the borrowed "exponent".
// The loop includes a type name that is refused, which has the same effect on the ramp.
TEST_F(VVDataRampTest, ATypeWithoutRampsStopsTheRampAndDropsWhatItBorrowed) {
    for (const char* type : {"string", "none", "generic", "unknown"}) {
        SCOPED_TRACE(type);
        VVDataProbe probe("message", "decimal");
        driveBySystem(probe);
        ASSERT_EQ(probe.set("rampFunction", VVValue(VVSymbol("power"))), kVVErrNone);
        ASSERT_EQ(probe.command(VVValue(1.0, kVVSym_ramp, 1000)), kVVErrNone);
        EXPECT_EQ(kVVErrNone, tickAll(2));
        probe.take();
        // "unknown" is refused; the ramp stops either way, as checked below.
        (void)probe.set("type", VVValue(VVSymbol(type)));
        EXPECT_EQ(probe.get("rampDrive"), "snone");
        EXPECT_EQ(probe.get("exponent"), "error " + std::to_string(kVVErrAttributeNotFound));
        EXPECT_EQ(probe.get("rampStatus"), "b0");
        probe.take();
        EXPECT_EQ(kVVErrNone, tickAll(5));
        EXPECT_TRUE(probe.take().empty()); // no step of the dropped ramp
        // The name of the function outlives the ramp, although the unit's attributes are gone.
        EXPECT_EQ(probe.get("rampFunction"), "spower");
    }
}

// The new drive is a valid clock, and the running ramp still does not carry on with it: the change
// reports the end once and outputs no value.
TEST_F(VVDataRampTest, ReplacingTheDriveStopsTheRunningRamp) {
    VVDataProbe probe("message", "decimal");
    driveBySystem(probe);
    ASSERT_EQ(probe.command(VVValue(1.0, kVVSym_ramp, 1000)), kVVErrNone);
    EXPECT_EQ(kVVErrNone, tickAll(2));
    probe.take();
    ASSERT_EQ(probe.set("rampDrive", VVValue(VVSymbol("max"))), kVVErrNone);
    EXPECT_EQ(probe.take(), Log{"rampStatus b0"});
    // These ticks go to the "system" clocks, so a former clock that was still alive and running
    // would show up as output here.
    EXPECT_EQ(kVVErrNone, tickAll(5));
    EXPECT_TRUE(probe.take().empty());
    EXPECT_EQ(probe.set("rampDrive", VVValue(VVSymbol("sundial"))), kVVErrGeneric);
}

// A data object released while its ramp runs: no step reaches it afterwards
// (AddressSanitizer watches the freed object).
int sHostCalls = 0;

// The host function counts its calls in a global because it must be a plain function: the unary
// plus turns the lambda, which captures nothing, into a function pointer that can be passed as a
// void pointer.
TEST_F(VVDataRampTest, ReleasedMidRampNoStepReachesIt) {
    sHostCalls = 0;
    VVObject data(kVVSym_Data, VVValue(kVVSym_parameter));
    VVObjectBase& object = *data.instance();
    EXPECT_EQ(kVVErrNone, object.setAttributeValue(
                              kVVSym_function,
                              VVValue(reinterpret_cast<void*>(+[](const VVValue&, const VVValue&) {
                                  ++sHostCalls;
                                  return kVVErrNone;
                              }))));
    ASSERT_EQ(object.setAttributeValue(VVSymbol("type"), VVValue(kVVSym_decimal)), kVVErrNone);
    ASSERT_EQ(object.setAttributeValue(kVVSym_rampDrive, VVValue(VVSymbol("system"))), kVVErrNone);
    VVValue output;
    ASSERT_EQ(data.send(kVVSym_Command, VVValue(1.0, kVVSym_ramp, 1000), output), kVVErrNone);
    EXPECT_EQ(kVVErrNone, tickAll(3));
    // One host call for each step, so a later step that got through would raise the count above 3.
    EXPECT_EQ(sHostCalls, 3);
    // Releases the data object in the middle of its ramp; the reference "object" must not be used
    // from here on.
    data = VVObject();
    EXPECT_EQ(kVVErrNone, tickAll(10));
    EXPECT_EQ(sHostCalls, 3);
}

// Drives the ramp by its separate messages. Halfway from (0, 10) to (4, 2) is 0 + 4 * 0.5 = 2 and
// 10 - 8 * 0.5 = 6, which "RampSlide" outputs at once without a clock.
TEST_F(VVDataRampTest, RampMessagesReachTheRamp) {
    VVDataProbe probe("message", "array");
    driveBySystem(probe);
    ASSERT_EQ(probe.send("RampSet", VVValue(0.0, 10.0)), kVVErrNone);
    ASSERT_EQ(probe.send("RampTarget", VVValue(4.0, 2.0)), kVVErrNone);
    ASSERT_EQ(probe.send("RampSlide", VVValue(0.5)), kVVErrNone);
    EXPECT_EQ(probe.take(), (Log{"host f2 f6", "value f2 f6"}));
    // The integer 1 is refused where the decimal 0.5 was accepted.
    EXPECT_EQ(probe.send("RampSlide", VVValue(1)), kVVErrGeneric);
    // 40 ms are 2 steps, so the third tick comes after the end and the value rests on the target.
    ASSERT_EQ(probe.send("RampGo", VVValue(40.0)), kVVErrNone);
    EXPECT_EQ(kVVErrNone, tickAll(3));
    EXPECT_EQ(probe.get("value"), "f4 f2");
}

TEST_F(VVDataRampTest, BooleanRampAndItsRepetitions) {
    VVDataProbe probe("message", "boolean");
    driveBySystem(probe);
    ASSERT_EQ(probe.set("repetitionsFilter", VVValue(true)), kVVErrNone);
    ASSERT_EQ(probe.command(VVValue(1)), kVVErrNone);
    probe.take();

    // A fractional time is a ramp, whose "Go" time truncates to 0: the clock
    // gives its one final step at once.
    VVCommandDictionary dictionary;
    EXPECT_EQ(kVVErrNone, dictionary.setValue(VVValue(0)));
    EXPECT_EQ(kVVErrNone, dictionary.append(kVVSym_ramp, VVValue(0.4)));
    EXPECT_EQ(kVVErrNone, dictionary.setSchema(kVVSym_command));
    ASSERT_EQ(probe.command(VVValue(static_cast<void*>(&dictionary))), kVVErrNone);
    // Read without a single tick in between, so the final step must already have been given while
    // the command ran.
    EXPECT_EQ(probe.get("value"), "b0");

    // A ramp under way: a repetition leaves it running, another value stops it.
    EXPECT_EQ(kVVErrNone, dictionary.setValue(VVValue(1)));
    // The dictionary is used again with a new time under the same key. The status checked below
    // depends on 1000 being in effect and no longer 0.4.
    EXPECT_EQ(kVVErrNone, dictionary.append(kVVSym_ramp, VVValue(1000)));
    ASSERT_EQ(probe.command(VVValue(static_cast<void*>(&dictionary))), kVVErrNone);
    // One tick of the 50 keeps the ramp well short of its end, so only the commands below can
    // decide whether it stops.
    EXPECT_EQ(kVVErrNone, tickAll(1));
    EXPECT_EQ(probe.get("rampStatus"), "b1");
    probe.take();
    ASSERT_EQ(probe.command(VVValue(1)), kVVErrNone);
    EXPECT_EQ(probe.get("rampStatus"), "b1");
    // The value is 0 at once and the status is off with no further tick, so it was this command
    // that ended the ramp.
    ASSERT_EQ(probe.command(VVValue(0)), kVVErrNone);
    EXPECT_EQ(probe.get("rampStatus"), "b0");
    EXPECT_EQ(probe.get("value"), "b0");
}

} // namespace
