// The globals that start-up fills: every Pd symbol global, the naming
// expressions and formats, and the placeholder class "zelmio" in a real
// patch.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "ZelmioInit.h"
#include "ZelmioPdTestSupport.h"
#include "ZelmioSymbols.h"
#include "g_canvas.h"

namespace {

// The tests compare what zelmio_init put into global variables with tables of expected texts, then
// create and delete a real box in the current canvas. The symbol table is built by including
// ZelmioSymbolList.h with ZELMIO_PD_SYMBOL defined to expand each entry into one row. Rows hold
// the address of a global, not its value, because the table is a compile-time constant while the
// globals are filled at run time.
struct SymbolRow {
    t_symbol** global;
    const char* name;
    const char* text;
};
constexpr SymbolRow kSymbolRows[] = {
#define ZELMIO_PD_SYMBOL(global, text) {&global, #global, text},
#include "ZelmioSymbolList.h"
#undef ZELMIO_PD_SYMBOL
};

class ZelmioGlobalsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zelmio_init(); }
};

/// The text of the sub-match an expression reports for input; "(none)" when
/// it does not match.
std::string subMatch(VVRegex& regex, const char* input) {
    // The returned string is a copy of the reported range, made while text is still alive.
    const VVString text(input);
    if (regex.parse(text.begin(), text.end()) != kVVErrNone)
        return "(none)";
    return std::string(regex.begin(), regex.end());
}

/// The object a canvas holds last.
t_gobj* lastObject(t_glist* canvas) {
    // Pd appends new boxes to the end of this list, so the last one is the box just made. An empty
    // canvas gives null.
    t_gobj* last = canvas->gl_list;
    while (last && last->g_next)
        last = last->g_next;
    return last;
}

} // namespace

TEST_F(ZelmioGlobalsTest, EverySymbolGlobalIsTheSymbolOfItsText) {
    // Pins the length of the list: adding or removing a symbol means changing this number too.
    EXPECT_EQ(std::size(kSymbolRows), 217u);
    std::set<t_symbol**> globals;
    for (const SymbolRow& row : kSymbolRows) {
        SCOPED_TRACE(row.name);
        // The set is keyed by the address of the global, so two globals may share a text, but one
        // global may not appear in two rows.
        EXPECT_TRUE(globals.insert(row.global).second) << "listed twice";
        // gensym returns the same pointer for the same text, so comparing pointers is enough.
        EXPECT_EQ(*row.global, gensym(row.text));
    }
    // A few texts that differ from their names, against Pd's own symbols.
    EXPECT_EQ(_sym_nothing, &s_);
    EXPECT_EQ(_sym_bang, &s_bang);
    EXPECT_EQ(_sym_list, &s_list);
    EXPECT_EQ(_sym_z_intilda, gensym("z.in~"));
    EXPECT_STREQ(zps_slash_ramp_slash_update->s_name, "/ramp/update");
    EXPECT_STREQ(zps___preview__->s_name, "__preview__");
    EXPECT_STREQ(zps_slash_ui_slash_internals->s_name, "/view/internals");
    EXPECT_STREQ(zps_star->s_name, "*");
}

TEST_F(ZelmioGlobalsTest, NamingExpressionsReportTheirGroup) {
    struct Case {
        VVRegex* regex;
        const char* input;
        const char* expected;
    };
    // An expression may match in the middle of the input: "my z.in~" reports "z.". The bracket
    // rows accept two and three digits and refuse none or four.
    const Case cases[] = {
        {vvRegexForZmod, "zmod.gain", "zmod."},
        {vvRegexForZcom, "my z.in~", "z."},
        {vvRegexForZcom, "zoo", "(none)"}, // the escaped dot is a dot
        {vvRegexForModel, "gain.model.pd", ".model"},
        {vvRegexForModel, "gainXmodel", "Xmodel"}, // the bare dot is any character
        {vvRegexForModule, "a.module", ".module"},
        {vvRegexForView, "a.view", ".view"},
        {vvRegexForPdpat, "patch.pd", ".pd"},
        {vvRegexForPdhelp, "gain-help.pd", "-help.pd"},
        {vvRegexForBracket, "voice[12]", "12"},
        {vvRegexForBracket, "voice[123]", "123"},
        {vvRegexForBracket, "voice[1234]", "(none)"},
        {vvRegexForBracket, "voice[]", "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ASSERT_NE(c.regex, nullptr);
        EXPECT_EQ(subMatch(*c.regex, c.input), c.expected);
    }
}

TEST_F(ZelmioGlobalsTest, FormatsHoldTheirTexts) {
    // The texts are compared with their %s still in place; nothing is formatted here.
    const std::pair<VVString*, const char*> cases[] = {
        {ModelPatcherFormat, "%s.model.pd"},
        {ModelPresetFormat, "%s.model.presets.txt"},
        {ViewPresetFormat, "%s.view.presets.txt"},
        {HelpPatcherFormat, "%s.model"},
        {RefpageFormat, "%s.model"},
        {DocumentationFormat, "%s.model.html"},
    };
    for (const auto& [format, text] : cases) {
        SCOPED_TRACE(text);
        ASSERT_NE(format, nullptr);
        EXPECT_STREQ(format->c_str(), text);
    }
}

TEST_F(ZelmioGlobalsTest, AZelmioBoxIsCreatedAndDeletedLeavingNoBinding) {
    t_glist* canvas = canvas_getcurrent();
    ASSERT_NE(canvas, nullptr);
    t_atom box[3];
    // An obj message carries x, y and then the text of the box, so this asks for a zelmio box at
    // 10, 100.
    SETFLOAT(&box[0], 10);
    SETFLOAT(&box[1], 100);
    SETSYMBOL(&box[2], gensym("zelmio"));
    ZelmioConsoleCapture console;
    // Pd leaves a box in the canvas even when it can't create the object, so the class name is
    // checked below as well as the console.
    pd_typedmess(&canvas->gl_pd, gensym("obj"), 3, box);
    EXPECT_EQ(console.count("couldn't create"), 0u);

    t_gobj* made = lastObject(canvas);
    ASSERT_NE(made, nullptr);
    ASSERT_STREQ(class_getname(made->g_pd), "zelmio");
    ASSERT_TRUE(eobj_is_live(made));
    auto* object = reinterpret_cast<t_eobj*>(made);
    EXPECT_EQ(object->o_canvas, canvas);
    // Kept in a local because the object's memory is gone after glist_delete, while Pd's symbols
    // stay, so s_thing can still be read then.
    t_symbol* id = object->o_id;
    ASSERT_NE(id, nullptr);
    // A symbol bound to a single object points straight at it.
    EXPECT_EQ(id->s_thing, &made->g_pd);
    // No methods of its own: a bang is refused.
    pd_bang(&made->g_pd);
    EXPECT_EQ(console.count("no method for 'bang'"), 1u);

    glist_delete(canvas, made);
    // The pointer is dangling by now and serves only as an address to look up.
    EXPECT_FALSE(eobj_is_live(made));
    EXPECT_EQ(id->s_thing, nullptr);
}
