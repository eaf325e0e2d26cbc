// The ramp's hold on its clock unit, seen from a probe clock registered as
// "system" (no plug-in is loaded in this process): a running clock is
// stopped before the ramp lets it go, and a clock or function that cannot be
// created leaves the ramp without that unit, nothing thrown.
#include "VVRamp.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "../DSP/VVDSPTestStart.h"
#include "VVClock.h"
#include "VVDSP.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVModular.h"
#include "VVModularTestStart.h"
#include "VVObject.h"
#include "VVValue.h"

namespace {

/// What the probe clocks did, in order.
std::vector<std::string>& clockEvents() {
    static std::vector<std::string> sEvents;
    return sEvents;
}

/// A clock that logs its controls and, at its destruction, whether it was
/// still running; "Tick" steps by a tenth.
class VVProbeClock final : public VVClock {
public:
    explicit VVProbeClock(const VVValue& arguments) : VVClock(arguments) {}
    ~VVProbeClock() override {
        clockEvents().push_back(mRunning ? "destroyed running" : "destroyed stopped");
    }
    VVErr Go() override { return note("Go", true); }
    VVErr Stop() override { return note("Stop", false); }
    VVErr Pause() override { return note("Pause", mRunning); }
    VVErr Resume() override { return note("Resume", mRunning); }
    VVErr Tick() override {
        if (mRunning) {
            mPosition += 0.1;
            step(mPosition, mPosition * mDuration);
        }
        return kVVErrNone;
    }
    VVErr getParameterNames(VVValue& names) override {
        names.clear();
        return kVVErrNone;
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new VVProbeClock(arguments);
    }

private:
    VVErr note(const char* event, bool running) {
        clockEvents().push_back(event);
        mRunning = running;
        return kVVErrNone;
    }
};

/// A clock class whose construction fails.
VVObjectBase* instantiateFailingClock(VVSymbol, VVValue) {
    throw std::runtime_error("no clock today");
}

void countStep(void* baton, std::uint32_t, double*) {
    ++*static_cast<int*>(baton);
}

class VVRampProbeClockTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A folder without plug-ins: "system" and "max" are the probes here.
        VVStartModularForTests("/nonexistent/zelmio-ramp-probe");
        VVStartDSPForTests("/nonexistent/zelmio-ramp-probe");
        EXPECT_EQ(kVVErrNone,
                  VVClassRegister(VVSymbol("system"), "clock", &VVProbeClock::instantiate));
        EXPECT_EQ(kVVErrNone, VVClassRegister(VVSymbol("max"), "clock", &instantiateFailingClock));
    }
    void SetUp() override {
        ASSERT_NE(vvEnvironment->isClassRegistered(VVSymbol("linear")), kVVErrNone)
            << "this suite runs without the function plug-in";
        clockEvents().clear();
    }

    /// A ramp driven by the probe and running, the log cleared.
    VVObject runningRamp() {
        VVObject ramp(kVVSym_Ramp,
                      VVValue(reinterpret_cast<void*>(&countStep), static_cast<void*>(&mSteps)));
        VVValue output;
        EXPECT_EQ(ramp.instance()->setAttributeValue(VVSymbol("drive"), "system"), kVVErrNone);
        EXPECT_EQ(ramp.send(VVSymbol("Set"), VVValue(0.0), output), kVVErrNone);
        EXPECT_EQ(ramp.send(VVSymbol("Target"), VVValue(1.0), output), kVVErrNone);
        EXPECT_EQ(ramp.send(kVVSym_Go, VVValue(1000.0), output), kVVErrNone);
        clockEvents().clear();
        return ramp;
    }
    int mSteps = 0;
};

TEST_F(VVRampProbeClockTest, ARunningClockIsStoppedBeforeTheRampLetsItGo) {
    const struct {
        const char* name;
        std::function<void(VVObject&)> action;
    } cases[] = {
        {"drive none",
         [](VVObject& ramp) {
             EXPECT_EQ(ramp.instance()->setAttributeValue(VVSymbol("drive"), "none"),
                       kVVErrGeneric);
         }},
        {"drive replaced",
         [](VVObject& ramp) {
             EXPECT_EQ(ramp.instance()->setAttributeValue(VVSymbol("drive"), "max"),
                       kVVErrGeneric); // its clock cannot be made, the old one goes anyway
         }},
        {"ramp released", [](VVObject& ramp) { ramp = VVObject(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VVObject ramp = runningRamp();
        c.action(ramp);
        EXPECT_EQ(clockEvents(), (std::vector<std::string>{"Stop", "destroyed stopped"}));
    }
}

TEST_F(VVRampProbeClockTest, ADriveWhoseClockCannotBeMadeLeavesNoClock) {
    VVObject ramp(kVVSym_Ramp);
    auto* r = dynamic_cast<VVRamp*>(ramp.instance());
    ASSERT_NE(r, nullptr);
    // "max" passes the name check, but its class throws at construction.
    EXPECT_EQ(r->setAttributeValue(VVSymbol("drive"), "max"), kVVErrGeneric);
    EXPECT_EQ(r->getDrive(), VVSymbol("max"));
    EXPECT_EQ(r->getClockUnit(), nullptr);
    VVValue output;
    EXPECT_EQ(ramp.send(VVSymbol("Set"), VVValue(0.0), output), kVVErrGeneric);
    EXPECT_EQ(ramp.send(kVVSym_Go, VVValue(1.0), output), kVVErrGeneric);
    // The stored name is kept, so setting it again does nothing.
    EXPECT_EQ(r->setAttributeValue(VVSymbol("drive"), "max"), kVVErrNone);
    EXPECT_EQ(r->setAttributeValue(VVSymbol("drive"), "system"), kVVErrNone);
    EXPECT_NE(r->getClockUnit(), nullptr);
}

TEST_F(VVRampProbeClockTest, WithoutTheLinearClassTheRampHasNoFunctionUnit) {
    VVObject ramp = runningRamp();
    auto* r = dynamic_cast<VVRamp*>(ramp.instance());
    EXPECT_EQ(r->getFunction(), VVSymbol("linear"));
    EXPECT_EQ(r->getFunctionUnit(), nullptr);
    VVValue output;
    EXPECT_EQ(ramp.send(VVSymbol("Slide"), VVValue(0.5), output), kVVErrNone);
    EXPECT_EQ(ramp.send(kVVSym_Tick), kVVErrNone);
    EXPECT_EQ(mSteps, 0);
    EXPECT_EQ(r->setAttributeValue(VVSymbol("function"), "power"), kVVErrGeneric);
}

} // namespace
