// Conversions between Pd messages and values, and the atom and text
// comparisons.
#include "ZelmioAtoms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "VVString.h"
#include "ZelmioInit.h"
#include "ZelmioPdTestSupport.h"
#include "ZelmioSymbols.h"

namespace {

class ZelmioAtomsTest : public ::testing::Test {
protected:
    // The framework calls this once, before the first test of the suite, so the tests share one
    // initialised state and none may count on a fresh one.
    static void SetUpTestSuite() { zelmio_init(); }
};

t_atom floatAtom(float f) {
    t_atom atom;
    SETFLOAT(&atom, f);
    return atom;
}

// gensym interns its text, so two atoms made from equal text hold the same t_symbol pointer. The
// copy test compares pointers on that ground, and the repeated conversions below meet the very
// same symbols again.
t_atom symbolAtom(const char* text) {
    t_atom atom;
    SETSYMBOL(&atom, gensym(text));
    return atom;
}

/// The result of a typed conversion into a new array.
struct Typed {
    // Reads "(null)" when the conversion leaves the selector unset, so a failure shows that case
    // apart from an empty selector.
    std::string selector;
    std::string atoms;
    long argc = 0;
    // True when argv points one atom past the start of its block, because the first element went
    // into the selector.
    bool shifted = false;
    bool argvNull = false;
    // The raw atoms, copied before the array is freed, for checks that need exact floats and not
    // their text.
    std::vector<t_atom> copied;
};

// Passing a null argv with a count of zero asks the conversion to allocate the array, which then
// belongs to this function. Everything a test wants to see is copied into the result before the
// array is given back.
Typed convertTyped(const VVValue& value) {
    Typed result;
    t_symbol* selector = nullptr;
    t_atom* argv = nullptr;
    zelmio_vvvalue_to_typed_Atom(value, &selector, &result.argc, &argv, result.shifted);
    result.selector = selector ? selector->s_name : "(null)";
    result.argvNull = argv == nullptr;
    if (argv) {
        result.atoms = ZelmioAtomsText(argv, result.argc);
        result.copied.assign(argv, argv + result.argc);
        // free needs the address the block began at. For foo 1 2 the block has three atoms and
        // argv points at the second, so the start is argv - 1. The empty symbol takes this path
        // too: its count is 0, yet argv is not null and there is a block to free.
        std::free(result.shifted ? argv - 1 : argv);
    }
    return result;
}

} // namespace

TEST_F(ZelmioAtomsTest, TypedConversionTakesItsSelectorFromTheValue) {
    struct Case {
        const char* what;
        VVValue value;
        const char* selector;
        const char* atoms;
        bool shifted;
        bool argvNull;
    };
    // A leading symbol becomes the selector and leaves the atoms, so foo 1 2.0 gives foo with "1
    // 2". Without one the count decides: one element gives float, several give list. An empty
    // value and the empty symbol both give bang, but only the second comes with an array. A string
    // or pointer element is sent as 0, while true is sent as 1.
    const Case cases[] = {
        {"symbol first", VVValue(VVSymbol("foo"), std::int32_t(1), 2.0), "foo", "1 2", true, false},
        {"one number", VVValue(std::int32_t(1)), "float", "1", false, false},
        {"number first", VVValue(std::int32_t(1), VVSymbol("foo")), "list", "1 foo", false, false},
        {"empty", VVValue(), "bang", "", false, true},
        {"empty symbol", VVValue(kVVSymEmpty), "bang", "", true, false},
        {"string", VVValue(VVString("text")), "float", "0", false, false},
        {"boolean and error", VVValue(true, kVVErrGeneric), "list", "1 1", false, false},
        {"pointer", VVValue(static_cast<void*>(nullptr)), "float", "0", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Typed typed = convertTyped(c.value);
        EXPECT_EQ(typed.selector, c.selector);
        EXPECT_EQ(typed.atoms, c.atoms);
        EXPECT_EQ(typed.shifted, c.shifted);
        EXPECT_EQ(typed.argvNull, c.argvNull);
    }
}

TEST_F(ZelmioAtomsTest, WideIntegersPassThroughADouble) {
    // 2^53 + 1 is the smallest positive integer a double cannot hold: it rounds to
    // 9007199254740992, which the float then holds exactly.
    const std::int64_t big = (std::int64_t(1) << 53) + 1;
    // 2^63 is one more than the largest signed 64-bit integer, so reading it as signed would turn
    // it negative. As a power of two it survives both double and float unchanged.
    const std::uint64_t huge = std::uint64_t(1) << 63;
    const Typed typed = convertTyped(VVValue(big, huge, std::int8_t(-3), std::uint16_t(65535)));
    // Stops the test here on a wrong count, since the lines below index four atoms.
    ASSERT_EQ(typed.copied.size(), 4u);
    EXPECT_EQ(typed.copied[0].a_w.w_float, static_cast<float>(static_cast<double>(big)));
    EXPECT_EQ(typed.copied[1].a_w.w_float, static_cast<float>(9223372036854775808.0));
    EXPECT_EQ(typed.copied[2].a_w.w_float, -3.0f);
    EXPECT_EQ(typed.copied[3].a_w.w_float, 65535.0f);
}

TEST_F(ZelmioAtomsTest, UntypedConversionKeepsEveryElementAsAnAtom) {
    struct Case {
        const char* what;
        VVValue value;
        const char* atoms;
    };
    // Unlike the typed conversion, a leading symbol stays among the atoms: foo 1.5 gives two atoms
    // and no selector.
    const Case cases[] = {
        {"empty symbol", VVValue(kVVSymEmpty), "bang"},
        {"symbol and number", VVValue(VVSymbol("foo"), 1.5), "foo 1.5"},
        {"float32", VVValue(0.25f), "0.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        long argc = 0;
        t_atom* argv = nullptr;
        zelmio_vvvalue_to_Atom(c.value, &argc, &argv);
        EXPECT_EQ(ZelmioAtomsText(argv, argc), c.atoms);
        // No element is split off as a selector here, so argv is the start of the block and is
        // freed as it stands.
        std::free(argv);
    }
    long argc = 7;
    // The fixture's address serves only as a recognisable non-null pointer. An empty value must
    // set the count to 0 and neither replace the pointer nor write through it.
    t_atom* untouched = reinterpret_cast<t_atom*>(this);
    zelmio_vvvalue_to_Atom(VVValue(), &argc, &untouched);
    EXPECT_EQ(argc, 0);
    EXPECT_EQ(untouched, reinterpret_cast<t_atom*>(this));
}

TEST_F(ZelmioAtomsTest, ACallersArrayIsNeverWrittenPastItsRoom) {
    const VVValue value(1.0, 2.0, 3.0);
    // Three elements meet rooms that are none, one short, exact and one to spare. Room 0 with a
    // non-null array still means a caller's array, not a request to allocate.
    for (long room : {0L, 2L, 3L, 4L}) {
        SCOPED_TRACE(room);
        // One atom larger than the largest room, so a write just past the stated room lands on a
        // sentinel and shows in the text check.
        t_atom array[5];
        for (t_atom& atom : array)
            atom = symbolAtom("sentinel");
        t_atom* argv = array;
        long argc = room;
        ZelmioConsoleCapture console;
        zelmio_vvvalue_to_Atom(value, &argc, &argv);
        EXPECT_EQ(argv, array);
        const bool fits = room >= 3;
        // A message that does not fit is refused whole: with room 2 the count becomes 0, one
        // console line is printed and no atom is written, not even the two that would fit.
        EXPECT_EQ(argc, fits ? 3 : 0);
        EXPECT_EQ(console.lines().size(), fits ? 0u : 1u);
        EXPECT_EQ(ZelmioAtomsText(array, 5), fits ? "1 2 3 sentinel sentinel"
                                                  : "sentinel sentinel sentinel sentinel sentinel");

        t_symbol* selector = nullptr;
        bool shifted = false;
        // The first call replaced argc with its result, so the room has to be stated again before
        // the second.
        argc = room;
        zelmio_vvvalue_to_typed_Atom(value, &selector, &argc, &argv, shifted);
        EXPECT_EQ(argc, fits ? 3 : 0);
        EXPECT_EQ(selector, fits ? &s_list : &s_);
    }
}

TEST_F(ZelmioAtomsTest, MessagesBecomeValues) {
    struct Case {
        const char* what;
        t_symbol* selector;
        std::vector<t_atom> atoms;
        VVValue expected;
    };
    // The selectors list, float, int and symbol, like a null or empty one, add nothing to the
    // value. Others become its first element, and bang does so only when atoms follow. Numbers
    // inside a quoted group turn into text with six decimals, so "b 2 c" in quotes reads b
    // 2.000000 c.
    const Case cases[] = {
        {"bang alone", &s_bang, {}, VVValue()},
        {"empty selector alone", &s_, {}, VVValue()},
        {"bang with an atom", &s_bang, {floatAtom(1)}, VVValue(VVSymbol("bang"), 1.0)},
        {"list", &s_list, {floatAtom(1), symbolAtom("a")}, VVValue(1.0, VVSymbol("a"))},
        {"other selector", gensym("foo"), {floatAtom(1)}, VVValue(VVSymbol("foo"), 1.0)},
        {"float", &s_float, {floatAtom(3)}, VVValue(3.0)},
        {"int", gensym("int"), {floatAtom(2)}, VVValue(2.0)},
        {"symbol", &s_symbol, {symbolAtom("x")}, VVValue(VVSymbol("x"))},
        {"no selector", nullptr, {symbolAtom("x"), floatAtom(4)}, VVValue(VVSymbol("x"), 4.0)},
        {"empty selector", &s_, {floatAtom(1)}, VVValue(1.0)},
        // A quoted group takes one element and the next atom follows it.
        {"group across atoms",
         &s_list,
         {symbolAtom("\"hello"), symbolAtom("world\""), floatAtom(5)},
         VVValue(VVSymbol("hello world"), 5.0)},
        {"group in one atom",
         &s_list,
         {symbolAtom("\"hello\""), floatAtom(1), floatAtom(2)},
         VVValue(VVSymbol("hello"), 1.0, 2.0)},
        {"group between numbers",
         &s_list,
         {floatAtom(1), symbolAtom("\"b"), floatAtom(2), symbolAtom("c\""), floatAtom(3)},
         VVValue(1.0, VVSymbol("b 2.000000 c"), 3.0)},
        // A group left open keeps every character.
        {"unterminated group",
         &s_list,
         {symbolAtom("\"a"), floatAtom(1)},
         VVValue(VVSymbol("a 1.000000"))},
        {"group after a selector",
         gensym("set"),
         {symbolAtom("\"x"), symbolAtom("y\"")},
         VVValue(VVSymbol("set"), VVSymbol("x y"))},
    };
    // Whatever the value held before is gone (its text given back), whether
    // it held more elements than the message gives or fewer.
    const VVValue olds[] = {VVValue(VVString("old"), VVSymbol("old"), 9, 9, 9, 9),
                            VVValue(VVString("old"))};
    for (const VVValue& old : olds)
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // A copy, because the conversion overwrites it and each later case needs the same old
            // contents. Six old elements outnumber the largest result, three; one is fewer than
            // the results of two or three.
            VVValue value = old;
            zelmio_vvvalue_from_Atom(value, c.selector, static_cast<long>(c.atoms.size()),
                                     c.atoms.data());
            EXPECT_EQ(value, c.expected) << "from " << old.size() << " old elements";
            EXPECT_EQ(value.size(), c.expected.size());
        }
}

TEST_F(ZelmioAtomsTest, AMessageIsReadOnlyWithinItsCount) {
    // The group would run on into the atoms after the count.
    const t_atom atoms[] = {symbolAtom("\"open"), floatAtom(1), symbolAtom("beyond\"")};
    VVValue value;
    // With a count of 2 the closing word is out of reach, so the group stays open and ends after
    // the number.
    zelmio_vvvalue_from_Atom(value, &s_list, 2, atoms);
    EXPECT_EQ(value, VVValue(VVSymbol("open 1.000000")));
    // A negative count reads as no atoms, which leaves just the selector.
    zelmio_vvvalue_from_Atom(value, gensym("foo"), -1, atoms);
    EXPECT_EQ(value, VVValue(VVSymbol("foo")));
    // Null atoms give an empty value whatever the count says, and the foo left by the previous
    // call must go.
    zelmio_vvvalue_from_Atom(value, &s_list, 3, nullptr);
    EXPECT_TRUE(value.empty());
}

TEST_F(ZelmioAtomsTest, ASymbolSeenBeforeConvertsAsTheFirstTime) {
    // Each message is converted twice, the second time from symbols already
    // met, and a word that opens a group is met first where it opens none
    // (as a selector, inside another group).
    struct Case {
        const char* what;
        t_symbol* selector;
        std::vector<t_atom> atoms;
        VVValue expected;
    };
    // The order matters: the first case meets the opener as a selector, where its quote is plain
    // text, before the second needs it to open a group. Inside a group a further opening quote is
    // kept and the next closing one ends it, so "a "b" gives a "b.
    const Case cases[] = {
        {"opener as selector", gensym("\"seen"), {floatAtom(1)}, VVValue(VVSymbol("\"seen"), 1.0)},
        {"same opener as an atom",
         &s_list,
         {symbolAtom("\"seen"), symbolAtom("here\"")},
         VVValue(VVSymbol("seen here"))},
        {"opener inside a group",
         &s_list,
         {symbolAtom("\"a"), symbolAtom("\"b\"")},
         VVValue(VVSymbol("a \"b"))},
        {"that opener alone",
         &s_list,
         {symbolAtom("\"b\""), floatAtom(2)},
         VVValue(VVSymbol("b"), 2.0)},
        {"closing word alone",
         &s_list,
         {symbolAtom("here\""), floatAtom(3)},
         VVValue(VVSymbol("here\""), 3.0)},
    };
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            VVValue value;
            zelmio_vvvalue_from_Atom(value, c.selector, static_cast<long>(c.atoms.size()),
                                     c.atoms.data());
            EXPECT_EQ(value, c.expected) << "round " << round;
        }
    // Back to atoms: the empty symbol stays bang however often it is met.
    for (int round = 0; round < 2; ++round) {
        // Exactly the two places the value needs, so nothing is allocated or freed here.
        t_atom atoms[2];
        long argc = 2;
        t_atom* argv = atoms;
        zelmio_vvvalue_to_Atom(VVValue(kVVSymEmpty, VVSymbol("x")), &argc, &argv);
        EXPECT_EQ(ZelmioAtomsText(atoms, argc), "bang x") << "round " << round;
    }
}

TEST_F(ZelmioAtomsTest, AtomsCompareByTheNamedType) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        t_symbol* type;
        t_atom a;
        t_atom b;
        bool equal;
    };
    // The type decides how both atoms are read. A symbol and 0 are equal as decimals but differ as
    // generic or array atoms, where the tags count too. As integers 1.2 and 1.7 both become 1.
    const Case cases[] = {
        {zps_decimal, floatAtom(1.5f), floatAtom(1.5f), true},
        {zps_decimal, floatAtom(nan), floatAtom(nan), false},
        {zps_decimal, symbolAtom("a"), floatAtom(0), true}, // atom_getfloat of a symbol is 0
        {zps_integer, floatAtom(1.2f), floatAtom(1.7f), true},
        {zps_boolean, floatAtom(0), floatAtom(1), false},
        {zps_string, symbolAtom("a"), symbolAtom("a"), true},
        {zps_string, symbolAtom("a"), symbolAtom("b"), false},
        {zps_generic, floatAtom(2), floatAtom(2), true},
        {zps_generic, floatAtom(0), symbolAtom("a"), false},
        {zps_generic, symbolAtom("a"), symbolAtom("a"), true},
        // Arrays read each atom by its own type, never a pointer as a float.
        {zps_array, floatAtom(3), floatAtom(3), true},
        {zps_array, symbolAtom("a"), floatAtom(0), false},
        {zps_decimalArray, symbolAtom("a"), symbolAtom("a"), true},
        {zps_decimalArray, symbolAtom("a"), symbolAtom("b"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type->s_name) + " " + ZelmioAtomText(c.a) + " " +
                     ZelmioAtomText(c.b));
        t_atom a = c.a;
        t_atom b = c.b;
        EXPECT_EQ(zelmio_atom_compare(c.type, &a, &b), c.equal);
    }
    t_atom one = floatAtom(1);
    EXPECT_FALSE(zelmio_atom_compare(zps_decimal, &one, nullptr));
    ZelmioConsoleCapture console;
    // An unknown type is unequal even for an atom compared with itself, and says so once on the
    // console.
    EXPECT_FALSE(zelmio_atom_compare(gensym("matrix"), &one, &one));
    EXPECT_EQ(console.count("atom_compare: cannot do comparison on this data type"), 1u);
}

TEST_F(ZelmioAtomsTest, StringsSortAtTheirFirstDifference) {
    const std::string longPrefix(40000, 'x'); // longer than a 16-bit length
    const std::string longer = longPrefix + "y";
    struct Case {
        std::string s1;
        std::string s2;
        int expected;
    };
    // The result is 1 when the first string sorts before the second and 0 otherwise, equality
    // included, so it is not a three-way result like that of strcmp. A prefix sorts first: ab
    // before abc gives 1, the reverse 0. The long pair differs only at index 40000, where one
    // string ends and the other has y.
    const Case cases[] = {
        {"abc", "abd", 1},       {"abd", "abc", 0}, {"ab", "abc", 1},
        {"abc", "ab", 0},        {"", "abc", 1},    {"", "", 0},
        {"abc", "abc", 0},       {"\x80", "a", 1}, // compared as signed characters
        {longPrefix, longer, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s1.substr(0, 8) + " / " + c.s2.substr(0, 8));
        std::string s1 = c.s1;
        std::string s2 = c.s2;
        EXPECT_EQ(zelmio_string_compare(s1.data(), s2.data()), c.expected);
    }
    EXPECT_EQ(zelmio_string_compare(nullptr, nullptr), 0);
}

TEST_F(ZelmioAtomsTest, CopyTakesTheTagAndTheWord) {
    t_atom source = symbolAtom("word");
    // Starts as a float, so the copy has to change the tag as well as the word.
    t_atom destination = floatAtom(1);
    zelmio_atom_copy(&source, &destination);
    EXPECT_EQ(destination.a_type, A_SYMBOL);
    EXPECT_EQ(destination.a_w.w_symbol, gensym("word"));
    zelmio_atom_copy(nullptr, &destination); // ignored
}
