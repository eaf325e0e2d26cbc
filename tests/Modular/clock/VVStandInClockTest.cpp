// The stand-in clock plug-ins "system" and "max", loaded through the
// extension loading of the build: stepped by "Tick" and by the plug-in's
// exported tick-all function, with the final step at position 1.0. The
// clocks here are made without a timer, so only the suite steps them.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "VVClock.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVModular.h"
#include "VVModularTestStart.h"
#include "VVObject.h"
#include "VVStandInClockTickAll.h"

namespace {

using TickAll = VVStandInTickAll;

/// The tick-all function of the loaded plug-in of clockName.
TickAll tickAllOf(const std::string& clockName) {
    return VVStandInClockTickAll(clockName, ZELMIO_TEST_EXTENSIONS_DIR);
}

// One recorded call of the step function. The running flag is read during the call itself, so it
// shows the clock's state as a client would see it at that moment.
struct Step {
    double position;
    double date;
    bool running;
};

/// A clock of one class, created with a step function that records every
/// step; it may drop the clock at its final step.
struct SteppedClock {
    // Hands the clock the step function and this object's own address as creation arguments. The
    // object must therefore stay where it is for as long as the clock can step.
    explicit SteppedClock(const char* className)
        : object(VVSymbol(className), VVValue(reinterpret_cast<void*>(&SteppedClock::record),
                                              static_cast<void*>(this))) {}

    // Needs a handle that still holds a clock, so it must not be called once the final step has
    // released it.
    VVClock& clock() { return *dynamic_cast<VVClock*>(object.instance()); }
    VVErr set(const char* attribute, double value) {
        return object.instance()->setAttributeValue(VVSymbol(attribute), VVValue(value));
    }
    /// Sets duration and granularity, then sends "Go".
    VVErr go(double duration, double granularity = 100.0) {
        EXPECT_EQ(set("duration", duration), kVVErrNone);
        EXPECT_EQ(set("granularity", granularity), kVVErrNone);
        return object.send(kVVSym_Go);
    }

    // Reads the running flag before the possible release, since afterwards there is no clock to
    // ask. The release happens inside the clock's own step, which is the hardest moment for the
    // plug-in to lose it.
    static void record(void* baton, double position, double date) {
        auto* self = static_cast<SteppedClock*>(baton);
        self->steps.push_back({position, date, self->clock().isRunning()});
        if (self->releaseAtFinalStep && position >= 1.0)
            self->object = VVObject();
    }

    VVObject object;
    std::vector<Step> steps;
    bool releaseAtFinalStep = false;
};

class VVStandInClockTest : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() { VVStartModularForTests(ZELMIO_TEST_EXTENSIONS_DIR); }
    // Stops a test early if the plug-in is missing or the tick-all function cannot be found, so
    // the test bodies can call tickAll without a check.
    void SetUp() override {
        ASSERT_EQ(vvEnvironment->isClassRegistered(VVSymbol(GetParam())), kVVErrNone)
            << "the clock plug-ins were not loaded from " ZELMIO_TEST_EXTENSIONS_DIR;
        ASSERT_TRUE(ticked.isActive());
        tickAll = tickAllOf(GetParam());
        ASSERT_NE(tickAll, nullptr);
    }
    // Built with the fixture, before SetUp checks it, and destroyed after the test body, so it
    // spans the life of every clock a test creates locally.
    VVStandInTickedClocks ticked{ZELMIO_TEST_EXTENSIONS_DIR, {GetParam()}};
    TickAll tickAll = nullptr;
};

TEST_P(VVStandInClockTest, IsRegisteredWithTheClockTag) {
    VVValue names;
    ASSERT_EQ(VVObject::GetRegisteredClassNamesForTags(names, VVValue(VVSymbol("clock"))),
              kVVErrNone);
    // Searches the whole list, because other classes may carry the same tag and the order is not
    // fixed here.
    bool found = false;
    for (const VVElement& name : names)
        found |= name.symbol() == VVSymbol(GetParam());
    EXPECT_TRUE(found);
    SteppedClock stepped(GetParam());
    EXPECT_EQ(stepped.clock().getAttributeValue(kVVSym_name, names), kVVErrNone);
    EXPECT_EQ(names[0].symbol(), VVSymbol(GetParam()));
    EXPECT_EQ(stepped.clock().getAttributeValue(VVSymbol("parameterNames"), names), kVVErrNone);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].symbol(), VVSymbol("granularity"));
    EXPECT_EQ(names[1].symbol(), VVSymbol("threaded"));
}

TEST_P(VVStandInClockTest, TicksStepUpToAFinalStepThatComesStopped) {
    SteppedClock stepped(GetParam());
    ASSERT_EQ(stepped.go(1000.0), kVVErrNone);
    EXPECT_TRUE(stepped.clock().isRunning());
    EXPECT_TRUE(stepped.steps.empty()); // Go itself does not step
    // Two ticks more than needed: 1000 / 100 gives ten steps, and the ticks after the final one
    // must add nothing.
    EXPECT_EQ(kVVErrNone, tickAll(12));
    ASSERT_EQ(stepped.steps.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(stepped.steps[i].position, (i + 1) / 10.0);
        EXPECT_DOUBLE_EQ(stepped.steps[i].date, (i + 1) * 100.0);
        // The tenth step already finds the clock stopped, so it stops before it calls the step
        // function, not after.
        EXPECT_EQ(stepped.steps[i].running, i < 9);
    }
    // An exact comparison, unlike the tolerant one in the loop: clients detect the end by the
    // position reaching 1.0, so rounding must not leave it just below.
    EXPECT_EQ(stepped.steps.back().position, 1.0);
    EXPECT_FALSE(stepped.clock().isRunning());
}

TEST_P(VVStandInClockTest, ADurationNotAboveZeroGivesOneFinalStep) {
    // Zero and a negative duration both end on the first tick, and the two further ticks add no
    // step. The finite checks rule out a result of dividing by zero.
    for (double duration : {0.0, -5.0}) {
        SCOPED_TRACE(duration);
        SteppedClock stepped(GetParam());
        ASSERT_EQ(stepped.go(duration), kVVErrNone);
        EXPECT_EQ(kVVErrNone, tickAll(3));
        ASSERT_EQ(stepped.steps.size(), 1u);
        EXPECT_EQ(stepped.steps[0].position, 1.0);
        EXPECT_TRUE(std::isfinite(stepped.steps[0].date));
        EXPECT_FALSE(stepped.steps[0].running);
        EXPECT_TRUE(std::isfinite(stepped.clock().getPosition()));
    }
}

TEST_P(VVStandInClockTest, ControlsShapeTheSteps) {
    // Dates follow from 100 per tick times the speed, starting at the offset. Speed 2.5 gives 250
    // and 500. From offset 850 the first tick reaches 950, and the second would reach 1050 but is
    // held to the duration of 1000. A tick during a pause adds neither a step nor time, so the
    // next date after "Resume" is 200.
    const struct {
        const char* name;
        double speed;
        double offset;
        std::vector<const char*> script; // "tick" or a message name
        std::vector<double> dates;
    } cases[] = {
        {"stop ends without a step", 1.0, 0.0, {"tick", "tick", "Stop", "tick"}, {100, 200}},
        {"pause holds the date", 1.0, 0.0, {"tick", "Pause", "tick", "Resume", "tick"}, {100, 200}},
        {"the Tick message steps", 1.0, 0.0, {"Tick", "Tick"}, {100, 200}},
        {"speed scales the date", 2.5, 0.0, {"tick", "tick"}, {250, 500}},
        {"go starts from the offset", 1.0, 850.0, {"tick", "tick"}, {950, 1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SteppedClock stepped(GetParam());
        ASSERT_EQ(stepped.set("speed", c.speed), kVVErrNone);
        ASSERT_EQ(stepped.set("offset", c.offset), kVVErrNone);
        ASSERT_EQ(stepped.go(1000.0), kVVErrNone);
        // Turned into a string so that the comparison below looks at the text and not at the
        // pointer. Lower-case "tick" calls the tick-all function, while "Tick" goes to the clock
        // as a message.
        for (const std::string action : c.script)
            if (action == "tick")
                EXPECT_EQ(kVVErrNone, tickAll(1));
            else
                EXPECT_EQ(stepped.object.send(VVSymbol(action.c_str())), kVVErrNone);
        std::vector<double> dates;
        for (const Step& step : stepped.steps)
            dates.push_back(step.date);
        EXPECT_EQ(dates, c.dates);
    }
}

TEST_P(VVStandInClockTest, TickAllTicksEveryLiveClock) {
    SteppedClock first(GetParam());
    SteppedClock second(GetParam());
    SteppedClock idle(GetParam()); // never started: no step
    ASSERT_EQ(first.go(1000.0), kVVErrNone);
    // Runs at its own pace: 400 / 200 puts its final step on the second tick, while the first
    // clock is only at 200 of 1000.
    ASSERT_EQ(second.go(400.0, 200.0), kVVErrNone);
    EXPECT_EQ(kVVErrNone, tickAll(2));
    EXPECT_EQ(first.steps.size(), 2u);
    ASSERT_EQ(second.steps.size(), 2u);
    EXPECT_EQ(second.steps[1].position, 1.0);
    EXPECT_TRUE(idle.steps.empty());
}

TEST_P(VVStandInClockTest, AClockReleasedByItsFinalStepIsTickedNoMore) {
    SteppedClock stepped(GetParam());
    SteppedClock other(GetParam());
    // The clock drops its own handle on its second tick, 200 / 100, in the middle of a tick-all
    // pass. The other clock must still get all four ticks, so the pass has to survive losing a
    // clock on the way.
    stepped.releaseAtFinalStep = true;
    ASSERT_EQ(stepped.go(200.0), kVVErrNone);
    ASSERT_EQ(other.go(1000.0), kVVErrNone);
    EXPECT_EQ(kVVErrNone, tickAll(4));
    EXPECT_FALSE(stepped.object.valid());
    EXPECT_EQ(stepped.steps.size(), 2u);
    EXPECT_EQ(other.steps.size(), 4u);
}

TEST_P(VVStandInClockTest, GranularityMustBePositive) {
    SteppedClock stepped(GetParam());
    // NaN and infinity are tried as well, since a plain test for values not above zero would let
    // them through.
    for (double refused : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(stepped.set("granularity", refused), kVVErrInvalidValue);
    VVValue granularity;
    EXPECT_EQ(kVVErrNone, stepped.clock().getAttributeValue(VVSymbol("granularity"), granularity));
    // After four refused sets the granularity is still its starting value of 20.
    EXPECT_EQ(granularity[0].as<double>(), 20.0);
}

// Runs every test of the suite once per class name, so both plug-ins are held to the same
// behaviour.
INSTANTIATE_TEST_SUITE_P(Clocks, VVStandInClockTest, ::testing::Values("system", "max"));

} // namespace
