// The message "Command" and the typed commands, without ramps: parsing by
// type, coercion, repetitions, dictionaries passed by pointer, Inc and Dec.
#include "VVData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "VVDataCommand.h"
#include "VVDataTestSupport.h"
#include "VVDictionaryBase.h"

namespace {

// Sends commands, "Inc" and "Dec" to data objects of each type and checks the answer, the host and
// "value" output and the stored value. Some tests compare with tables of expected text; others
// give two equally prepared probes the same command in two forms and require the same outcome,
// without stating what it is. Where a ramp could start, the drive is set to "none" or the ramp
// time is 0, so results are there when the call returns. As take() empties the log, it is called
// after the preparation and before the command under test.
class VVDataTypedCommandTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VVStartModularForTests(ZELMIO_TEST_EXTENSIONS_DIR); }
};

/// A "decimal" given one number takes a road of its own; [x, "ramp", 0] takes
/// the general one and must come to the same: the same answers, outputs and
/// stored values, step by step, for every clip mode and filter setting.
TEST_F(VVDataTypedCommandTest, OneNumberToADecimalMatchesTheGeneralRoad) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The order matters, since both probes keep their state from one input to the next. Equal
    // neighbours such as 0.5, 0.5 meet the repetitions filter, and 7 as uint64 followed by 7.0
    // repeats a number in another element type. The others lie outside the ranges or are not
    // finite.
    const VVValue inputs[] = {
        VVValue(0.5),  VVValue(0.5),
        VVValue(1.5),  VVValue(1.5),
        VVValue(-2.0), VVValue(3),
        VVValue(1.0),  VVValue(0.25f),
        VVValue(nan),  VVValue(inf),
        VVValue(-inf), VVValue(std::uint64_t{7}),
        VVValue(7.0),  VVValue(std::int8_t{-1}),
        VVValue(0.75), VVValue(0.75),
    };
    // A normal range, a reversed one, one without width, one with a single bound and an empty one.
    // The last four give the clip modes no proper interval, and both roads must still agree.
    const VVValue boundsCases[] = {VVValue(0.0, 1.0), VVValue(1.0, 0.0), VVValue(2.0, 2.0),
                                   VVValue(0.25), VVValue()};
    for (const char* mode : {"none", "low", "high", "both", "wrap", "fold"})
        for (const VVValue& bounds : boundsCases)
            for (const bool filter : {false, true}) {
                SCOPED_TRACE(std::string(mode) + " " + kinds(bounds) + (filter ? " filter" : ""));
                // One pair serves all inputs of a combination, so a difference in stored state
                // would also show in later steps.
                VVDataProbe road("parameter", "decimal");
                VVDataProbe general("parameter", "decimal");
                for (VVDataProbe* probe : {&road, &general}) {
                    ASSERT_EQ(probe->set("rangeBounds", bounds), kVVErrNone);
                    ASSERT_EQ(probe->set("rangeClipmode", VVValue(VVSymbol(mode))), kVVErrNone);
                    ASSERT_EQ(probe->set("repetitionsFilter", VVValue(filter)), kVVErrNone);
                    probe->take();
                }
                for (const VVValue& input : inputs) {
                    SCOPED_TRACE(kinds(input));
                    // Turns the input x into [x ramp 0]. The time of 0 leaves nothing to ramp, but
                    // the three elements keep the command off the road for a single number.
                    VVValue ramped(input);
                    ramped.append(kVVSym_ramp);
                    ramped.append(std::int32_t{0});
                    EXPECT_EQ(road.command(input), general.command(ramped));
                    // Both sides are text, so a NaN matches a NaN here; compared as doubles they
                    // would always differ.
                    EXPECT_EQ(road.take(), general.take());
                    EXPECT_EQ(road.get("value"), general.get("value"));
                }
                // Inactive, both refuse alike.
                for (VVDataProbe* probe : {&road, &general})
                    ASSERT_EQ(probe->set("active", VVValue(false)), kVVErrNone);
                // Differs from the last input, 0.75, so that without clipping it is the inactive
                // state and not the filter that holds the command back.
                VVValue ramped(0.125, kVVSym_ramp, std::int32_t{0});
                EXPECT_EQ(road.command(VVValue(0.125)), general.command(ramped));
                EXPECT_EQ(road.take(), general.take());
            }
}

TEST_F(VVDataTypedCommandTest, EachTypeTakesItsCommand) {
    struct Case {
        const char* type; ///< null for generic
        VVValue command;
        const char* output; ///< null when nothing is output
    };
    // Integers are cut toward zero: 2.9 gives 2 and -2.9 gives -2. An element that is already an
    // integer keeps its width, so an int16 5 comes out as h5 and not i5. A symbol counts as 0 for
    // numeric types, and all of them but "array" use just the first element. A boolean tests for
    // non-zero without cutting first, so 0.2 is true. The "none" row does output, but an empty
    // value: "host " and "value " with nothing behind them.
    const Case cases[] = {
        {"integer", VVValue(2.9), "i2"},
        {"integer", VVValue(2.9, 3.1), "i2"},
        {"integer", VVValue(-2.9), "i-2"},
        {"integer", VVValue(true), "i1"},
        {"integer", VVValue(VVSymbol("a")), "i0"},
        {"integer", VVValue(std::int16_t{5}), "h5"},
        {"decimal", VVValue(3), "f3"},
        {"decimal", VVValue(1, 2), "f1"},
        {"decimal", VVValue(true), "f1"},
        {"decimal", VVValue(VVSymbol("a")), "f0"},
        {"array", VVValue(1, true, VVSymbol("x"), 2), "f1 f1 f0 f2"},
        // Only the numeric types read a unit or a ramp in a flat command.
        {"decimal", VVValue(0.5, VVSymbol("cm")), "f0.5"},
        {"string", VVValue(VVSymbol("hello"), VVSymbol("world")), "shello"},
        {"string", VVValue(0.5, kVVSym_ramp, 100), "s0.500000"},
        {"boolean", VVValue(0.2), "b1"},
        {"boolean", VVValue(0, kVVSym_ramp, 100), "i0"}, // three elements: no boolean
        {nullptr, VVValue(0.5, kVVSym_ramp, 100), "f0.5 sramp i100"},
        {nullptr, VVValue(), "f0"},
        {"none", VVValue(7, 8), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type ? c.type : "generic") + " " + kinds(c.command));
        VVDataProbe probe("message", c.type);
        probe.take();
        // Some rows' commands are refused; what reaches the host is checked.
        (void)probe.command(c.command);
        EXPECT_EQ(probe.take(),
                  (Log{std::string("host ") + c.output, std::string("value ") + c.output}));
    }
}

TEST_F(VVDataTypedCommandTest, CommandsFilterRepetitionsOfTheirOwnKind) {
    struct Case {
        const char* type;
        VVValue first;
        VVValue repeated;
    };
    // Except in the generic row, the commands differ as sent and become equal only through the
    // type: 5 is true, [a b] is cut to a, and 4.9 to 4. The filter therefore has to compare the
    // converted value, not the command.
    const Case cases[] = {
        {"boolean", VVValue(true), VVValue(5)},
        {"string", VVValue(VVSymbol("a")), VVValue(VVSymbol("a"), VVSymbol("b"))},
        {nullptr, VVValue(1, 2), VVValue(1, 2)},
        {"integer", VVValue(4), VVValue(4.9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type ? c.type : "generic");
        VVDataProbe probe("message", c.type);
        ASSERT_EQ(probe.set("repetitionsFilter", VVValue(true)), kVVErrNone);
        ASSERT_EQ(probe.command(c.first), kVVErrNone);
        probe.take();
        // A repetition that is held back counts as success; only the empty log tells it from a
        // command that was output.
        EXPECT_EQ(probe.command(c.repeated), kVVErrNone);
        EXPECT_TRUE(probe.take().empty());
    }
}

TEST_F(VVDataTypedCommandTest, DictionaryByPointerMustBeALiveCommandDictionary) {
    VVDataProbe probe("message", "array");
    probe.take();
    // Any dictionary of the schema, whoever made it.
    VVCommandDictionary command;
    VVDictionaryBase plain;
    // The cast gives both pointers one type, which the braced list needs. Both rounds expect the
    // same result, so the schema decides and not the class of the dictionary.
    for (VVDictionaryBase* dictionary : {static_cast<VVDictionaryBase*>(&command), &plain}) {
        EXPECT_EQ(kVVErrNone, dictionary->setValue(VVValue(1, 2, VVSymbol("x"))));
        EXPECT_EQ(kVVErrNone, dictionary->setSchema(kVVSym_command));
        EXPECT_EQ(probe.command(VVValue(static_cast<void*>(dictionary))), kVVErrNone);
        EXPECT_EQ(probe.take(), (Log{"host f1 f2 f0", "value f1 f2 f0"}));
        EXPECT_EQ(dictionary->getSize(), 2u); // the caller's, untouched
    }

    // Alive and a command dictionary by class, but with another schema, so it must be refused.
    VVCommandDictionary other;
    EXPECT_EQ(kVVErrNone, other.setValue(VVValue(5)));
    EXPECT_EQ(kVVErrNone, other.setSchema(VVSymbol("preset")));
    double number = 5.0;
    // The address is taken before reset() ends the dictionary. Following it afterwards would be
    // undefined behaviour, so the receiver has to judge the pointer before reading through it.
    VVPooledDictionary deleted(new VVCommandDictionary);
    void* gone = deleted.get();
    deleted.reset();
    auto deletedPlain = std::make_unique<VVDictionaryBase>();
    // Carries the right schema, so that its deletion is the only reason left to refuse it.
    EXPECT_EQ(kVVErrNone, deletedPlain->setSchema(kVVSym_command));
    void* gonePlain = deletedPlain.get();
    deletedPlain.reset();
    // Both deleted dictionaries are gone before the loop starts, so their addresses are stale even
    // if the second was given the memory of the first. A pointer to a double and a null pointer
    // get the same answer, and none of the five causes output.
    for (void* pointer : {static_cast<void*>(&other), static_cast<void*>(&number), gone, gonePlain,
                          static_cast<void*>(nullptr)}) {
        EXPECT_EQ(probe.command(VVValue(pointer)), kVVErrInvalidValue);
        EXPECT_TRUE(probe.take().empty());
    }
}

// Commands that cannot name a unit or a ramp are taken whole without the
// parser: each must do exactly what its parsed dictionary does.
TEST_F(VVDataTypedCommandTest, UnparsedCommandsMatchTheirParsedDictionaries) {
    // Lone elements, among them the words "cm" and "ramp" with no number before them, stand beside
    // real unit and ramp commands. The latter check that the shortcut is not taken where the
    // parser is needed.
    const VVValue commands[] = {
        VVValue(),
        VVValue(0.5),
        VVValue(VVSymbol("cm")),
        VVValue(kVVSym_ramp),
        VVValue(true),
        VVValue(std::uint16_t{9}),
        VVValue(0.5, VVSymbol("cm")),
        VVValue(0.5, kVVSym_ramp, 100),
        VVValue(VVSymbol("a"), VVSymbol("b"), 3),
    };
    const char* const types[] = {"integer", "decimal", "array", "string",
                                 "boolean", "none",    nullptr};
    for (const char* type : types) {
        for (const VVValue& command : commands) {
            SCOPED_TRACE(std::string(type ? type : "generic") + " " + kinds(command));
            VVDataProbe flat("message", type);
            VVDataProbe parsed("message", type);
            // The numeric types install the drive "max", with which [0.5 ramp 100] would run over
            // time. Without a drive both probes reach the target within the call.
            EXPECT_EQ(kVVErrNone, flat.set("rampDrive", VVValue(kVVSym_none)));
            EXPECT_EQ(kVVErrNone, parsed.set("rampDrive", VVValue(kVVSym_none)));
            flat.take();
            parsed.take();
            const std::string typeName = parsed.get("type");
            // Tells the parser whether it may read a unit or a ramp. The names carry the "s" that
            // the probe's text puts before symbols.
            const bool numeric =
                typeName == "sinteger" || typeName == "sdecimal" || typeName == "sarray";
            // A string object uses only the first element of a flat command, so [0.5 ramp 100]
            // must be parsed as 0.5 alone to match. The test for empty keeps command[0] from being
            // read when there is none.
            const VVValue input =
                typeName == "sstring" && !command.empty() ? VVValue(command[0]) : command;
            // The test owns the parsed dictionary and passes a bare pointer, so it must stay alive
            // until the command has returned.
            const std::unique_ptr<VVDictionaryBase> dictionary(VVDataParseCommand(input, numeric));
            // The parser's dictionaries are command dictionaries: by pointer.
            EXPECT_EQ(flat.command(command),
                      parsed.command(VVValue(static_cast<void*>(dictionary.get()))));
            EXPECT_EQ(flat.take(), parsed.take());
            EXPECT_EQ(flat.get("value"), parsed.get("value"));
        }
    }
}

TEST_F(VVDataTypedCommandTest, CommandsOfAnInactiveOrBusyDataAreRefused) {
    for (const char* type : {"integer", "boolean", "string", "none"}) {
        SCOPED_TRACE(type);
        VVDataProbe probe("message", type);
        ASSERT_EQ(probe.set("active", VVValue(false)), kVVErrNone);
        EXPECT_EQ(probe.command(VVValue(1)), kVVErrGeneric);
        // Inc and Dec pass the refusal on.
        if (std::string(type) != "string") {
            EXPECT_EQ(probe.send("Inc"), kVVErrGeneric);
        }
    }
}

TEST_F(VVDataTypedCommandTest, IncAndDecStepTheCurrentValue) {
    struct Case {
        const char* type; ///< null for generic
        VVValue start;
        VVValue step; ///< empty: the default
        const char* message;
        VVValue arguments;
        const char* output;
    };
    // The new value is start plus or minus argument times step, with an argument of 1 if none is
    // given. For a decimal with its step of 0.1, Dec 2 gives 0.5 - 2 * 0.1 = 0.3 and Inc 2.5 gives
    // 1.0 + 0.25 = 1.25. The integer row cuts at the end: 3 - 2.5 = 0.5 gives 0, whereas cutting
    // 2.5 to 2 first would give 1. Generic values are stepped as floats, a symbol counting as 0,
    // and 2^63 must be read as unsigned to stay positive.
    const Case cases[] = {
        {"decimal", VVValue(0.5), VVValue(), "Inc", VVValue(), "f0.6"},
        {"decimal", VVValue(0.5), VVValue(), "Dec", VVValue(2), "f0.3"},
        {"decimal", VVValue(1.0), VVValue(), "Inc", VVValue(2.5), "f1.25"},
        {"decimal", VVValue(0.5), VVValue(), "Inc", VVValue(1, 2), "f0.6"},
        {"decimal", VVValue(0.5), VVValue(), "Inc", VVValue(3, VVSymbol("fast"), 100), "f0.8"},
        // Without a ramp the ramp suffix is set at once.
        {"decimal", VVValue(0.5), VVValue(), "Inc", VVValue(2, kVVSym_ramp, 1000), "f0.7"},
        // An argument of another kind takes no step: the command is a bang.
        {"decimal", VVValue(0.5), VVValue(), "Inc", VVValue(1.0f), "f0.5"},
        {"decimal", VVValue(0.5), VVValue(), "Inc", VVValue(std::int16_t{1}), "f0.5"},
        {"array", VVValue(0, 10, 20), VVValue(1), "Inc", VVValue(), "f1 f11 f21"},
        {nullptr, VVValue(VVSymbol("s"), 4), VVValue(1), "Inc", VVValue(), "f1 f5"},
        {nullptr, VVValue(true, std::uint64_t{1} << 63), VVValue(1), "Dec", VVValue(),
         "f0 f9.223372037e+18"},
        {"integer", VVValue(3), VVValue(), "Inc", VVValue(), "i4"},
        {"integer", VVValue(3), VVValue(), "Dec", VVValue(2.5), "i0"},
        {"boolean", VVValue(0), VVValue(), "Inc", VVValue(), "b1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type ? c.type : "generic") + " " + c.message + " " +
                     kinds(c.arguments));
        VVDataProbe probe("message", c.type);
        ASSERT_EQ(probe.set("rampDrive", VVValue(kVVSym_none)), kVVErrNone);
        ASSERT_EQ(probe.command(c.start), kVVErrNone);
        // An empty step keeps the one the type installed, 0.1 for a decimal and 1 for an integer
        // or boolean.
        if (!c.step.empty()) {
            ASSERT_EQ(probe.set("valueStepsize", c.step), kVVErrNone);
        }
        // Drops the output of the start value, which would otherwise precede that of Inc or Dec.
        probe.take();
        EXPECT_EQ(probe.send(c.message, c.arguments), kVVErrNone);
        EXPECT_EQ(probe.take(),
                  (Log{std::string("host ") + c.output, std::string("value ") + c.output}));
    }
}

TEST_F(VVDataTypedCommandTest, IncAndDecRefuseStringsAndEmptySteps) {
    VVDataProbe strings("message", "string");
    ASSERT_EQ(strings.command(VVValue(VVSymbol("a"))), kVVErrNone);
    strings.take();
    EXPECT_EQ(strings.send("Inc"), kVVErrGeneric);
    EXPECT_EQ(strings.send("Dec"), kVVErrGeneric);
    // A refused step must leave no trace: nothing in the log, and the stored symbol as it was.
    EXPECT_TRUE(strings.take().empty());
    EXPECT_EQ(strings.get("value"), "sa");

    VVDataProbe trigger("message", "none"); // its step size is empty
    EXPECT_EQ(trigger.send("Inc"), kVVErrGeneric);
    EXPECT_TRUE(trigger.take().empty());
}

} // namespace
