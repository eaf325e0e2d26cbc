// The Max-style helpers over Pd: attributes, canvases, method calls, and
// file search on Pd's search path.
#include "ZelmioMaxHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ZelmioInit.h"
#include "ZelmioPdTestSupport.h"
#include "ZelmioSymbols.h"
#include "g_canvas.h"

namespace {

// A temporary folder with one probe file is put on Pd's search path once for the suite, and each
// test then calls the helpers on that folder, on the current canvas or on a new recorder. The file
// helpers answer 0 for found and 1 for not found or refused. Attribute lookups that find nothing
// answer null or the empty symbol, and a method call that can't be made shows as a console line
// and no new recorded call.
class ZelmioMaxHelpersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        zelmio_init();
        // mkdtemp writes the final name over the X characters, so this has to be a writable array.
        char pattern[] = "/tmp/zelmio-search-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        sFolder = pattern;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a search looks for it.
        std::ofstream(sFolder + "/zelmio-probe.txt") << "probe\n";
        // Pd's own message for adding a folder to its search path.
        t_atom folder;
        SETSYMBOL(&folder, gensym(sFolder.c_str()));
        // The receiver named pd is looked up through its symbol, whose s_thing is the object bound
        // to it.
        pd_typedmess(gensym("pd")->s_thing, gensym("add-to-path"), 1, &folder);
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(sFolder); }
    void SetUp() override { ASSERT_NE(recorder = ZelmioRecorder::create(), nullptr); }
    void TearDown() override { recorder->destroy(); }

    inline static std::string sFolder;
    ZelmioRecorder* recorder = nullptr;
};

} // namespace

TEST_F(ZelmioMaxHelpersTest, FilesAreFoundOnPdsSearchPath) {
    char out[1000] = "sentinel";
    EXPECT_EQ(path_topathname(0, "zelmio-probe.txt", out), 0);
    EXPECT_EQ(std::string(out), sFolder + "/zelmio-probe.txt");
    // The name is passed as a non-const char*, which a string literal can't be in C++, hence the
    // array.
    char name[] = "zelmio-probe.txt";
    EXPECT_EQ(locatefile_extended(name, nullptr, nullptr, nullptr, 0), 0);

    char missing[] = "zelmio-no-such-file.txt";
    EXPECT_EQ(locatefile_extended(missing, nullptr, nullptr, nullptr, 0), 1);
    EXPECT_EQ(path_topathname(0, missing, out), 1);
}

TEST_F(ZelmioMaxHelpersTest, TooLongANameIsRefusedNeverCut) {
    // Longer than the 1000 bytes of out. Each helper refuses it with a line of its own, which
    // gives the count of 2, and out keeps its old text.
    std::string name(1200, 'n');
    char out[1000] = "sentinel";
    ZelmioConsoleCapture console;
    EXPECT_EQ(path_topathname(0, name.c_str(), out), 1);
    EXPECT_EQ(locatefile_extended(name.data(), nullptr, nullptr, nullptr, 0), 1);
    EXPECT_EQ(console.count("too long"), 2u);
    EXPECT_STREQ(out, "sentinel");
}

TEST_F(ZelmioMaxHelpersTest, CanvasesAnswerTheirOwnerAndFirstObject) {
    t_glist* canvas = canvas_getcurrent();
    ASSERT_NE(canvas, nullptr);
    // The current canvas is a top-level one without an owner, so null is the right answer here,
    // not a failed lookup.
    EXPECT_EQ(object_attr_getobj(canvas, gensym("parentpatcher")), nullptr);
    EXPECT_EQ(object_attr_getobj(canvas, gensym("firstobject")), canvas->gl_list);
    EXPECT_EQ(object_attr_getobj(canvas, gensym("box")), nullptr);
    EXPECT_EQ(object_attr_getobj(nullptr, gensym("parentpatcher")), nullptr);

    // A subpatch's owner is the canvas it sits in.
    t_atom box[4];
    // Position 10, 200, then the text "pd inner", which makes a subpatch.
    SETFLOAT(&box[0], 10);
    SETFLOAT(&box[1], 200);
    SETSYMBOL(&box[2], gensym("pd"));
    SETSYMBOL(&box[3], gensym("inner"));
    pd_typedmess(&canvas->gl_pd, gensym("obj"), 4, box);
    t_gobj* last = canvas->gl_list;
    while (last->g_next)
        last = last->g_next;
    // A subpatch is itself a canvas, so the box in the list has the canvas class and can be asked
    // for its owner directly.
    ASSERT_EQ(pd_class(&last->g_pd), canvas_class);
    EXPECT_EQ(object_attr_getobj(last, gensym("parentpatcher")), canvas);
    // The current canvas outlives this test, so the subpatch is taken out again.
    glist_delete(canvas, last);
}

TEST_F(ZelmioMaxHelpersTest, AttributesReadTheirFirstSymbol) {
    EXPECT_EQ(object_attr_getsym(recorder, gensym("label")), gensym("recorder"));
    // An attribute that doesn't exist gives Pd's empty symbol, not null, and so does an object
    // that isn't of the kit, like the canvas below.
    EXPECT_EQ(object_attr_getsym(recorder, gensym("nothing_here")), &s_);
    t_glist* notKit = canvas_getcurrent();
    EXPECT_EQ(object_attr_getsym(notKit, gensym("label")), &s_);
}

TEST_F(ZelmioMaxHelpersTest, MethodsAreCalledOnlyWhenTheClassHasThem) {
    EXPECT_NE(object_getmethod(recorder, gensym("return_value")), nullptr);
    EXPECT_EQ(object_getmethod(recorder, gensym("no_such_method")), nullptr);

    t_atom one;
    SETFLOAT(&one, 1);
    // The third argument is the selector the method sees, here foo. object_method has no such
    // argument and passes the method's own name, hence "notice notice" below.
    object_method_typed(recorder, gensym("return_value"), gensym("foo"), 1, &one);
    object_method(recorder, gensym("notice"));
    const auto calls = recorder->received();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].method + " " + calls[0].selector, "return_value foo");
    EXPECT_EQ(ZelmioAtomsText(calls[0].atoms.data(), 1), "1");
    EXPECT_EQ(calls[1].method + " " + calls[1].selector, "notice notice");

    ZelmioConsoleCapture console;
    // Five calls that must be refused: a missing method in both forms, a null object, a negative
    // count, and a count of 2 without atoms. Each leaves one line, and the recorder stays at its
    // two calls.
    object_method_typed(recorder, gensym("no_such_method"), gensym("foo"), 1, &one);
    object_method(recorder, gensym("no_such_method"));
    object_method_typed(nullptr, gensym("return_value"), gensym("foo"), 0, nullptr);
    object_method_typed(recorder, gensym("return_value"), gensym("foo"), -1, &one);
    object_method_typed(recorder, gensym("return_value"), gensym("foo"), 2, nullptr);
    EXPECT_EQ(recorder->received().size(), 2u);
    EXPECT_EQ(console.lines().size(), 5u);
}
