// Modular objects made for externals and driven by their messages, inside a
// real Pd: the creators' classes and wiring, the default filter bank, the
// "Send" and "Command" roads, and registration under the patcher hierarchy.
#include "ZelmioCreators.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "VVDictionaryBase.h"
#include "VVGlobalsCache.h"
#include "VVHash.h"
#include "VVObjectBase.h"
#include "ZelmioInit.h"
#include "ZelmioPdTestSupport.h"
#include "ZelmioSending.h"
#include "ZelmioTestExternals.h"
#include "g_canvas.h"
#include "s_stuff.h"

namespace {

/// The keys of each filter of a bank, by filter name; the bank and its
/// dictionaries are freed.
std::map<std::string, std::set<std::string>> filterKeys(VVHash* bank) {
    std::map<std::string, std::set<std::string>> result;
    VVValue names;
    EXPECT_EQ(bank->getKeys(names), kVVErrNone);
    for (const VVElement& name : names) {
        VVValue held;
        EXPECT_EQ(bank->lookup(name.symbol(), held), kVVErrNone);
        // The bank stores its filters as plain pointers, so each dictionary is deleted here by
        // hand before the bank itself. The caller must not use the bank afterwards.
        auto* filter = static_cast<VVDictionaryBase*>(held[0].pointer());
        VVValue keys;
        EXPECT_EQ(kVVErrNone, filter->getKeys(keys));
        // A filter gets its entry in the result with its first key, so a filter without keys would
        // be absent rather than mapped to an empty set.
        for (const VVElement& key : keys)
            result[name.symbol().c_str()].insert(key.symbol().c_str());
        delete filter;
    }
    delete bank;
    return result;
}

// The patches are written once for the suite, while each test gets a fresh recorder, the external
// that modular objects are created for and report to. Its list of calls therefore starts empty in
// each test.
class ZelmioCreatorsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        zelmio_init();
        zelmio_test_externals_register();
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/zelmio-creators-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        sFolder = pattern;
        // The file name matters: a patcher loaded from synth.model.pd without a name argument is
        // registered as "synth".
        std::ofstream(sFolder + "/synth.model.pd") << "#N canvas 0 0 450 300 12;\n"
                                                      "#X obj 10 10 z.model;\n";
        std::ofstream(sFolder + "/remote.pd")
            << "#N canvas 0 0 450 300 12;\n#X obj 10 10 z.parameter level @type decimal;\n";
        // Two boxes with the same argument and two without give both kinds of name clash. Pd finds
        // synth.model.pd because it lies in the same folder as this patch.
        std::ofstream(sFolder + "/twice.pd")
            << "#N canvas 0 0 450 300 12;\n#X obj 10 10 synth.model voice;\n"
               "#X obj 10 40 synth.model voice;\n#X obj 10 70 synth.model;\n"
               "#X obj 10 100 synth.model;\n";
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(sFolder); }
    void SetUp() override { ASSERT_NE(recorder = ZelmioRecorder::create(), nullptr); }
    void TearDown() override { recorder->destroy(); }

    t_object* external() { return &recorder->object.o_obj; }

    /// The canvases of the abstractions of twice.pd, opened once.
    static std::vector<t_glist*> models() { return ZelmioCanvasesIn(open("twice.pd")); }

    /// Opens the patch file name of the folder (once) and answers its canvas.
    static t_glist* open(const char* name) { return ZelmioOpenPatch(sFolder, name); }

    /// A recorder created inside canvas, as an external of that patcher.
    static ZelmioRecorder* recorderIn(t_glist* canvas) {
        // An external takes the current canvas as its patcher when it is created, so the canvas is
        // made current just around the creation and then released to restore the previous one.
        canvas_setcurrent(canvas);
        ZelmioRecorder* made = ZelmioRecorder::create();
        canvas_unsetcurrent(canvas);
        return made;
    }

    inline static std::string sFolder;
    ZelmioRecorder* recorder = nullptr;
};

} // namespace

TEST_F(ZelmioCreatorsTest, EachCreatorMakesItsClass) {
    struct Case {
        const char* className;
        VVErr (*create)(t_object*, VVObject&);
    };
    // Input and Output have separate audio classes, while the audio creators of Sender and
    // Receiver make the same class as the plain ones, so those names appear twice.
    const Case kCases[] = {
        {"Container", &zelmio_container_create}, {"NodeInfo", &zelmio_node_info_create},
        {"Input", &zelmio_input_create},         {"Input.audio", &zelmio_input_create_audio},
        {"Output", &zelmio_output_create},       {"Output.audio", &zelmio_output_create_audio},
        {"Ramp", &zelmio_ramp_create},           {"PresetManager", &zelmio_presetManager_create},
        {"CueManager", &zelmio_cueManager_create},
        {"Sender", &zelmio_sender_create},       {"Sender", &zelmio_sender_create_audio},
        {"Receiver", &zelmio_receiver_create},   {"Receiver", &zelmio_receiver_create_audio},
        {"Viewer", &zelmio_viewer_create},       {"Explorer", &zelmio_explorer_create},
        {"Mapper", &zelmio_mapper_create},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.className);
        VVObject object;
        EXPECT_EQ(c.create(external(), object), kVVErrNone);
        EXPECT_STREQ(object.name().c_str(), c.className);
    }
    // Creating into a full handle replaces its object; the old one lives on
    // only through the references others hold.
    VVObject object;
    ASSERT_EQ(zelmio_data_create(external(), object, kVVSym_parameter), kVVErrNone);
    // This copy holds its own reference to the first object. Without it, the creation below would
    // drop the last handle the test has on that object.
    const VVObject old = object;
    ASSERT_EQ(zelmio_data_create(external(), object, kVVSym_parameter), kVVErrNone);
    EXPECT_NE(object, old);
    EXPECT_TRUE(old.valid());
}

TEST_F(ZelmioCreatorsTest, AParameterCommandReachesTheExternal) {
    VVObject data;
    ASSERT_EQ(zelmio_data_create(external(), data, kVVSym_parameter), kVVErrNone);
    VVValue drive;
    ASSERT_EQ(data.instance()->getAttributeValue(VVSymbol("rampDriveDefault"), drive), kVVErrNone);
    EXPECT_STREQ(drive[0].symbol().c_str(), "max");
    ASSERT_EQ(data.instance()->setAttributeValue(kVVSym_type, VVValue(kVVSym_decimal)), kVVErrNone);

    t_atom half;
    SETFLOAT(&half, 0.5);
    EXPECT_EQ(zelmio_data_command(data, &s_float, 1, &half), kVVErrNone);
    const std::vector<ZelmioRecordedCall> calls = recorder->received();
    ASSERT_FALSE(calls.empty());
    // The last call is checked rather than the number of calls, so earlier reports to the external
    // do not disturb the test.
    EXPECT_EQ(calls.back().method, "return_value");
    ASSERT_EQ(calls.back().atoms.size(), 1u);
    EXPECT_FLOAT_EQ(atom_getfloat(&calls.back().atoms[0]), 0.5f);

    // A refused command is reported (a read-only return refuses it? an
    // inactive parameter does), and an empty handle is an error.
    ASSERT_EQ(data.instance()->setAttributeValue(kVVSym_active, VVValue(false)), kVVErrNone);
    EXPECT_NE(zelmio_data_command(data, &s_float, 1, &half), kVVErrNone);
    // Capturing starts after the refused command above, so the count covers just the command on
    // the empty handle.
    ZelmioConsoleCapture console;
    VVObject empty;
    EXPECT_EQ(zelmio_data_command(empty, &s_float, 1, &half), kVVErrGeneric);
    EXPECT_EQ(console.count("zelmio_data_command : invalid VVObject"), 1u);
    EXPECT_EQ(zelmio_input_send(empty, &s_bang, 0, nullptr), kVVErrGeneric);
}

// Sends the same numbers down three roads and expects the same outcome from each: exactly one
// "float" message holding one atom, clipped to the range.
TEST_F(ZelmioCreatorsTest, AFloatCommandIsTheOneNumberMessage) {
    VVObject data;
    ASSERT_EQ(zelmio_data_create(external(), data, kVVSym_parameter), kVVErrNone);
    VVObjectBase* const parameter = data.instance();
    ASSERT_EQ(parameter->setAttributeValue(kVVSym_type, VVValue(kVVSym_decimal)), kVVErrNone);
    ASSERT_EQ(parameter->setAttributeValue(VVSymbol("rangeBounds"), VVValue(0.0, 1.0)),
              kVVErrNone);
    ASSERT_EQ(parameter->setAttributeValue(VVSymbol("rangeClipmode"), VVValue(VVSymbol("both"))),
              kVVErrNone);
    using Road = VVErr (*)(VVObject&, t_float);
    const std::pair<const char*, Road> roads[] = {
        {"float message",
         [](VVObject& d, t_float x) {
             t_atom atom;
             SETFLOAT(&atom, x);
             return zelmio_data_command(d, &s_float, 1, &atom);
         }},
        {"list of one",
         [](VVObject& d, t_float x) {
             t_atom atom;
             SETFLOAT(&atom, x);
             return zelmio_data_command(d, &s_list, 1, &atom);
         }},
        {"float road", &zelmio_data_command_float},
    };
    // Each pair is the number sent and the number expected. With bounds 0 to 1 clipped on both
    // sides, 0.25 passes, 2 becomes 1 and -1 becomes 0.
    const std::pair<t_float, t_float> numbers[] = {{0.25f, 0.25f}, {2.0f, 1.0f}, {-1.0f, 0.0f}};
    for (const auto& [what, road] : roads) {
        SCOPED_TRACE(what);
        for (const auto& [sent, expected] : numbers) {
            // Cleared before each number, so that the size of 1 asserted below counts this command
            // alone.
            recorder->calls->clear();
            ASSERT_EQ(road(data, sent), kVVErrNone);
            const std::vector<ZelmioRecordedCall> calls = recorder->received();
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].selector, "float");
            ASSERT_EQ(calls[0].atoms.size(), 1u);
            EXPECT_FLOAT_EQ(atom_getfloat(&calls[0].atoms[0]), expected);
        }
    }
    ASSERT_EQ(parameter->setAttributeValue(kVVSym_active, VVValue(false)), kVVErrNone);
    EXPECT_NE(zelmio_data_command_float(data, 0.5f), kVVErrNone);
    ZelmioConsoleCapture console;
    VVObject empty;
    EXPECT_EQ(zelmio_data_command_float(empty, 0.5f), kVVErrGeneric);
    // The float road reports an empty handle under the name of the general command, so the text
    // searched for has no "_float" in it.
    EXPECT_EQ(console.count("zelmio_data_command : invalid VVObject"), 1u);
}

TEST_F(ZelmioCreatorsTest, DefaultFilterBank) {
    VVHash* first = zelmio_explorer_default_filter_bank();
    // Each call builds a new bank that belongs to the caller. Both are freed through filterKeys,
    // which works because the two banks share no dictionaries.
    VVHash* second = zelmio_explorer_default_filter_bank();
    EXPECT_NE(first, second);
    const auto keys = filterKeys(first);
    (void)filterKeys(second);
    const std::set<std::string> kNames = {"data",  "parameter", "message", "return",
                                          "model", "view",      "none",    "remote",
                                          "noGenericTag", "genericTag"};
    std::set<std::string> names;
    for (const auto& [name, _] : keys)
        names.insert(name);
    EXPECT_EQ(names, kNames);
    // The three banks of keys checked here differ on purpose: "none" has no attribute or value,
    // "genericTag" has no object, and "parameter" has all five.
    EXPECT_EQ(keys.at("none"), (std::set<std::string>{"schema", "object", "mode"}));
    EXPECT_EQ(keys.at("genericTag"), (std::set<std::string>{"schema", "attribute", "value", "mode"}));
    EXPECT_EQ(keys.at("parameter"),
              (std::set<std::string>{"schema", "object", "attribute", "value", "mode"}));
}

TEST_F(ZelmioCreatorsTest, ContainerSendRefusesAbsoluteAddresses) {
    VVObject container;
    ASSERT_EQ(zelmio_container_create(external(), container), kVVErrNone);
    t_atom half;
    SETFLOAT(&half, 0.5);
    ZelmioConsoleCapture console;
    // The leading slash makes the address absolute, while a container sends to addresses relative
    // to its own. The refusal comes back as an error and is also told on the console.
    EXPECT_EQ(zelmio_container_send(container, gensym("/gain"), 1, &half), kVVErrGeneric);
    EXPECT_EQ(console.count("/gain is an absolute address"), 1u);
    VVObject empty;
    EXPECT_EQ(zelmio_container_send(empty, gensym("gain"), 1, &half), kVVErrGeneric);
}

TEST_F(ZelmioCreatorsTest, RegistrationFollowsThePatchersAndReportsTakenNames) {
    // Each model of twice.pd registers its container at its own node when
    // the patch has loaded; a taken name is told at level 2.
    const int verbosity = sys_verbose;
    // Raised before the patch is opened, because the messages about names are printed while it
    // loads. The capture also has to exist by then, and the old level is put back straight after.
    sys_verbose = 2;
    ZelmioConsoleCapture console;
    const std::vector<t_glist*> canvases = models();
    sys_verbose = verbosity;
    ASSERT_EQ(canvases.size(), 4u);
    // [synth.model voice] names its patcher (the file name is not one of its
    // arguments); [synth.model] names none.
    EXPECT_EQ(console.count("Duplicate name provided to synth model (voice). Using voice.1."), 1u);
    EXPECT_EQ(console.count("No name provided to synth model. Using synth.1."), 1u);

    /// A parameter "gain" registered by an external of one model.
    struct Parameter {
        ZelmioRecorder* external = nullptr;
        VVObject data, subscriber;
        VVSymbol address;
    };
    // Registers the parameter as "gain" below the model that its external sits in. The full
    // address comes back in p.address, and the handles in p keep the registration alive.
    const auto subscribe = [](Parameter& p) {
        VVNode* node = nullptr;
        VVNode* context = nullptr;
        EXPECT_EQ(zelmio_subscriber_create(&p.external->object, p.data, VVAddress("gain"),
                                           p.subscriber, p.address, &node, &context),
                  kVVErrNone);
        EXPECT_NE(node, nullptr);
    };
    // One more than there are models: indices 0 to 3 take a canvas each, and index 4 falls back to
    // canvas 0 to make the second "gain" there.
    std::vector<Parameter> parameters(canvases.size() + 1);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        Parameter& p = parameters[i];
        p.external = recorderIn(canvases[i < canvases.size() ? i : 0]);
        ASSERT_EQ(zelmio_data_create(&p.external->object.o_obj, p.data, kVVSym_parameter),
                  kVVErrNone);
        // The clash of the fifth parameter is told at level 2 as well, so the level is raised
        // around each registration.
        sys_verbose = 2;
        subscribe(p);
        sys_verbose = verbosity;
    }
    // The last one is a second "gain" in the first model: the next instance.
    const char* const kAddresses[] = {"/voice/gain", "/voice.1/gain", "/synth/gain",
                                      "/synth.1/gain", "/voice/gain.1"};
    for (std::size_t i = 0; i < parameters.size(); ++i)
        EXPECT_STREQ(parameters[i].address.c_str(), kAddresses[i]);
    EXPECT_EQ(console.count("same OSC identifier (gain).  Using gain.1 instead."), 1u);

    // The model's container reaches its parameter by relative address.
    Parameter& first = parameters[0];
    ASSERT_EQ(first.data.instance()->setAttributeValue(kVVSym_type, VVValue(kVVSym_decimal)),
              kVVErrNone);
    // synth.model.pd holds a single box, so the head of the canvas's list is its [z.model].
    VVObject container = zelmio_test_model_container(canvases[0]->gl_list);
    ASSERT_TRUE(container.valid());
    t_atom quarter;
    SETFLOAT(&quarter, 0.25);
    // "gain" is resolved below the container's own address /voice, so it lands on /voice/gain, the
    // first parameter.
    EXPECT_EQ(zelmio_container_send(container, gensym("gain"), 1, &quarter), kVVErrNone);
    VVValue value;
    ASSERT_EQ(first.data.instance()->getAttributeValue(kVVSym_value, value), kVVErrNone);
    // 0.25 has an exact binary form, so it survives the trip through a single precision atom and
    // can be compared as a double.
    EXPECT_DOUBLE_EQ(value[0].as<double>(), 0.25);

    for (Parameter& p : parameters) {
        // The pointer is saved first because the assignment below clears it. That assignment drops
        // the subscriber and the data while their external still exists, and the external is
        // destroyed last.
        ZelmioRecorder* const external = p.external;
        p = Parameter();
        external->destroy();
    }
}

TEST_F(ZelmioCreatorsTest, SendersReceiversAndViewersReachAParameterByAddress) {
    t_glist* const patch = open("remote.pd");
    ASSERT_NE(patch, nullptr);
    // The box in remote.pd is the only one in its file, so the head of the list is the
    // [z.parameter].
    VVObject data = zelmio_test_data_object(patch->gl_list);
    ASSERT_TRUE(data.valid());
    ASSERT_STREQ(zelmio_test_data_address(patch->gl_list).c_str(), "/level");
    const auto level = [&data] {
        VVValue value;
        EXPECT_EQ(data.instance()->getAttributeValue(kVVSym_value, value), kVVErrNone);
        // An empty value reads as -1, which matches none of the numbers sent, so a parameter that
        // was never set fails the comparison instead of passing by chance.
        return value.empty() ? -1.0 : value[0].as<double>();
    };
    // The sender and viewer functions share one signature, so the road to test is passed in as a
    // function pointer.
    const auto send = [](VVErr (*how)(VVObject&, t_symbol*, long, const t_atom*), VVObject& to,
                         double value) {
        t_atom atom;
        SETFLOAT(&atom, static_cast<t_float>(value));
        return how(to, &s_float, 1, &atom);
    };

    VVObject sender;
    ASSERT_EQ(zelmio_sender_create(external(), sender), kVVErrNone);
    ASSERT_EQ(sender.instance()->setAttributeValue(kVVSym_address, VVValue(VVSymbol("/level"))),
              kVVErrNone);
    EXPECT_EQ(send(&zelmio_sender_send, sender, 0.5), kVVErrNone);
    EXPECT_DOUBLE_EQ(level(), 0.5);

    // A receiver reports the address, then the value, at once and on change.
    VVObject receiver;
    ASSERT_EQ(zelmio_receiver_create(external(), receiver), kVVErrNone);
    ASSERT_EQ(receiver.instance()->setAttributeValue(kVVSym_address, VVValue(VVSymbol("/level"))),
              kVVErrNone);
    EXPECT_EQ(send(&zelmio_sender_send, sender, 0.75), kVVErrNone);
    std::vector<std::string> heard;
    for (const ZelmioRecordedCall& call : recorder->received())
        heard.push_back(call.method + " " + call.selector + " " +
                        ZelmioAtomsText(call.atoms.data(), static_cast<long>(call.atoms.size())));
    // The first pair comes from setting the receiver's address, when the parameter already held
    // 0.5; the second comes from sending 0.75. The sender has the same recorder as its external,
    // so the exact match also shows that it reported nothing itself.
    const std::vector<std::string> expected = {"return_address /level ", "return_value float 0.5",
                                               "return_address /level ", "return_value float 0.75"};
    EXPECT_EQ(heard, expected);

    // A viewer sends through its own road.
    VVObject viewer;
    ASSERT_EQ(zelmio_viewer_create(external(), viewer), kVVErrNone);
    ASSERT_EQ(viewer.instance()->setAttributeValue(kVVSym_address, VVValue(VVSymbol("/level"))),
              kVVErrNone);
    // The parameter held 0.75 until here, so reading 0.25 afterwards shows that the viewer's
    // message arrived.
    EXPECT_EQ(send(&zelmio_viewer_send, viewer, 0.25), kVVErrNone);
    EXPECT_DOUBLE_EQ(level(), 0.25);
    receiver = VVObject();
    viewer = VVObject();
    sender = VVObject();
}

TEST_F(ZelmioCreatorsTest, CallbacksReachTheNamedMethods) {
    t_glist* const patch = open("remote.pd");
    ASSERT_NE(patch, nullptr);
    // Reads the recorder member at each call, so it follows the exchange of recorders further
    // down. A set is enough, as the test asks which methods were called and not how often.
    const auto methodsHeard = [this] {
        std::set<std::string> methods;
        for (const ZelmioRecordedCall& call : recorder->received())
            methods.insert(call.method);
        return methods;
    };
    VVValue ignored;

    VVObject explorer;
    ASSERT_EQ(zelmio_explorer_create(external(), explorer), kVVErrNone);
    // Exploring starts at the root, where remote.pd has registered /level, so there is a node to
    // report.
    ASSERT_EQ(explorer.instance()->setAttributeValue(kVVSym_address, VVValue(kVVSymSlash)),
              kVVErrNone);
    EXPECT_EQ(explorer.send(VVSymbol("Explore"), VVValue(), ignored), kVVErrNone);
    EXPECT_EQ(methodsHeard(), (std::set<std::string>{"return_value"}));
    explorer = VVObject();

    // A second recorder starts with no calls, which keeps the explorer's reports out of the
    // input's checks. external() reads the same member, so the input is created for the new one.
    ZelmioRecorder* const previous = recorder;
    recorder = ZelmioRecorder::create();
    VVObject input;
    ASSERT_EQ(zelmio_input_create(external(), input), kVVErrNone);
    t_atom value;
    SETFLOAT(&value, 0.3f);
    EXPECT_EQ(zelmio_input_send(input, &s_float, 1, &value), kVVErrNone);
    ASSERT_FALSE(recorder->received().empty());
    // An input hands its value on through return_signal, not through the return_value that
    // parameters and receivers use.
    EXPECT_EQ(recorder->received().back().method, "return_signal");
    EXPECT_EQ(recorder->received().back().selector, "float");
    // The handle is still in scope, so it is emptied by hand before the recorder it reports to is
    // destroyed. The first recorder is then put back for TearDown to destroy.
    input = VVObject();
    recorder->destroy();
    recorder = previous;
}
