// The data object's ramps seen from a probe clock registered as "system",
// in a process that loads no clock plug-in and has no "max": the numeric
// types fall back to "system", a ramp that ends is sent "Stop", and a ramp
// under way is stopped before it is dropped.
#include "VVData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../DSP/VVDSPTestStart.h"
#include "VVClock.h"
#include "VVDSP.h"
#include "VVDataTestSupport.h"
#include "VVEnvironment.h"

namespace {

const char* const kPlugins = ZELMIO_TEST_PLUGINS_DIR "/data-noclock";

/// What the probe clocks did, in order.
std::vector<std::string>& clockEvents() {
    static std::vector<std::string> sEvents;
    return sEvents;
}

/// A clock that logs its controls and its destruction (running or not);
/// "Tick" steps a tenth of the way (100 ms of a 1000 ms ramp), the last
/// step after it stopped.
class VVProbeClock final : public VVClock {
public:
    explicit VVProbeClock(const VVValue& arguments) : VVClock(arguments) { sLatest = this; }
    ~VVProbeClock() override {
        clockEvents().push_back(mRunning ? "destroyed running" : "destroyed stopped");
        if (sLatest == this)
            sLatest = nullptr;
    }
    VVErr Go() override {
        mSteps = 0;
        const VVErr err = note("Go", true);
        // As a clock on a thread of its own whose whole run passes before
        // the commanding thread gets back from "Go".
        while (sRunsWholeRampInGo && mRunning)
            EXPECT_EQ(kVVErrNone, Tick());
        return err;
    }
    VVErr Stop() override { return note("Stop", false); }
    VVErr Pause() override { return note("Pause", mRunning); }
    VVErr Resume() override { return note("Resume", mRunning); }
    VVErr Tick() override {
        if (!mRunning)
            return kVVErrNone;
        mPosition = ++mSteps / 10.0;
        if (mSteps >= 10)
            mRunning = false;
        step(mPosition, mPosition * mDuration);
        return kVVErrNone;
    }
    VVErr getParameterNames(VVValue& names) override {
        names.clear();
        return kVVErrNone;
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new VVProbeClock(arguments);
    }
    /// The clock made last, while it lives.
    static inline VVProbeClock* sLatest = nullptr;
    /// Whether "Go" gives every step, the last one included, before it returns.
    static inline bool sRunsWholeRampInGo = false;

private:
    VVErr note(const char* event, bool running) {
        clockEvents().push_back(event);
        mRunning = running;
        return kVVErrNone;
    }
    int mSteps = 0;
};

class VVDataProbeClockTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        VVStartModularForTests(kPlugins);
        VVStartDSPForTests(kPlugins);
        EXPECT_EQ(kVVErrNone,
                  VVClassRegister(VVSymbol("system"), "clock", &VVProbeClock::instantiate));
    }
    void SetUp() override {
        ASSERT_NE(vvEnvironment->isClassRegistered(VVSymbol("max")), kVVErrNone);
        ASSERT_EQ(vvEnvironment->isClassRegistered(VVSymbol("linear")), kVVErrNone);
        clockEvents().clear();
    }
    static void tick(int count) {
        for (int i = 0; i < count && VVProbeClock::sLatest; ++i)
            EXPECT_EQ(kVVErrNone, VVProbeClock::sLatest->Tick());
    }
};

TEST_F(VVDataProbeClockTest, NumericTypesFallBackToSystemWithoutMax) {
    for (const char* type : {"integer", "decimal", "array"}) {
        SCOPED_TRACE(type);
        VVDataProbe probe("parameter", type);
        EXPECT_EQ(probe.get("rampDrive"), "ssystem");
        // The ramp, and with it the clock, come with the first command that
        // ramps.
        ASSERT_EQ(probe.command(VVValue(0.5, kVVSym_ramp, 1000)), kVVErrNone);
        ASSERT_NE(VVProbeClock::sLatest, nullptr); // its ramp made a clock
    }
    VVDataProbe flag("parameter", "boolean");
    EXPECT_EQ(flag.get("rampDrive"), "snone");
}

TEST_F(VVDataProbeClockTest, ARampThatEndsIsSentStopOnce) {
    VVDataProbe probe("parameter", "decimal");
    probe.observe("rampStatus");
    clockEvents().clear();
    probe.take();
    ASSERT_EQ(probe.command(VVValue(0.5, kVVSym_ramp, 1000)), kVVErrNone);
    // "Set" and "Target" stop the clock before "Go" starts it.
    EXPECT_EQ(clockEvents(), (std::vector<std::string>{"Stop", "Stop", "Go"}));
    clockEvents().clear();
    tick(12);
    EXPECT_EQ(clockEvents(), std::vector<std::string>{"Stop"});
    // Every step reaches the host, then the observers, in order: 0.05 ... 0.5.
    Log expected{"rampStatus b1", "initialized i1"};
    for (int k = 1; k <= 10; ++k) {
        const std::string value = kinds(VVValue(0.0 + (0.5 - 0.0) * (k / 10.0)));
        expected.push_back("host " + value);
        expected.push_back("value " + value);
    }
    expected.push_back("rampStatus b0"); // once, after the last step
    EXPECT_EQ(probe.take(), expected);
    EXPECT_EQ(probe.get("value"), "f0.5");
}

TEST_F(VVDataProbeClockTest, ARampThatEndsBeforeGoReturnsReportsItsStartThenItsEnd) {
    VVDataProbe probe("parameter", "decimal");
    probe.observe("rampStatus");
    probe.take();
    VVProbeClock::sRunsWholeRampInGo = true;
    const VVErr err = probe.command(VVValue(0.5, kVVSym_ramp, 1000));
    VVProbeClock::sRunsWholeRampInGo = false;
    ASSERT_EQ(err, kVVErrNone);
    Log status;
    for (const std::string& line : probe.take())
        if (line.rfind("rampStatus", 0) == 0)
            status.push_back(line);
    EXPECT_EQ(status, (Log{"rampStatus b1", "rampStatus b0"}));
    EXPECT_EQ(probe.get("rampStatus"), "b0");
    EXPECT_EQ(probe.get("value"), "f0.5");
}

TEST_F(VVDataProbeClockTest, ANegativeRampTimeSetsTheValueWithoutARamp) {
    for (const VVValue& time : {VVValue(-100), VVValue(-0.5), VVValue(0)}) {
        SCOPED_TRACE(kinds(time));
        VVDataProbe probe("message", "decimal");
        probe.observe("rampStatus");
        clockEvents().clear();
        probe.take();
        ASSERT_EQ(probe.command(VVValue(0.5, kVVSym_ramp, time[0])), kVVErrNone);
        EXPECT_EQ(probe.take(), (Log{"host f0.5", "value f0.5"}));
        EXPECT_EQ(std::count(clockEvents().begin(), clockEvents().end(), "Go"), 0);
    }
}

TEST_F(VVDataProbeClockTest, ARampUnderWayIsStoppedBeforeItIsDropped) {
    struct Case {
        const char* name;
        void (*drop)(VVObject& data);
    };
    const Case cases[] = {
        {"data released", [](VVObject& data) { data = VVObject(); }},
        {"type without ramps",
         [](VVObject& data) {
             EXPECT_EQ(kVVErrNone, data.instance()->setAttributeValue(VVSymbol("type"),
                                                                      VVValue(VVSymbol("string"))));
         }},
        {"drive none",
         [](VVObject& data) {
             EXPECT_EQ(kVVErrNone, data.instance()->setAttributeValue(kVVSym_rampDrive, "none"));
         }},
        {"drive set again",
         [](VVObject& data) {
             EXPECT_EQ(kVVErrNone, data.instance()->setAttributeValue(kVVSym_rampDrive, "system"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VVObject data(kVVSym_Data, VVValue(kVVSym_parameter));
        ASSERT_EQ(data.instance()->setAttributeValue(VVSymbol("type"), VVValue(kVVSym_decimal)),
                  kVVErrNone);
        VVValue output;
        ASSERT_EQ(data.send(kVVSym_Command, VVValue(1.0, kVVSym_ramp, 1000), output), kVVErrNone);
        tick(2);
        clockEvents().clear();
        c.drop(data);
        ASSERT_GE(clockEvents().size(), 2u);
        EXPECT_EQ(clockEvents().front(), "Stop");
        EXPECT_EQ(clockEvents()[1] == "destroyed stopped" || clockEvents()[1] == "Stop", true);
        EXPECT_EQ(std::count(clockEvents().begin(), clockEvents().end(), "destroyed running"), 0);
    }
}

} // namespace
