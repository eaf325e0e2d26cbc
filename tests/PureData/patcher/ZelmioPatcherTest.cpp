// The patcher context of externals on real Pd canvases and abstractions:
// context, class and name of model and view patchers, the patcher list, the
// canvas queries, instance formats, file paths and Pd names.
#include "ZelmioPatcher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "VVGlobalsCache.h"
#include "VVList.h"
#include "ZelmioFilePaths.h"
#include "ZelmioInit.h"
#include "ZelmioInstanceFormat.h"
#include "ZelmioPatcherObjects.h"
#include "ZelmioPatcherQueries.h"
#include "ZelmioPdTestSupport.h"
#include "ZelmioSymbols.h"
#include "ZelmioTestExternals.h"
#include "g_canvas.h"

namespace {

// The tests write small Pd patches and abstractions to a temporary folder, open them as real
// canvases and compare what the patcher functions answer with fixed expectations. The fixture
// starts the library and registers the test externals before any patch is opened, because the
// boxes in the patches need those classes. Tests then pick instances by their position in the
// parent patch, so the order of the boxes in the patch texts is part of each expectation. An
// opened patch is shared by the tests that name it, so boxes added by one test stay there for the
// next.
constexpr const char* kHeader = "#N canvas 0 0 450 300 12;\n";

/// The abstractions and patches the cases open, by file name.
const std::vector<std::pair<const char*, std::string>>& patchFiles() {
    // Tests index the instances of "names.pd" and "outside.pd" by box order, so a new box belongs
    // at the end, with the size checks and tables changed to match. The abstractions lie in the
    // same folder as the patches that use them, which is where Pd looks for them.
    static const std::vector<std::pair<const char*, std::string>> sFiles = {
        {"synth.model.pd", "#X obj 10 10 z.model;\n"},
        {"synth.view.pd", "#X obj 10 10 z.view;\n"},
        {"zmod.echo.pd", "#X obj 10 10 z.model;\n"},
        {"z.echo.model.pd", "#X obj 10 10 z.model;\n"},
        {"echo.module.pd", "#X obj 10 10 z.model;\n"},
        {"echo.model-help.pd", "#X obj 10 10 z.model;\n"},
        {"outer.model.pd", "#X obj 10 10 z.model;\n#X obj 10 40 ab.model a/b;\n"},
        {"ab.model.pd", "#X obj 10 10 z.model;\n#X obj 10 40 z.in;\n"},
        {"share.model.pd", "#X obj 10 10 z.model share shared thing;\n"},
        {"circle.model.pd", "#X obj 10 10 z.model share c x child;\n"
                            "#N canvas 0 0 300 200 sub 0;\n#X restore 10 40 pd sub;\n"},
        {"names.pd", "#X obj 10 10 synth.model voice;\n#X obj 10 40 synth.model;\n"
                     "#X obj 10 70 synth.view /synth.1 panel;\n#X obj 10 100 synth.view /synth.1;\n"
                     "#X obj 10 130 synth.model @foo;\n#X obj 10 160 zmod.echo;\n"
                     "#X obj 10 190 z.echo.model;\n#X obj 10 220 echo.module;\n"},
        {"outside.pd", "#X obj 10 10 outer.model;\n#X obj 10 40 synth.model voice.0;\n"
                       "#X obj 10 70 circle.model;\n#X obj 10 100 share.model;\n"},
        {"queries.pd", "#X obj 10 10 z.in~;\n#X obj 10 40 z.out;\n#X obj 10 70 z.model;\n"},
    };
    return sFiles;
}

/// The first object of canvas of Pd class name.
t_gobj* objectIn(t_glist* canvas, const char* name) {
    return zelmioFirstObjectOf(canvas, {gensym(name)});
}

/// What zelmio_patcher_get_info gives, as texts.
struct Info {
    // True when the canvas lies in no model or view; name is then "/" and className is empty.
    bool outside;
    t_glist* patcher;
    std::string context, className, name;
};

// Copies the symbols into strings, so that a failed comparison prints readable text. The braces
// set patcher to null before the call.
Info infoOf(t_glist* canvas) {
    Info info{};
    VVSymbol context, className, name;
    info.outside = zelmio_patcher_get_info(canvas, &info.patcher, context, className, name);
    info.context = context.c_str();
    info.className = className.c_str();
    info.name = name.c_str();
    return info;
}

class ZelmioPatcherTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        zelmio_init();
        zelmio_test_externals_register();
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zelmio-patcher-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        sFolder = pattern;
        // Each stream is a temporary that closes at the end of its statement, so every file is
        // complete on disk before a test opens it.
        for (const auto& [name, body] : patchFiles())
            std::ofstream(sFolder + "/" + name) << kHeader << body;
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(sFolder); }

    /// Opens the patch file name of the folder (once) and answers its canvas.
    static t_glist* open(const char* name) { return ZelmioOpenPatch(sFolder, name); }

    /// Makes the subpatch [pd <name>] in canvas and answers it.
    static t_glist* subpatch(t_glist* canvas, const char* name) {
        // These are the arguments of Pd's "obj" message: x, y, class and creation argument. The
        // name travels as one symbol, so "a.b c" stays a single argument despite its blank.
        t_atom box[4];
        SETFLOAT(&box[0], 10);
        SETFLOAT(&box[1], 300);
        SETSYMBOL(&box[2], gensym("pd"));
        SETSYMBOL(&box[3], gensym(name));
        pd_typedmess(&canvas->gl_pd, gensym("obj"), 4, box);
        // Pd appends a new box to the end of the canvas, so the last canvas found is the one just
        // made, even when earlier calls left others.
        return ZelmioCanvasesIn(canvas).back();
    }

    // Empty until SetUpTestSuite has made the folder; open() and the expected file paths build on
    // it.
    inline static std::string sFolder;
};

} // namespace

TEST_F(ZelmioPatcherTest, ModelAndViewAbstractionsGiveContextClassAndName) {
    t_glist* const patch = open("names.pd");
    ASSERT_NE(patch, nullptr);
    ZelmioConsoleCapture console;
    const std::vector<t_glist*> instances = ZelmioCanvasesIn(patch);
    struct Case {
        const char* box;
        const char* context;
        const char* className;
        const char* name;
    };
    // One row for each box of "names.pd", in the same order. A model takes its name from the first
    // argument, a view from the second, since its first is the address of its model. Without a
    // name the class serves: "synth" for a model, "synth(view)" for a view.
    const Case kCases[] = {
        {"synth.model voice", "model", "synth", "voice"},
        {"synth.model", "model", "synth", "synth"},
        {"synth.view /synth.1 panel", "view", "synth", "panel"},
        {"synth.view /synth.1", "view", "synth", "synth(view)"},
        {"synth.model @foo", "model", "synth", "synth"},
        {"zmod.echo", "model", "echo", "echo"},
        {"z.echo.model", "model", "echo", "echo"},
        {"echo.module", "model", "echo", "echo"},
    };
    ASSERT_EQ(instances.size(), std::size(kCases));
    for (std::size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].box);
        const Info info = infoOf(instances[i]);
        EXPECT_FALSE(info.outside);
        EXPECT_EQ(info.patcher, instances[i]);
        EXPECT_EQ(info.context, kCases[i].context);
        EXPECT_EQ(info.className, kCases[i].className);
        EXPECT_EQ(info.name, kCases[i].name);
    }
    // The old prefix is reported once per reading, naming the file.
    VVSymbol className;
    zelmio_patcher_get_class(instances[5], kVVSym_model, className);
    // The loop read this instance once through infoOf and the call above read it again, which
    // makes two. The console capture therefore has to start before the loop.
    EXPECT_EQ(console.count("zmod. prefix in zmod.echo.pd is a 0.5 convention"), 2u);
    // ".module" is cut in a view as well; an "@" argument names nothing.
    zelmio_patcher_get_class(instances[7], kVVSym_view, className);
    EXPECT_STREQ(className.c_str(), "echo");
    VVSymbol name;
    // The same box gave the name "synth" in the table. Here the result is empty, so falling back
    // to the class is not part of zelmio_patcher_get_name.
    zelmio_patcher_get_name(instances[4], kVVSym_model, name);
    EXPECT_EQ(name, kVVSymEmpty);
    EXPECT_EQ(zelmio_patcher_get_hierarchy(instances[0]), _sym_subpatcher);
    EXPECT_EQ(zelmio_patcher_get_hierarchy(patch), _sym_topmost);
}

TEST_F(ZelmioPatcherTest, HelpPatchersSubpatchesAndPatchesWithoutModel) {
    t_glist* const help = open("echo.model-help.pd");
    ASSERT_NE(help, nullptr);
    VVSymbol className;
    zelmio_patcher_get_class(help, kVVSym_model, className);
    // The help patch keeps a class of its own, apart from the "echo" that the model abstractions
    // give.
    EXPECT_STREQ(className.c_str(), "echo_help");

    // Subpatches of a model take their class from their own name; a blank
    // and a dot of a name made from the class become '_'.
    t_glist* const model = ZelmioCanvasesIn(open("names.pd"))[0];
    struct Case {
        const char* subpatch;
        const char* className;
        const char* name;
    };
    for (const Case& c : {Case{"inner", "inner", "inner"}, Case{"a.b c", "a.b c", "a_b_c"}}) {
        SCOPED_TRACE(c.subpatch);
        const Info info = infoOf(subpatch(model, c.subpatch));
        EXPECT_EQ(info.context, "model");
        EXPECT_EQ(info.className, c.className);
        EXPECT_EQ(info.name, c.name);
    }

    // A patch with no model or view: the level "/", no class.
    const Info outside = infoOf(open("outside.pd"));
    EXPECT_TRUE(outside.outside);
    EXPECT_EQ(outside.name, "/");
    EXPECT_EQ(outside.className, "");
    ZelmioConsoleCapture console;
    t_glist* patcher = nullptr;
    VVSymbol context, name;
    // A null canvas answers true, like a patch outside any model, but also writes a message to the
    // console.
    EXPECT_TRUE(zelmio_patcher_get_info(nullptr, &patcher, context, className, name));
    EXPECT_EQ(console.count("Can't get the patcher. Subscription failed"), 1u);
}

TEST_F(ZelmioPatcherTest, PatcherListGoesOutermostFirst) {
    t_glist* const top = open("outside.pd");
    ASSERT_NE(top, nullptr);
    const std::vector<t_glist*> instances = ZelmioCanvasesIn(top);
    // Only direct children count: the ab.model inside outer.model is not among the four.
    ASSERT_EQ(instances.size(), 4u);
    t_glist* const outer = instances[0];
    t_glist* const inner = ZelmioCanvasesIn(outer).at(0);
    auto* const external = reinterpret_cast<t_eobj*>(objectIn(inner, "z.in"));
    ASSERT_NE(external, nullptr);

    VVList list;
    zelmio_subscriber_get_patcher_list(external, list);
    // The argument "a/b" of ab.model makes two levels, "a" and "b", and both point to the one
    // canvas that holds the box.
    const std::vector<std::pair<std::string, t_glist*>> expected = {
        {"/", top}, {"outer", outer}, {"a", inner}, {"b", inner}};
    // The loop below indexes expected by list position, so a longer list must stop the test here.
    ASSERT_EQ(list.getSize(), expected.size());
    unsigned int i = 0;
    // The list carries its own cursor, and end() is true while there is still an entry to read.
    // Each entry is a pair of level name and canvas.
    for (list.begin(); list.end(); list.next(), ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_STREQ(list.current()[0].symbol().c_str(), expected[i].first.c_str());
        EXPECT_EQ(list.current()[1].pointer(), expected[i].second);
    }

    // "voice.0" enters as "voice".
    VVList voice;
    zelmio_subscriber_get_patcher_list(reinterpret_cast<t_eobj*>(objectIn(instances[1], "z.model")),
                                       voice);
    // The two entries are "/" for the patch and the model itself, which comes last as the
    // innermost.
    ASSERT_EQ(voice.getSize(), 2u);
    EXPECT_STREQ(voice.getTail()[0].symbol().c_str(), "voice");
}

TEST_F(ZelmioPatcherTest, SharedInformationIsTakenAndACircleOfPatchersEnds) {
    const std::vector<t_glist*> instances = ZelmioCanvasesIn(open("outside.pd"));
    t_glist* const shared = instances[3];
    const Info info = infoOf(shared);
    EXPECT_FALSE(info.outside);
    EXPECT_EQ(info.patcher, shared);
    EXPECT_EQ(info.className, "shared");
    EXPECT_EQ(info.name, "thing");

    // The model of circle.model names its own subpatch as its patcher, whose
    // owner is the model again: the walk stops instead of going round.
    t_glist* const circle = instances[2];
    VVList list;
    zelmio_subscriber_get_patcher_list(reinterpret_cast<t_eobj*>(objectIn(circle, "z.model")), list);
    // The one entry is the subpatch under the shared name "x". No "/" comes before it, because the
    // walk ends without reaching the top patch.
    ASSERT_EQ(list.getSize(), 1u);
    EXPECT_STREQ(list.getHead()[0].symbol().c_str(), "x");
    EXPECT_EQ(list.getHead()[1].pointer(), ZelmioCanvasesIn(circle).at(0));
}

TEST_F(ZelmioPatcherTest, CanvasQueries) {
    t_glist* const canvas = open("queries.pd");
    ASSERT_NE(canvas, nullptr);
    // Each flag starts as the opposite of its expected value, so a flag the call leaves unwritten
    // fails. The patch has z.in~ and z.out, so the signal input must not count as a message input,
    // nor the message output as a signal output.
    bool input = true, output = false, audioInput = false, audioOutput = true;
    zelmio_patcher_get_input_output(canvas, input, output, audioInput, audioOutput);
    EXPECT_FALSE(input);
    EXPECT_TRUE(output);
    EXPECT_TRUE(audioInput);
    EXPECT_FALSE(audioOutput);
    EXPECT_FALSE(zelmio_patcher_get_ui(canvas));

    t_object* model = nullptr;
    zelmio_patcher_get_model_or_view(canvas, &model);
    EXPECT_EQ(reinterpret_cast<t_gobj*>(model), objectIn(canvas, "z.model"));
    // The integer only lends a unique address; the test compares the pointer and never reads
    // through it.
    int node = 0;
    ZelmioTestSharedNode = reinterpret_cast<VVNode*>(&node);
    VVNode* shared = nullptr;
    zelmio_patcher_share_node(canvas, &shared);
    EXPECT_EQ(shared, ZelmioTestSharedNode);
    // The address belongs to a local variable, so the global must not keep it after the test.
    ZelmioTestSharedNode = nullptr;

    // Pd has no "jpatcher" class: no model patcher, whatever the canvas.
    t_object* patcher = reinterpret_cast<t_object*>(canvas);
    zelmio_patcher_get_model_patcher(ZelmioCanvasesIn(open("names.pd"))[0], VVSymbol("synth"), &patcher);
    EXPECT_EQ(patcher, nullptr);
}

TEST_F(ZelmioPatcherTest, InstanceFormatsAreLiteralSubstitutions) {
    struct Case {
        const char* name;
        long instance;
        const char* numberFormat;
        const char* textFormat;
    };
    // The first bracket that qualifies gives the instance: "a[1]b[2]" yields 1 and keeps "[2]" as
    // text. Four digits do not qualify, so "osc[1234][5]" goes on to 5. A "%" in the name is
    // doubled, so that "50%%%d" filled with 3 gives "50%3".
    const Case kCases[] = {
        {"osc[12]", 12, "osc%d", "osc%s"},   {"a[1]b[2]", 1, "a%db[2]", "a%sb[2]"},
        {"osc[1234]", 0, "", ""},            {"osc[1234][5]", 5, "osc[1234]%d", "osc[1234]%s"},
        {"50%[3]", 3, "50%%%d", "50%%%s"},   {"plain", 0, "", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The old text shows that a name without a usable bracket empties both formats.
        VVString numberFormat("stale"), textFormat("stale");
        EXPECT_EQ(zelmio_parse_bracket(gensym(c.name), numberFormat, textFormat), c.instance);
        EXPECT_STREQ(numberFormat.c_str(), c.numberFormat);
        EXPECT_STREQ(textFormat.c_str(), c.textFormat);
    }
    t_symbol* out = gensym("unchanged");
    zelmio_edit_numeric_instance("osc%d", &out, 7);
    EXPECT_STREQ(out->s_name, "osc7");
    // Instance 0 means no instance: out keeps "osc7" from the call before.
    zelmio_edit_numeric_instance("osc%d", &out, 0);
    EXPECT_STREQ(out->s_name, "osc7");
    zelmio_edit_numeric_instance("50%%%d", &out, 7);
    EXPECT_STREQ(out->s_name, "50%7");
    zelmio_edit_numeric_instance("n%d", &out, 5000000000L); // a long stays whole
    EXPECT_STREQ(out->s_name, "n5000000000");
    zelmio_edit_string_instance("osc%s", &out, "left");
    EXPECT_STREQ(out->s_name, "oscleft");
    // Text from a patch is never a printf format: other conversions stay.
    zelmio_edit_string_instance("%n%x%s%s", &out, "v");
    EXPECT_STREQ(out->s_name, "%n%xv%s");
    zelmio_edit_filename(*ModelPresetFormat, VVSymbol("synth"), &out);
    EXPECT_STREQ(out->s_name, "synth.model.presets.txt");
    EXPECT_STREQ(zelmio_VVName_To_PdName(VVSymbol("rampDrive"))->s_name, "ramp/drive");
}

TEST_F(ZelmioPatcherTest, FileNamesResolveInThePatchFolderAndAreNeverCut) {
    t_glist* const canvas = open("queries.pd");
    auto* const object = reinterpret_cast<t_object*>(objectIn(canvas, "z.in~"));
    ASSERT_NE(object, nullptr);
    const auto read = [object](t_symbol* name) {
        t_atom atom;
        SETSYMBOL(&atom, name);
        return std::string(zelmio_file_read(object, 1, &atom, 0).c_str());
    };
    // No test creates this file, so a path is answered whether or not the file exists.
    EXPECT_EQ(read(gensym("presets.txt")), sFolder + "/presets.txt");
    EXPECT_EQ(read(gensym("/elsewhere/presets.txt")), "/elsewhere/presets.txt");
    EXPECT_EQ(read(_sym_bang), "");
    EXPECT_EQ(read(_sym_nothing), "");
    t_atom number;
    SETFLOAT(&number, 3);
    EXPECT_EQ(zelmio_file_write(object, 1, &number, nullptr), kVVSymEmpty);
    EXPECT_EQ(zelmio_file_write(object, 0, nullptr, nullptr), kVVSymEmpty);

    ZelmioConsoleCapture console;
    // The name has 990 characters; with the 26 of sFolder and a slash the path would have 1017.
    // Reading and writing must each give an empty path and one message, not a shortened path that
    // names another file.
    const std::string longName(990, 'n');
    EXPECT_EQ(read(gensym(longName.c_str())), "");
    t_atom atom;
    SETSYMBOL(&atom, gensym(longName.c_str()));
    EXPECT_EQ(zelmio_file_write(object, 1, &atom, nullptr), kVVSymEmpty);
    EXPECT_EQ(console.count("characters"), 2u);
    // Only kit objects have a patch to resolve against.
    SETSYMBOL(&atom, gensym("presets.txt"));
    EXPECT_EQ(zelmio_file_read(reinterpret_cast<t_object*>(canvas), 1, &atom, 0), kVVSymEmpty);
}
