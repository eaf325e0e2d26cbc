// The preset manager's list edits (Move, Delete, Order, Rename, Copy) and
// blends (Interpolate, Mix).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VVPresetManagerTestSupport.h"

namespace {

using Events = std::vector<std::string>;

// The presets are made by the base fixture, whose manager also receives the messages sent here;
// state() lets one comparison cover the order of the list and its current item together.
class VVPresetManagerEditingTest : public VVPresetManagerFixture {
protected:
    /// names, currentPosition and current, as one text.
    std::string state() {
        // Each element carries a letter for its type, s for a symbol and u for an unsigned number.
        // So "sc sa sb | u2 sa" means the list c, a, b with a current at position 2.
        return attribute("names") + " | " + attribute("currentPosition") + " " + attribute("current");
    }
};

// One edit with its answer and the whole state expected after it, for refused edits too.
struct EditCase {
    const char* label;
    const char* message;
    VVValue input;
    VVErr answer;
    const char* state; ///< after the edit
};

} // namespace

TEST_F(VVPresetManagerEditingTest, EditsFollowTheirTables) {
    // The rows run in order on one list that starts as a, b, c, so inserting or moving a row
    // changes what the later ones must expect. A source given by name becomes current even if the
    // edit is then refused, while the position stays: moving b to 4 in a list of three leaves "u3
    // sb", and renaming the unknown x leaves "u3 sx". Order skips unknown names and numbers, so c,
    // x, 7, a, b gives c, a, b, but it must name each listed item once.
    const EditCase cases[] = {
        {"move last first", "Move", VVValue(s("c"), 1), kVVErrNone, "sc sa sb | u1 sc"},
        {"move to the end", "Move", VVValue(s("a"), 3.0), kVVErrNone, "sc sb sa | u3 sa"},
        {"move past the end", "Move", VVValue(s("b"), 4), kVVErrGeneric, "sc sb sa | u3 sb"},
        {"move by position", "Move", VVValue(2, 2), kVVErrNone, "sc sb sa | u2 sb"},
        {"move without destination", "Move", VVValue(s("a")), kVVErrGeneric, "sc sb sa | u2 sa"},
        {"move a fraction", "Move", VVValue(s("a"), 1.5), kVVErrGeneric, "sc sb sa | u2 sa"},
        {"order", "Order", VVValue(s("a"), s("b"), s("c")), kVVErrNone, "sa sb sc | u1 sa"},
        {"order too short", "Order", VVValue(s("a")), kVVErrGeneric, "sa sb sc | u1 sa"},
        {"order with unknown", "Order", VVValue(s("c"), s("x"), 7, s("a"), s("b")), kVVErrNone,
         "sc sa sb | u2 sa"},
        {"order repeating a name", "Order", VVValue(s("a"), s("a"), s("b")), kVVErrGeneric,
         "sc sa sb | u2 sa"},
        {"rename by position", "Rename", VVValue(3, s("intro")), kVVErrNone,
         "sc sa sintro | u3 sintro"},
        {"rename onto a listed name", "Rename", VVValue(s("intro"), s("a")), kVVErrGeneric,
         "sc sa sintro | u3 sintro"},
        {"rename without new name", "Rename", VVValue(s("a")), kVVErrGeneric,
         "sc sa sintro | u3 sa"},
        {"rename to a number", "Rename", VVValue(s("a"), 3), kVVErrGeneric, "sc sa sintro | u3 sa"},
        {"rename unknown", "Rename", VVValue(s("x"), s("y")), kVVErrGeneric,
         "sc sa sintro | u3 sx"},
        {"delete by name", "Delete", VVValue(s("c")), kVVErrNone, "sa sintro | u0 s"},
        {"delete the current: none", "Delete", VVValue(), kVVErrGeneric, "sa sintro | u0 s"},
        {"delete past the end", "Delete", VVValue(3), kVVErrGeneric, "sa sintro | u0 s"},
        {"delete by position", "Delete", VVValue(2.0), kVVErrNone, "sa | u0 s"},
    };
    makePresets({"a", "b", "c"});
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(send(c.message, c.input), c.answer);
        EXPECT_EQ(state(), c.state);
    }
    // Nothing was lost: every listed name still has its preset, named so.
    for (const VVElement& name : presets_().names()) {
        const VVObject preset = presets_().find(name.symbol());
        ASSERT_TRUE(preset.valid()) << name.symbol().c_str();
        // get() puts the type letter in front, so the preset a has to answer "sa".
        EXPECT_EQ(get(preset, "name"), std::string("s") + name.symbol().c_str());
    }
}

TEST_F(VVPresetManagerEditingTest, EditsNotifyNamesAndValueOnlyWhenTaken) {
    makePresets({"a", "b"});
    ASSERT_EQ(send("Order", VVValue(s("b"), s("a"))), kVVErrNone);
    // Order announces the names alone. The position of the current item can change with it, as the
    // table above shows, but no value notification follows.
    EXPECT_EQ(events(), (Events{"names [sb sa]"}));
    events().clear();
    ASSERT_EQ(send("Move", VVValue(s("a"), 1)), kVVErrNone);
    // Names come before value, so an observer of the value already finds the new list.
    EXPECT_EQ(events(), (Events{"names [sa sb]", "value [u1 sa]"}));
    events().clear();
    // Neither edit changes the list: b is taken, and an order that repeats b leaves out a.
    // Observers must hear nothing of either.
    EXPECT_EQ(send("Rename", VVValue(s("a"), s("b"))), kVVErrGeneric);
    EXPECT_EQ(send("Order", VVValue(s("b"), s("b"))), kVVErrGeneric);
    EXPECT_TRUE(events().empty());
    // Without input Delete takes the current item, which is a since the Move. Afterwards no item
    // is current, hence position 0 and no name.
    ASSERT_EQ(send("Delete"), kVVErrNone);
    EXPECT_EQ(events(), (Events{"names [sb]", "value [u0 s]"}));
}

TEST_F(VVPresetManagerEditingTest, CopyAppendsACopyAndMovesIt) {
    makePresets({"a", "b", "c"});
    // With only a source given, the copy is named after it with " - copy", goes to the end and
    // becomes current.
    ASSERT_EQ(send("Copy", VVValue(s("a"))), kVVErrNone);
    EXPECT_EQ(state(), "sa sb sc sa - copy | u4 sa - copy");
    const VVObject copy = presetNamed("a - copy");
    ASSERT_TRUE(copy.valid());
    EXPECT_EQ(get(copy, "name"), "sa - copy");
    EXPECT_EQ(get(copy, "address"), "s/voice");
    // The lines are equal but the scripts are two, so a later change to the script of one preset
    // does not reach the other.
    EXPECT_EQ(storedLinesOf(copy), storedLinesOf(presetNamed("a")));
    EXPECT_NE(VVPreset::of(copy)->getScript(), VVPreset::of(presetNamed("a"))->getScript());

    // The third element is a position in the list. A whole number in floating point will do, so
    // 1.0 puts d first.
    ASSERT_EQ(send("Copy", VVValue(s("b"), s("d"), 1.0)), kVVErrNone);
    EXPECT_EQ(state(), "sd sa sb sc sa - copy | u1 sd");
    events().clear();
    // The copy is made and appended before its destination is looked at. With x as destination
    // only the move fails, so the answer is an error although e is listed, current and announced.
    EXPECT_EQ(send("Copy", VVValue(s("b"), s("e"), s("x"))), kVVErrGeneric);
    EXPECT_EQ(state(), "sd sa sb sc sa - copy se | u6 se");
    EXPECT_EQ(events(), (Events{"names [sd sa sb sc sa - copy se]", "value [u6 se]"}));

    // Refused with nothing made: onto a listed name, a name that is not a
    // symbol, an unknown source.
    const struct {
        const char* label;
        VVValue input;
    } refused[] = {
        {"onto a listed name", VVValue(s("b"), s("a"))},
        {"a number for a name", VVValue(s("b"), 3)},
        {"unknown source", VVValue(s("x"))},
        {"position past the end", VVValue(9)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.label);
        events().clear();
        EXPECT_EQ(send("Copy", c.input), kVVErrGeneric);
        // Nothing may be left of a refused copy, so every row expects the list as it stood after e
        // was added.
        EXPECT_EQ(attribute("names"), "sd sa sb sc sa - copy se");
        EXPECT_TRUE(events().empty());
    }
    EXPECT_EQ(get(presetNamed("a"), "name"), "sa");
}

TEST_F(VVPresetManagerEditingTest, InterpolateSetsTheParametersBetweenTwoPresets) {
    ASSERT_EQ(command(a, 0.0), kVVErrNone);
    ASSERT_EQ(command(b, 0.0), kVVErrNone);
    makePresets({"low"});
    ASSERT_EQ(command(a, 10.0), kVVErrNone);
    ASSERT_EQ(command(b, 1.0), kVVErrNone);
    // The value of a is 0 in low and 10 in high, so a ratio r between them gives 10 times r. The
    // preset other makes a third position and is the current one, being made last.
    makePresets({"high", "other"});
    struct Case {
        const char* label;
        VVValue input;
        VVErr answer;
        const char* a;
    };
    // From position 1 to 2, a ratio of 0.25 gives 2.5; from 2 to 1 it starts at 10 and gives 7.5.
    // Refused rows expect 1.0, which the last accepted row left. The ratio must be a
    // floating-point number, so the integer 1 is refused, and both presets must be given in the
    // same way, by name or by position.
    const Case cases[] = {
        {"by name", VVValue(s("low"), s("high"), 0.5), kVVErrNone, "f5.000000"},
        {"by position", VVValue(1, 2, 0.25), kVVErrNone, "f2.500000"},
        {"by whole float64 positions", VVValue(2.0, 1.0, 0.25), kVVErrNone, "f7.500000"},
        {"ratio in single precision", VVValue(s("low"), s("high"), 0.1), kVVErrNone,
         "f1.000000"},
        {"int32 ratio", VVValue(s("low"), s("high"), 1), kVVErrGeneric, "f1.000000"},
        {"position zero", VVValue(0, 1, 0.5), kVVErrGeneric, "f1.000000"},
        {"position past the end", VVValue(1, 4, 0.5), kVVErrGeneric, "f1.000000"},
        {"unknown name", VVValue(s("low"), s("x"), 0.5), kVVErrGeneric, "f1.000000"},
        {"name and position", VVValue(s("low"), 2, 0.5), kVVErrGeneric, "f1.000000"},
        {"two elements", VVValue(s("low"), s("high")), kVVErrGeneric, "f1.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        events().clear();
        EXPECT_EQ(send("Interpolate", c.input), c.answer);
        // Drops the type letter to compare numbers. The tolerance is needed because 0.1 in single
        // precision is not exactly 0.1.
        EXPECT_NEAR(std::stod(get(a, "value").substr(1)), std::stod(std::string(c.a).substr(1)),
                    1e-6);
        // A blend sets parameters only: the list, its position and the current item stay as they
        // were, so there is nothing to announce.
        EXPECT_TRUE(events().empty());
        EXPECT_EQ(attribute("current"), "sother");
    }
    // 0.1 is handed on as the single-precision ratio, not rounded further.
    ASSERT_EQ(send("Interpolate", VVValue(s("low"), s("high"), 0.1)), kVVErrNone);
    VVValue value;
    ASSERT_EQ(a.instance()->getAttributeValue(s("value"), value), kVVErrNone);
    // The product is about 1.000000015, which a text with six decimals shows as 1.000000. Only the
    // double itself tells the two apart.
    EXPECT_DOUBLE_EQ(value[0].as<double>(), 10.0 * static_cast<double>(0.1f));
}

TEST_F(VVPresetManagerEditingTest, MixSetsTheWeightedMean) {
    ASSERT_EQ(command(a, 0.0), kVVErrNone);
    makePresets({"p0"});
    ASSERT_EQ(command(a, 4.0), kVVErrNone);
    // The value of a is 0 in p0 and 4 in p4. The other presets bring the list to five, so position
    // 7 lies outside it.
    makePresets({"p4", "q", "r", "t"});
    struct Case {
        const char* label;
        VVValue input;
        VVErr answer;
        const char* a;
    };
    // The input is pairs of preset and factor: 0 times 0.75 plus 4 times 0.25 gives 1. An odd
    // count or a position outside the list refuses the whole mix, while an unknown name or an
    // integer factor drops just its own pair. The mean is taken over the pairs that remain, so p4
    // alone with 0.5 gives 4 and not 2.
    const Case cases[] = {
        {"two by name", VVValue(s("p0"), 0.75, s("p4"), 0.25), kVVErrNone, "f1.000000"},
        {"by position", VVValue(1, 0.5, 2.0, 0.5), kVVErrNone, "f2.000000"},
        {"odd count", VVValue(s("p0"), 0.5, s("p4")), kVVErrGeneric, "f2.000000"},
        {"position outside", VVValue(s("p0"), 0.25, 7, 0.75), kVVErrGeneric, "f2.000000"},
        {"unknown name skipped", VVValue(s("p4"), 0.5, s("x"), 0.5), kVVErrNone, "f4.000000"},
        {"int32 factor skipped", VVValue(s("p0"), 1, s("p4"), 0.5), kVVErrNone, "f4.000000"},
        {"nothing", VVValue(), kVVErrGeneric, "f4.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(send("Mix", c.input), c.answer);
        EXPECT_EQ(get(a, "value"), c.a);
    }
}
