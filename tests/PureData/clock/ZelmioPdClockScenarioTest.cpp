// Inside Pd the clock "max" is Pd's own scheduler: a decimal parameter with
// the default drive ramps while Pd's scheduler runs, with nobody ticking, and
// every step is delivered on Pd's thread, whichever thread sent the command.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "VVAttribute.h"
#include "VVGlobalsCache.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVValue.h"
#include "ZelmioCallbacks.h"
#include "ZelmioInit.h"
#include "ZelmioPdScenario.h"
#include "ZelmioPdTestSupport.h"

namespace {

/// Past this much logical time the scenario gives up and the suites report
/// what it saw.
constexpr double kGiveUpMilliseconds = 2000.0;

/// A decimal parameter whose host callback and "rampStatus" observer call a
/// recorder: "return_value" for the values, "return_input_going_down" for
/// the ramp status.
struct RampedParameter {
    RampedParameter() {
        recorder = ZelmioRecorder::create();
        data = VVObject(kVVSym_Data, VVValue(VVSymbol("parameter")));
        VVObjectBase& object = *data.instance();
        EXPECT_EQ(kVVErrNone,
                  object.setAttributeValue(VVSymbol("type"), VVValue(VVSymbol("decimal"))));
        EXPECT_EQ(kVVErrNone, object.setAttributeValue(
                                  kVVSym_function,
                                  VVValue(reinterpret_cast<void*>(&zelmio_callback_return_value))));
        EXPECT_EQ(kVVErrNone,
                  object.setAttributeValue(kVVSym_baton, VVValue(static_cast<void*>(recorder))));
        status = VVObject(VVSymbol("callback"));
        EXPECT_EQ(kVVErrNone, status.instance()->setAttributeValue(
                                  kVVSym_function,
                                  VVValue(reinterpret_cast<void*>(&zelmio_callback_return_value))));
        VVValue baton(static_cast<void*>(recorder));
        baton.append(static_cast<void*>(gensym("return_input_going_down")));
        EXPECT_EQ(kVVErrNone, status.instance()->setAttributeValue(kVVSym_baton, baton));
        VVAttribute* record = nullptr;
        if (object.findAttribute(VVSymbol("rampStatus"), &record) == kVVErrNone) {
            EXPECT_EQ(kVVErrNone, record->registerObserverForNotifications(status));
        }
    }
    VVErr command(const VVValue& value) {
        VVValue output;
        return data.send(kVVSym_Command, value, output);
    }
    /// What the recorder received, as "value <atoms>" and "status <atoms>".
    std::vector<std::string> seen() const {
        std::vector<std::string> lines;
        for (const ZelmioRecordedCall& call : recorder->received())
            lines.push_back((call.method == "return_value" ? "value " : "status ") +
                            ZelmioAtomsText(call.atoms.data(), static_cast<long>(call.atoms.size())));
        return lines;
    }
    bool allOnPdThread() const {
        for (const ZelmioRecordedCall& call : recorder->received())
            if (!call.onPdThread)
                return false;
        return true;
    }
    bool rampEnded() const {
        const auto lines = seen();
        return !lines.empty() && lines.back() == "status 0";
    }
    /// Remembers when (logical ms since start) the ramp was first seen ended.
    void noteEnd(double start) {
        if (endedAfter < 0 && rampEnded())
            endedAfter = clock_gettimesince(start);
    }

    ZelmioRecorder* recorder = nullptr;
    VVObject data;
    VVObject status;
    double endedAfter = -1;
};

struct Scenario {
    double startTime = 0;
    std::string drive;                 ///< the drive of a default parameter
    std::vector<std::string> parameterNames; ///< of the class "max"
    RampedParameter* fromPd = nullptr;     ///< commanded on Pd's thread
    RampedParameter* fromThread = nullptr; ///< commanded from another thread
    VVErr threadCommand = kVVErrGeneric;
};

Scenario& scenario() {
    static auto* sScenario = new Scenario; // read by the suites after the run
    return *sScenario;
}

std::string symbolsOf(const VVValue& value) {
    std::string text;
    for (const VVElement& element : value)
        text += (text.empty() ? "" : " ") + std::string(element.symbol().c_str());
    return text;
}

} // namespace

void zelmioScenarioStart() {
    zelmio_init();
    Scenario& s = scenario();
    s.startTime = clock_getlogicaltime();
    VVObject clock(VVSymbol("max"), VVValue());
    VVValue names;
    if (clock.valid() &&
        clock.instance()->getAttributeValue(VVSymbol("parameterNames"), names) == kVVErrNone)
        s.parameterNames.push_back(symbolsOf(names));

    s.fromPd = new RampedParameter;
    VVValue drive;
    EXPECT_EQ(kVVErrNone,
              s.fromPd->data.instance()->getAttributeValue(VVSymbol("rampDrive"), drive));
    s.drive = symbolsOf(drive);
    EXPECT_EQ(kVVErrNone, s.fromPd->command(VVValue(0.0)));
    EXPECT_EQ(kVVErrNone, s.fromPd->command(VVValue(0.5, kVVSym_ramp, 100.0)));

    // A ramp started off Pd's thread (as a remote command would): the clock
    // hands its scheduling to Pd's thread.
    s.fromThread = new RampedParameter;
    EXPECT_EQ(kVVErrNone, s.fromThread->command(VVValue(0.0)));
    std::thread([&s] { s.threadCommand = s.fromThread->command(VVValue(1.0, kVVSym_ramp, 60.0)); })
        .join();
}

bool zelmioScenarioFinished() {
    Scenario& s = scenario();
    s.fromPd->noteEnd(s.startTime);
    s.fromThread->noteEnd(s.startTime);
    return (s.fromPd->rampEnded() && s.fromThread->rampEnded()) ||
           clock_gettimesince(s.startTime) > kGiveUpMilliseconds;
}

TEST(ZelmioPdClockScenarioTest, MaxIsPdsSchedulerAndTheDefaultDrive) {
    EXPECT_EQ(scenario().drive, "max");
    EXPECT_EQ(scenario().parameterNames, std::vector<std::string>{"granularity"});
}

TEST(ZelmioPdClockScenarioTest, ARampReachesItsTargetInStepsWithNobodyTicking) {
    const RampedParameter& parameter = *scenario().fromPd;
    // Steps every 10 ms of logical time: exactly nine intermediate values.
    std::vector<std::string> expected{"value 0", "status 1"};
    for (const char* value : {"0.05", "0.1", "0.15", "0.2", "0.25", "0.3", "0.35", "0.4", "0.45",
                              "0.5"})
        expected.push_back(std::string("value ") + value);
    expected.push_back("status 0");
    EXPECT_EQ(parameter.seen(), expected);
    EXPECT_TRUE(parameter.allOnPdThread());
    // In Pd's time, seen by the scenario's 5 ms polls: it took the ramp's time.
    EXPECT_GE(parameter.endedAfter, 100.0);
    EXPECT_LE(parameter.endedAfter, 110.0);
}

TEST(ZelmioPdClockScenarioTest, ARampStartedOnAnotherThreadStepsOnPdsThread) {
    const RampedParameter& parameter = *scenario().fromThread;
    EXPECT_EQ(scenario().threadCommand, kVVErrNone);
    std::vector<std::string> expected{"value 0", "status 1"};
    for (const char* value : {"0.166667", "0.333333", "0.5", "0.666667", "0.833333", "1"})
        expected.push_back(std::string("value ") + value);
    expected.push_back("status 0");
    EXPECT_EQ(parameter.seen(), expected);
    EXPECT_TRUE(parameter.allOnPdThread());
    EXPECT_GE(parameter.endedAfter, 60.0);
    EXPECT_LE(parameter.endedAfter, 70.0);
}
