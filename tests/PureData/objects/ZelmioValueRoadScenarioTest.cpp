// A value's whole road in Pd: a message into a parameter external's inlet
// goes through "Command" (clipped, repetitions filtered) to its host callback
// and out of its outlet on Pd's thread; a ramp arrives step by step on Pd's
// clock; values commanded from another thread arrive on Pd's thread in order.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "VVGlobalsCache.h"
#include "VVObject.h"
#include "VVValue.h"
#include "ZelmioPdScenario.h"
#include "ZelmioPdTestSupport.h"
#include "ZelmioPdThread.h"
#include "ZelmioTestExternals.h"
#include "g_canvas.h"

namespace {

constexpr double kGiveUpMilliseconds = 3000.0;
/// The values a thread commands once the ramp has ended.
const double kThreadValues[] = {0.1, 0.2, 0.3, 0.4, 0.6, 0.7, 0.8, 0.9};

/// What reached the sink, in order.
struct Received {
    std::string selector;
    double value = 0;
    bool onPdThread = true;
};

/// A patchable Pd object that keeps every message its inlet receives.
struct Sink {
    t_object object;
    static t_class* pdClass;
    static std::vector<Received>& received() {
        static auto* sReceived = new std::vector<Received>;
        return *sReceived;
    }
    static void* create() { return pd_new(pdClass); }
    static void anything(Sink*, t_symbol* selector, int argc, t_atom* argv) {
        received().push_back({selector->s_name, argc > 0 ? atom_getfloat(&argv[0]) : 0.0,
                              zelmio_is_pd_thread()});
    }
};
t_class* Sink::pdClass = nullptr;

struct Scenario {
    double start = 0;
    t_object* parameter = nullptr;
    std::string address;
    std::size_t rampEnd = 0; ///< received().size() once the ramp has ended
    bool threadStarted = false;
    std::thread commander;
    t_clock* poll = nullptr;
    bool finished = false;
};

Scenario& scenario() {
    static auto* sScenario = new Scenario;
    return *sScenario;
}

void send(t_object* target, double value) {
    pd_float(&target->ob_pd, static_cast<t_float>(value));
}

/// Polls on Pd's clock: once the ramp has ended, a thread commands the
/// parameter; the scenario ends when the thread's last value is out.
void poll(void*) {
    Scenario& s = scenario();
    const std::vector<Received>& received = Sink::received();
    const bool rampEnded = !received.empty() && received.back().value == 0.5f &&
                           received.size() > 3;
    if (!s.threadStarted && rampEnded) {
        s.rampEnd = received.size();
        s.threadStarted = true;
        VVObject data = zelmio_test_data_object(s.parameter);
        s.commander = std::thread([data] {
            for (const double value : kThreadValues) {
                VVValue ignored;
                (void)data.send(kVVSym_Command, VVValue(value), ignored); // the sink tells
            }
        });
    }
    const bool threadDone = s.threadStarted &&
                            received.size() >= s.rampEnd + std::size(kThreadValues);
    if (threadDone || clock_gettimesince(s.start) > kGiveUpMilliseconds) {
        s.address = zelmio_test_data_address(s.parameter).c_str();
        if (s.commander.joinable())
            s.commander.join();
        s.finished = true;
        return;
    }
    clock_delay(s.poll, 1);
}

} // namespace

void zelmioScenarioStart() {
    zelmio_test_externals_register();
    Sink::pdClass = class_new(gensym("zelmio_test_sink"), reinterpret_cast<t_newmethod>(&Sink::create),
                              nullptr, sizeof(Sink), CLASS_DEFAULT, A_NULL);
    class_addanything(Sink::pdClass, reinterpret_cast<t_method>(&Sink::anything));

    Scenario& s = scenario();
    s.start = clock_getlogicaltime();
    t_glist* const canvas = canvas_getcurrent();
    const int parameter = zelmio_test_type_box(
        canvas, {"z.parameter", "gain", "@type", "decimal", "@rangeBounds", "0", "1",
                 "@rangeClipmode", "both", "@repetitionsFilter", "1"});
    s.parameter = reinterpret_cast<t_object*>(zelmio_test_object_at(canvas, parameter));
    zelmio_test_connect(canvas, parameter, zelmio_test_type_box(canvas, {"zelmio_test_sink"}));

    send(s.parameter, 0.25); // passes
    send(s.parameter, 2.0);  // clipped to 1
    send(s.parameter, 1.0);  // the same value again: filtered
    t_atom ramp[3];
    SETFLOAT(&ramp[0], 0.5);
    SETSYMBOL(&ramp[1], gensym("ramp"));
    SETFLOAT(&ramp[2], 100);
    pd_list(&s.parameter->ob_pd, &s_list, 3, ramp);

    s.poll = clock_new(nullptr, reinterpret_cast<t_method>(&poll));
    clock_delay(s.poll, 1);
}

bool zelmioScenarioFinished() {
    return scenario().finished;
}

TEST(ZelmioValueRoadScenarioTest, MessagesReachTheOutletThroughCommand) {
    const Scenario& s = scenario();
    EXPECT_EQ(s.address, "/gain");
    const std::vector<Received>& received = Sink::received();
    ASSERT_GE(received.size(), 3u);
    EXPECT_EQ(received[0].selector, "float");
    EXPECT_FLOAT_EQ(received[0].value, 0.25f);
    EXPECT_FLOAT_EQ(received[1].value, 1.0f); // clipped; the repeated 1 filtered
    for (const Received& r : received)
        EXPECT_TRUE(r.onPdThread);
}

TEST(ZelmioValueRoadScenarioTest, ARampArrivesStepByStep) {
    const Scenario& s = scenario();
    const std::vector<Received>& received = Sink::received();
    ASSERT_TRUE(s.threadStarted) << "the ramp did not end";
    ASSERT_GE(s.rampEnd, 5u);
    const std::size_t steps = s.rampEnd - 2;
    EXPECT_GE(steps, 5u); // 100 ms in 10 ms steps
    for (std::size_t i = 3; i < s.rampEnd; ++i)
        EXPECT_LT(received[i].value, received[i - 1].value) << "step " << i;
    EXPECT_FLOAT_EQ(received[s.rampEnd - 1].value, 0.5f);
}

TEST(ZelmioValueRoadScenarioTest, ValuesFromAnotherThreadArriveInOrderOnPdsThread) {
    const Scenario& s = scenario();
    const std::vector<Received>& received = Sink::received();
    ASSERT_EQ(received.size(), s.rampEnd + std::size(kThreadValues));
    for (std::size_t i = 0; i < std::size(kThreadValues); ++i) {
        const Received& r = received[s.rampEnd + i];
        EXPECT_FLOAT_EQ(r.value, static_cast<float>(kThreadValues[i]));
        EXPECT_TRUE(r.onPdThread);
    }
}
