// [z.demo]: the demo patch's driver. Once the patch has loaded it runs the
// demo's steps on Pd's clock, each acting through the patch's externals (a
// parameter model, a sender, a receiver, a mapper, a preset and a cue
// manager) and checking what the namespace and the receiver then hold. Each
// step prints one line; the last line is the verdict, and pd exits with 0
// when every step passed, 1 otherwise.
#include <algorithm>
#include <chrono>
#include <thread>
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "VVApplicationManager.h"
#include "VVGlobalsCache.h"
#include "VVList.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVObjectBase.h"
#include "VVValue.h"
#include "ZelmioInit.h"
#include "ZelmioPatcherObjects.h"
#include "ZelmioTestExternals.h"
#include "m_pd.h"
#include "g_canvas.h"

namespace {

// A table of steps is run by one clock callback: loadbang arms the clock, and each tick checks the
// step acted on before, acts for the next one and arms the clock again with that step's wait.
// Steps find the first object of a class in the demo's patch, send it Pd messages, and read the
// outcome from the node directory or from the floats the demo itself received. The order of the
// steps matters, because later ones start from the gain that earlier ones left. After the last
// check the whole process exits with the verdict.
struct Demo;

/// One step: what it does, how long Pd's clock runs before the check, and
/// the check, which fills detail with what it saw.
struct Step {
    const char* title;
    void (*act)(Demo&);
    double waitMilliseconds;
    bool (*check)(Demo&, std::string& detail);
};

// pd_new allocates this by size and runs no C++ constructors, so the vector and the string are
// held by pointer, made in newDemo and deleted in freeDemo. The t_object must stay the first
// member, as Pd uses a pointer to it as a pointer to the whole object.
struct Demo {
    t_object object;
    t_glist* canvas; ///< the demo's patch
    t_clock* clock;
    // Count of steps already acted on: 0 before the first tick, afterwards kSteps[next - 1] is the
    // step waiting for its check.
    std::size_t next;
    int failures;
    std::vector<float>* heard; ///< what the receiver of /voice/cutoff reported
    std::string* xmlPath;
};

t_class* sDemoClass = nullptr;

/// The first object of the demo's patch of Pd class name.
t_pd* objectOf(Demo& demo, const char* name) {
    // Without such an object the result is null and the send helpers do nothing, so it is the
    // step's check that reports the failure.
    t_gobj* const object = zelmioFirstObjectOf(demo.canvas, {gensym(name)});
    return object != nullptr ? &object->g_pd : nullptr;
}

// Null while there is no application manager; callers test for it.
VVNodeDirectory* localDirectory() {
    return VVModularApplicationManager != nullptr
               ? VVModularApplicationManager->findApplicationDirectory(kVVSym_Zelmio)
               : nullptr;
}

/// The value of the parameter at address, NaN when there is none.
double valueAt(const char* address) {
    VVNodeDirectory* const directory = localDirectory();
    VVList found;
    VVNode* first = nullptr;
    // Every failure here ends in NaN, which near never accepts, so the checks need no separate
    // test for a missing parameter.
    if (directory == nullptr || directory->Lookup(VVAddress(address), found, &first) != kVVErrNone ||
        first == nullptr || !first->getObject().valid())
        return std::nan("");
    VVValue value;
    if (first->getObject().instance()->getAttributeValue(kVVSym_value, value) != kVVErrNone ||
        value.empty())
        return std::nan("");
    return value[0].as<double>();
}

std::string number(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// The tolerance is relative to b, the expected value, but never below 1e-4: around 1010 a
// difference under 0.101 passes, around 0.5 one under 0.0001. Exact comparison would fail on
// values that went through float, such as 0.9.
bool near(double a, double b) {
    return std::fabs(a - b) < 1e-4 * std::max(1.0, std::fabs(b));
}

void sendFloat(Demo& demo, const char* external, double value) {
    if (t_pd* const target = objectOf(demo, external))
        pd_float(target, static_cast<t_float>(value));
}

void sendMessage(Demo& demo, const char* external, const char* selector,
                 std::vector<t_atom> arguments = {}) {
    // The method runs before pd_typedmess returns, so the by-value vector outlives its use as the
    // argument array.
    if (t_pd* const target = objectOf(demo, external))
        pd_typedmess(target, gensym(selector), static_cast<int>(arguments.size()),
                     arguments.data());
}

t_atom symbolAtom(const char* text) {
    t_atom atom;
    SETSYMBOL(&atom, gensym(text));
    return atom;
}

//==============================================================================
// The steps.

void noAction(Demo&) {}

bool namespaceHoldsTheModel(Demo&, std::string& detail) {
    VVNodeDirectory* const directory = localDirectory();
    VVValue addresses;
    if (directory == nullptr || directory->getAddresses(addresses) != kVVErrNone)
        return false;
    std::vector<std::string> below;
    // rfind from position 0 is a prefix test.
    for (const VVElement& address : addresses)
        if (std::string(address.symbol().c_str()).rfind("/voice", 0) == 0)
            below.push_back(address.symbol().c_str());
    // Filled before the verdict, so that a failed step still prints the addresses that were found.
    for (const std::string& address : below)
        detail += (detail.empty() ? "" : " ") + address;
    // Extra addresses below /voice are accepted; only a missing one fails.
    for (const char* wanted : {"/voice/gain", "/voice/cutoff", "/voice/reset", "/voice/level"})
        if (std::find(below.begin(), below.end(), wanted) == below.end())
            return false;
    return true;
}

void sendHalf(Demo& demo) {
    // Drops earlier reports, so that the check sees only what this step causes.
    demo.heard->clear();
    sendFloat(demo, "z.send", 0.5);
}

bool gainAndMappedCutoff(Demo& demo, std::string& detail) {
    const double gain = valueAt("/voice/gain");
    const double cutoff = valueAt("/voice/cutoff");
    detail = "/voice/gain " + number(gain) + ", mapped /voice/cutoff " + number(cutoff) +
             ", the receiver heard " +
             (demo.heard->empty() ? std::string("nothing") : number(demo.heard->back()));
    // The cutoffs expected here and after the ramp both fit 20 + 1980 * gain: 0.5 gives 1010 and
    // 0.9 gives 1802. The test for empty must come before back(), which is undefined on an empty
    // vector.
    return near(gain, 0.5) && near(cutoff, 1010.0) && !demo.heard->empty() &&
           near(demo.heard->back(), 1010.0);
}

void startRamp(Demo& demo) {
    demo.heard->clear();
    t_atom ramp[3];
    SETFLOAT(&ramp[0], 0.9f);
    SETSYMBOL(&ramp[1], gensym("ramp"));
    SETFLOAT(&ramp[2], 200);
    if (t_pd* const sender = objectOf(demo, "z.send"))
        pd_list(sender, &s_list, 3, ramp);
}

bool rampArrivedStepByStep(Demo& demo, std::string& detail) {
    const double gain = valueAt("/voice/gain");
    detail = "/voice/gain " + number(gain) + " after " + std::to_string(demo.heard->size()) +
             " steps of the mapped cutoff";
    // At least five reports tell a ramp from a single jump to the target, and they also make
    // back() valid.
    return near(gain, 0.9) && demo.heard->size() >= 5 && near(demo.heard->back(), 1802.0);
}

void storeChangeRecallPreset(Demo& demo) {
    // Stores the 0.9 left by the ramp. The 0.2 sent next is what makes the recall visible: without
    // it the gain would read 0.9 even if Recall did nothing.
    sendMessage(demo, "z.preset", "New", {symbolAtom("bright")});
    sendFloat(demo, "z.send", 0.2);
    sendMessage(demo, "z.preset", "Recall", {symbolAtom("bright")});
}

bool presetRestoredTheGain(Demo&, std::string& detail) {
    const double gain = valueAt("/voice/gain");
    detail = "stored at 0.9, changed to 0.2, recalled: /voice/gain " + number(gain);
    return near(gain, 0.9);
}

void buildCueList(Demo& demo) {
    // The first cue is taken while the gain is still 0.9 from the preset recall, the second after
    // 0.1 is sent. Recalling open last puts the list before close, ready for the RecallNext in the
    // check.
    sendMessage(demo, "z.cue", "New", {symbolAtom("open")});
    sendFloat(demo, "z.send", 0.1);
    sendMessage(demo, "z.cue", "New", {symbolAtom("close")});
    sendMessage(demo, "z.cue", "Recall", {symbolAtom("open")});
}

double sCueOpenGain = 0;

bool cueRecalled(Demo& demo, std::string& detail) {
    // Read first, as RecallNext changes the same parameter. This check also acts, and reads the
    // second value with no clock wait between.
    sCueOpenGain = valueAt("/voice/gain");
    sendMessage(demo, "z.cue", "RecallNext");
    const double next = valueAt("/voice/gain");
    detail = "cues open (0.9) and close (0.1): Recall open gives " + number(sCueOpenGain) +
             ", RecallNext " + number(next);
    return near(sCueOpenGain, 0.9) && near(next, 0.1);
}

void writeNamespace(Demo& demo) {
    VVObject handler(kVVSym_XmlHandler);
    (void)handler.instance()->setAttributeValue(kVVSym_object, VVValue(ZelmioApplication));
    VVValue ignored;
    (void)handler.send(kVVSym_Write, VVValue(VVSymbol(demo.xmlPath->c_str())), ignored); // checked by the file
}

/// The file holds text as UTF-16 (either byte order).
bool holdsUtf16(const std::string& bytes, const std::string& text) {
    // Pairs each character with a zero byte, which is right for ASCII text only: "ga" is searched
    // as 67 00 61 00 and as 00 67 00 61.
    std::string little, big;
    for (const char c : text) {
        little += c;
        little += '\0';
        big += '\0';
        big += c;
    }
    return bytes.find(little) != std::string::npos || bytes.find(big) != std::string::npos;
}

bool namespaceWritten(Demo& demo, std::string& detail) {
    std::ifstream file(*demo.xmlPath, std::ios::binary);
    // A file that cannot be opened gives an empty string, which fails the step.
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    detail = *demo.xmlPath + ", " + std::to_string(bytes.size()) + " bytes";
    return !bytes.empty() && holdsUtf16(bytes, "gain") && holdsUtf16(bytes, "cutoff");
}

// A wait of 0 still goes through the clock, so the check runs in a later tick and not inside the
// action.
const Step kSteps[] = {
    {"the model's parameters are registered in the namespace", &noAction, 0, &namespaceHoldsTheModel},
    {"a value sent by address reaches the parameter, and the mapper drives another", &sendHalf, 10,
     &gainAndMappedCutoff},
    {"a ramp of 200 ms arrives step by step on Pd's clock", &startRamp, 400, &rampArrivedStepByStep},
    {"a preset is stored, the value changed and the preset recalled", &storeChangeRecallPreset, 10,
     &presetRestoredTheGain},
    {"a cue list is built and run", &buildCueList, 10, &cueRecalled},
    {"the namespace is written to XML", &writeNamespace, 0, &namespaceWritten},
};

//==============================================================================

void finish(Demo& demo) {
    const int steps = static_cast<int>(std::size(kSteps));
    if (demo.failures == 0)
        post("demo: PASSED, %d steps", steps);
    else
        post("demo: FAILED, %d of %d steps", demo.failures, steps);
    std::fflush(stdout);
    std::fflush(stderr);
    // Ends the pd process itself, so control does not come back to tick.
    std::exit(demo.failures == 0 ? 0 : 1);
}

/// Checks the step whose wait has passed, then acts for the next one.
void tick(Demo* demo) {
    // The first tick has nothing to check. Six steps take seven ticks: the first only acts and the
    // last only checks.
    if (demo->next > 0) {
        const Step& step = kSteps[demo->next - 1];
        std::string detail;
        const bool passed = step.check(*demo, detail);
        demo->failures += passed ? 0 : 1;
        post("demo: %s %zu. %s: %s", passed ? "ok    " : "FAILED", demo->next, step.title,
             detail.c_str());
    }
    // Tested after the check above, so the last step's result is counted before the verdict.
    if (demo->next == std::size(kSteps)) {
        finish(*demo);
        return;
    }
    // Moves on before acting, so next already names this step, counted from 1, when its check
    // prints it.
    const Step& step = kSteps[demo->next++];
    step.act(*demo);
    clock_delay(demo->clock, step.waitMilliseconds);
}

void* newDemo() {
    auto* demo = reinterpret_cast<Demo*>(pd_new(sDemoClass));
    // The current canvas is the demo's patch only while the patch is being built, so it is kept
    // now for the later ticks.
    demo->canvas = canvas_getcurrent();
    demo->clock = clock_new(demo, reinterpret_cast<t_method>(&tick));
    demo->next = 0;
    demo->failures = 0;
    demo->heard = new std::vector<float>;
    const t_symbol* const folder = canvas_getdir(demo->canvas);
    demo->xmlPath = new std::string(std::string(folder != nullptr ? folder->s_name : ".") +
                                    "/demo-namespace.xml");
    return demo;
}

void freeDemo(Demo* demo) {
    // Freed first, so that no tick can fire on the members deleted below.
    clock_free(demo->clock);
    delete demo->heard;
    delete demo->xmlPath;
}

/// The receiver's reports.
void heard(Demo* demo, t_floatarg value) {
    // Arrives as a float at the demo's inlet, between or during steps.
    demo->heard->push_back(value);
}

void loadbang(Demo* demo, t_floatarg action) {
    // Pd also sends loadbang with other codes, for instance when a patch closes; those must not
    // start the steps. A loadbang without an argument arrives as 0, which is LB_LOAD.
    if (static_cast<int>(action) == LB_LOAD) {
        // A scheduler that stalls (a lock-order fault) fails the demo
        // instead of holding it for ever.
        std::thread([] {
            // Real time on a separate thread, since a clock would stall along with the scheduler.
            // The steps' own waits add up to only 430 ms, and a normal finish ends the process
            // long before this.
            std::this_thread::sleep_for(std::chrono::seconds(60));
            std::fputs("demo: FAILED, the steps did not end within 60 s\n", stderr);
            std::fflush(stderr);
            // Skips exit handlers and static destructors, which might wait on whatever is stalled;
            // hence the flush by hand just before.
            _exit(1);
        }).detach();
        post("demo: Zelmio in Pd, %s", "a model [synth.model voice] and its neighbours");
        // Starts the first step from the scheduler, after loadbang has returned.
        clock_delay(demo->clock, 0);
    }
}

} // namespace

// Pd finds a library's entry point by its name with the suffix _setup, so this needs C linkage and
// default visibility.
extern "C" __attribute__((visibility("default"))) void zelmio_demo_setup() {
    zelmio_test_externals_register();
    sDemoClass = class_new(gensym("z.demo"), reinterpret_cast<t_newmethod>(&newDemo),
                           reinterpret_cast<t_method>(&freeDemo), sizeof(Demo), CLASS_DEFAULT,
                           A_NULL);
    class_addfloat(sDemoClass, reinterpret_cast<t_method>(&heard));
    class_addmethod(sDemoClass, reinterpret_cast<t_method>(&loadbang), gensym("loadbang"),
                    A_DEFFLOAT, A_NULL);
}
