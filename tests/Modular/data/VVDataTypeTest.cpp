// Type switching: what each type installs and resets, and the Init methods
// with their notifications.
#include "VVData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "VVDataTestSupport.h"

namespace {

// Switches the "type" of data objects and sends them "Init", then compares what they show and what
// they give out with expected text. The tests work on a VVDataProbe, which sets and reads
// attributes and collects host calls and notifications in a log. Reading the log with take() also
// empties it, so a test calls take() just before the step it checks, to drop what the preparation
// logged. The attributes a type resets are read through state(), which joins them into one line.
// Extensions are loaded once for the suite, while data objects are made anew in each test.
class VVDataTypeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VVStartModularForTests(ZELMIO_TEST_EXTENSIONS_DIR); }
};

/// What a data object shows of its type's resets.
std::string state(VVDataProbe& probe) {
    // Despite its name this is shown: getValueDefault() fills it and it becomes the second field
    // of the text.
    VVValue ignored;
    // EXPECT and not ASSERT, because an ASSERT returns without a value and so cannot stand in a
    // function that returns a string.
    EXPECT_EQ(kVVErrNone, probe.data().getValueDefault(ignored));
    // The order is type, default, step size, range, ramp drive, element type of "value", instance
    // bounds; expected strings must follow it. An empty attribute leaves nothing between its bars,
    // as in "snone |  |  |  | snone | none | h0 h-1". The letter before each number is part of the
    // comparison, so i0 and f0 differ.
    return probe.get("type") + " | " + kinds(ignored) + " | " + probe.get("valueStepsize") + " | " +
           probe.get("rangeBounds") + " | " + probe.get("rampDrive") + " | " +
           probe.object.attributeType(kVVSym_value).c_str() + " | " + probe.get("instanceBounds");
}

TEST_F(VVDataTypeTest, EachTypeInstallsItsValuesOnAFreshDataObject) {
    struct Case {
        const char* type;
        const char* state;
    };
    // The three numeric types get a step, a range and the drive "max". The string and none rows
    // show that a fresh object has no step or range of its own, since these types leave both
    // empty.
    const Case cases[] = {
        {"integer", "sinteger | i0 | i1 | H0 H1 | smax | int32 | h0 h-1"},
        {"decimal", "sdecimal | f0 | f0.1 | f0 f1 | smax | float64 | h0 h-1"},
        {"array", "sarray | f0 | f0.1 | f0 f1 | smax | float64 | h0 h-1"},
        {"string", "sstring | snone |  |  | snone | symbol | h0 h-1"},
        {"boolean", "sboolean | i0 | i1 | i0 i1 | snone | boolean | h0 h-1"},
        {"none", "snone |  |  |  | snone | none | h0 h-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        VVDataProbe probe;
        probe.observe("type");
        probe.take();
        ASSERT_EQ(probe.set("type", VVValue(VVSymbol(c.type))), kVVErrNone);
        EXPECT_EQ(state(probe), c.state);
        // One line only: the default value that came with the type reaches neither the host nor
        // the observers of "value".
        EXPECT_EQ(probe.take(), Log{std::string("type s") + c.type});
        EXPECT_EQ(probe.get("initialized"), "b0"); // a type change outputs nothing
    }
}

TEST_F(VVDataTypeTest, ResetsKeepWhatTheUserOrAnEarlierTypeSet) {
    VVDataProbe probe;
    ASSERT_EQ(probe.set("type", VVValue(kVVSym_integer)), kVVErrNone);
    ASSERT_EQ(probe.set("type", VVValue(kVVSym_decimal)), kVVErrNone);
    // Step and range stay i1 and H0 H1 from the integer type, where a fresh decimal shows f0.1 and
    // f0 f1: a type fills them only while they are empty. The default and the element type do
    // follow the new type.
    EXPECT_EQ(state(probe), "sdecimal | f0 | i1 | H0 H1 | smax | float64 | h0 h-1");

    VVDataProbe strings;
    ASSERT_EQ(strings.set("rangeBounds", VVValue(VVSymbol("a"), VVSymbol("b"))), kVVErrNone);
    ASSERT_EQ(strings.set("valueStepsize", VVValue(0.5)), kVVErrNone);
    ASSERT_EQ(strings.set("type", VVValue(VVSymbol("string"))), kVVErrNone);
    EXPECT_EQ(state(strings), "sstring | snone | f0.5 | sa sb | snone | symbol | h0 h-1");

    VVDataProbe driven("parameter", "decimal");
    // A drive set by hand survives the change from decimal to integer, which would otherwise show
    // "max". The change to boolean replaces it with "none" all the same.
    ASSERT_EQ(driven.set("rampDrive", VVValue(VVSymbol("system"))), kVVErrNone);
    ASSERT_EQ(driven.set("type", VVValue(kVVSym_integer)), kVVErrNone);
    EXPECT_EQ(driven.get("rampDrive"), "ssystem");
    ASSERT_EQ(driven.set("type", VVValue(VVSymbol("boolean"))), kVVErrNone);
    EXPECT_EQ(driven.get("rampDrive"), "snone");
}

TEST_F(VVDataTypeTest, SameTypeChangesNothingAndOtherNamesMakeItGeneric) {
    VVDataProbe probe("parameter", "decimal");
    ASSERT_EQ(probe.command(VVValue(0.5)), kVVErrNone);
    probe.observe("type");
    probe.take();
    // An equal type stops the setter early. Without that, the stored 0.5 would be reset, as it is
    // by the next call.
    EXPECT_EQ(probe.set("type", VVValue(kVVSym_decimal)), kVVErrNone);
    EXPECT_EQ(probe.get("value"), "f0.5");
    EXPECT_TRUE(probe.take().empty());
    // Not equal to [decimal]: the row is applied again and notified as given.
    EXPECT_EQ(probe.set("type", VVValue(kVVSym_decimal, 3)), kVVErrNone);
    EXPECT_EQ(probe.get("value"), "f0");
    EXPECT_EQ(probe.take(), Log{"type sdecimal i3"});

    struct Case {
        const char* name;
        VVValue type;
    };
    // These are answered with an error, yet the object does change: it becomes generic, with a
    // float64 value and no drive, and nobody is notified. Step i1 and range 2 to 7 remain from
    // before. A caller must not take the error to mean that the old type is still in force.
    const Case refused[] = {
        {"generic", VVValue(kVVSym_generic)},
        {"unknown", VVValue(VVSymbol("colour"))},
        {"not a symbol", VVValue(4)},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        VVDataProbe integer("parameter", "integer");
        ASSERT_EQ(integer.set("rangeBounds", VVValue(2, 7)), kVVErrNone);
        integer.observe("type");
        integer.take();
        EXPECT_EQ(integer.set("type", c.type), kVVErrGeneric);
        EXPECT_EQ(state(integer), "sgeneric | f0 | i1 | i2 i7 | snone | float64 | h0 h-1");
        EXPECT_TRUE(integer.take().empty());
    }
    VVDataProbe fresh;
    EXPECT_EQ(fresh.set("type", VVValue(kVVSym_generic)), kVVErrNone); // already generic
}

TEST_F(VVDataTypeTest, InitCommandsTheDefaultAndNotifiesInitialized) {
    struct Case {
        const char* name;
        const char* service;
        const char* type;
        VVValue defaultValue;
        bool active;
        Log log;
    };
    // With the service "parameter" a successful Init notifies "initialized" twice, as i1 before
    // the output and as b1 after it; "message" and "return" give only the b1. A default that is
    // refused, missing or not commanded leaves a single b0 and no i1, so the default is judged
    // before the first notification.
    const Case cases[] = {
        {"parameter decimal",
         "parameter",
         "decimal",
         VVValue(0.5),
         true,
         {"initialized i1", "host f0.5", "value f0.5", "initialized b1"}},
        {"message decimal",
         "message",
         "decimal",
         VVValue(0.5),
         true,
         {"host f0.5", "value f0.5", "initialized b1"}},
        {"decimal refuses a symbol",
         "parameter",
         "decimal",
         VVValue(VVSymbol("a")),
         true,
         {"initialized b0"}},
        {"integer truncates",
         "parameter",
         "integer",
         VVValue(0.5),
         true,
         {"initialized i1", "host i0", "value i0", "initialized b1"}},
        {"integer refuses a symbol",
         "parameter",
         "integer",
         VVValue(VVSymbol("a")),
         true,
         {"initialized b0"}},
        {"boolean",
         "return",
         "boolean",
         VVValue(3),
         true,
         {"host b1", "value b1", "initialized b1"}},
        {"boolean refuses a symbol",
         "return",
         "boolean",
         VVValue(VVSymbol("a")),
         true,
         {"initialized b0"}},
        {"string",
         "parameter",
         "string",
         VVValue(VVSymbol("a")),
         true,
         {"initialized i1", "host sa", "value sa", "initialized b1"}},
        {"array",
         "message",
         "array",
         VVValue(1, 2),
         true,
         {"host f1 f2", "value f1 f2", "initialized b1"}},
        {"generic",
         "message",
         nullptr,
         VVValue(1, VVSymbol("x")),
         true,
         {"host i1 sx", "value i1 sx", "initialized b1"}},
        {"none commands nothing", "parameter", "none", VVValue(1), true, {"initialized b0"}},
        {"no default", "parameter", "decimal", VVValue(), true, {"initialized b0"}},
        {"inactive", "parameter", "decimal", VVValue(0.5), false, {"initialized b0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VVDataProbe probe(c.service, c.type);
        // The setter takes even a symbol for a decimal; the default is only refused when Init uses
        // it.
        ASSERT_EQ(probe.data().setValueDefault(c.defaultValue), kVVErrNone);
        ASSERT_EQ(probe.set("active", VVValue(c.active)), kVVErrNone);
        probe.take();
        // Init answers kVVErrNone in the failing rows too. Whether it worked can only be told from
        // the last "initialized" notification.
        EXPECT_EQ(probe.send("Init"), kVVErrNone);
        EXPECT_EQ(probe.take(), c.log);
    }
}

TEST_F(VVDataTypeTest, InitIsNeverARepetition) {
    VVDataProbe probe("parameter", "decimal");
    ASSERT_EQ(probe.set("repetitionsFilter", VVValue(true)), kVVErrNone);
    ASSERT_EQ(probe.set("valueDefault", VVValue(0.25)), kVVErrNone);
    // Makes the stored value equal to the default while the filter is on, so that a plain command
    // of 0.25 would be held back. Init must still output it.
    ASSERT_EQ(probe.command(VVValue(0.25)), kVVErrNone);
    probe.take();
    EXPECT_EQ(probe.send("Init"), kVVErrNone);
    EXPECT_EQ(probe.take(), (Log{"initialized i1", "host f0.25", "value f0.25", "initialized b1"}));
    // A trigger is only output when commanded.
    VVDataProbe trigger("message", "none");
    EXPECT_EQ(trigger.send("Init"), kVVErrNone);
    EXPECT_EQ(trigger.take(), Log{"initialized b0"});
}

} // namespace

namespace {

TEST_F(VVDataTypeTest, CommandsFollowTheTypeSetLast) {
    // Each data object goes through an earlier type first: the command must
    // be handled as the last type says, not as the first.
    struct Case {
        const char* first;
        const char* last;
        VVValue command;
        const char* value;
    };
    // Each command gives a different result under the first type: 0.75 would stay f0.75 if the
    // decimal handling were left in place, but the integer type cuts it to i0. Likewise [0.25 0.5]
    // keeps one element as a decimal and two as an array.
    const Case cases[] = {
        {"decimal", "integer", VVValue(0.75), "i0"},
        {"integer", "decimal", VVValue(0.75), "f0.75"},
        {"decimal", "array", VVValue(0.25, 0.5), "f0.25 f0.5"},
        {"array", "decimal", VVValue(0.25, 0.5), "f0.25"},
        {"decimal", "string", VVValue(VVSymbol("word")), "sword"},
        {"string", "decimal", VVValue(std::int32_t{1}), "f1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.last);
        VVDataProbe probe("parameter", c.first);
        ASSERT_EQ(probe.set("type", VVValue(VVSymbol(c.last))), kVVErrNone);
        // Must come after the type change, because a type may install a drive itself. Without a
        // drive the command sets the value at once and it can be read on the next line.
        EXPECT_EQ(kVVErrNone, probe.set("rampDrive", VVValue(kVVSym_none)));
        EXPECT_EQ(probe.command(c.command), kVVErrNone);
        EXPECT_EQ(probe.get("value"), c.value);
    }
}

} // namespace
