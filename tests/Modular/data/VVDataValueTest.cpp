// Typed value setting: clipping, the repetition filter, the order of the
// output, the kinds each setter refuses, and the re-entry guard.
#include "VVData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "VVDataTestSupport.h"

namespace {

// These tests send values to a data object by three routes, the "value" attribute, the command and
// the typed setters, and check what comes back. A row usually builds its own VVDataProbe, sets the
// range or other attributes, empties the probe's log with take(), then sends the input. The
// returned error, the logged output and the value read back with get() are compared separately,
// because a call can be refused and still output something. Values are compared as text that
// carries the element type, so a right number of the wrong type fails. The one state outside the
// probes is sReentryAnswer, which the last test resets for each type.
class VVDataValueTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, because the probes need the started
    // environment when they are constructed.
    static void SetUpTestSuite() { VVStartModularForTests(ZELMIO_TEST_EXTENSIONS_DIR); }
};

// The expected text is a letter for the element type followed by the value, with a space between
// elements: f is double, F float, i int, b bool, s symbol, and c, C, H and L are the int8, uint8,
// uint16 and uint64 elements of the generic rows.
TEST_F(VVDataValueTest, ClipsEachNumberInItsOwnType) {
    struct Case {
        const char* type;
        const char* mode;
        // The bounds need not have the type of the input. For an integer, 0.5 and 3.7 become 0 and
        // 3, so an input of 7 is stored as 3.
        VVValue bounds;
        // In generic data each number is clipped and keeps its own type: a uint8 of 200 under an
        // upper bound of 1.0 becomes a uint8 of 1, while the bool beside the clipped -5 passes
        // through as it was.
        VVValue input;
        const char* stored;
    };
    // Wrap takes the distance from the first bound and keeps the remainder over the span: in 0..1,
    // 1.25 gives 0.25 and -0.25 gives 0.75. The edges are not symmetric, as 1.0 goes to 0 but -1.0
    // goes to 1. With bounds 1 and 0 the distance is 0.25 from 1, hence 1.25. Fold mirrors at the
    // bounds and so repeats after twice the span: 2.5 less 2 is 0.5, and 1.25 is reflected to
    // 0.75.
    const Case cases[] = {
        {"decimal", "both", VVValue(0.0, 1.0), VVValue(1.5), "f1"},
        {"decimal", "both", VVValue(0.0, 1.0), VVValue(-3.0), "f0"},
        {"decimal", "low", VVValue(0.0, 1.0), VVValue(-3.0), "f0"},
        {"decimal", "low", VVValue(0.0, 1.0), VVValue(3.0), "f3"},
        {"decimal", "high", VVValue(0.0, 1.0), VVValue(3.0), "f1"},
        {"decimal", "high", VVValue(0.0, 1.0), VVValue(-3.0), "f-3"},
        {"decimal", "wrap", VVValue(0.0, 1.0), VVValue(1.0), "f0"},
        {"decimal", "wrap", VVValue(0.0, 1.0), VVValue(1.25), "f0.25"},
        {"decimal", "wrap", VVValue(0.0, 1.0), VVValue(-0.25), "f0.75"},
        {"decimal", "wrap", VVValue(0.0, 1.0), VVValue(-1.0), "f1"},
        {"decimal", "wrap", VVValue(0.0, 1.0), VVValue(0.5), "f0.5"},
        {"decimal", "fold", VVValue(0.0, 1.0), VVValue(1.0), "f1"},
        {"decimal", "fold", VVValue(0.0, 1.0), VVValue(1.25), "f0.75"},
        {"decimal", "fold", VVValue(0.0, 1.0), VVValue(-0.25), "f0.25"},
        {"decimal", "fold", VVValue(0.0, 1.0), VVValue(2.5), "f0.5"},
        // Reversed bounds: the span is the distance between them.
        {"decimal", "wrap", VVValue(1.0, 0.0), VVValue(1.25), "f1.25"},
        // A point range: wrap and fold give the point, never a NaN.
        {"decimal", "wrap", VVValue(2.0, 2.0), VVValue(7.0), "f2"},
        {"decimal", "fold", VVValue(2.0, 2.0), VVValue(-7.0), "f2"},
        // A mode whose bound is missing, or an unknown mode, clips nothing.
        {"decimal", "high", VVValue(0.0), VVValue(7.0), "f7"},
        {"decimal", "sideways", VVValue(0.0, 1.0), VVValue(7.0), "f7"},
        {"decimal", "none", VVValue(0.0, 1.0), VVValue(7.0), "f7"},
        // Integers: bounds brought into the element's type toward zero.
        {"integer", "both", VVValue(std::uint16_t{0}, std::uint16_t{1}), VVValue(5), "i1"},
        {"integer", "both", VVValue(0.5, 3.7), VVValue(7), "i3"},
        {"integer", "wrap", VVValue(0, 5), VVValue(12), "i2"},
        {"integer", "fold", VVValue(0, 5), VVValue(-3), "i3"},
        // Generic values keep their kinds; only numbers are clipped.
        {"generic", "both", VVValue(0.0, 0.2), VVValue(0.5, VVSymbol("a")), "f0.2 sa"},
        {"generic", "both", VVValue(0.5, 3.5), VVValue(std::int8_t{-5}, true), "c0 b1"},
        {"generic", "both", VVValue(-1.0, 1.0), VVValue(std::uint8_t{200}), "C1"},
        {"generic", "wrap", VVValue(0.0, 5.0), VVValue(std::uint16_t{7}), "H2"},
        {"generic", "fold", VVValue(0.0, 1.0), VVValue(1.25f), "F0.75"},
        {"generic", "both", VVValue(10.0, 20.0), VVValue(std::uint64_t{5}), "L10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.mode + " " + kinds(c.bounds) + " " +
                     kinds(c.input));
        // The probe takes a null type for generic data, so the table's word is turned into null
        // here.
        VVDataProbe probe("parameter", std::string(c.type) == "generic" ? nullptr : c.type);
        // Bounds and mode must be in place before the value arrives, since the clipping under test
        // happens while the value is being set.
        ASSERT_EQ(probe.set("rangeBounds", c.bounds), kVVErrNone);
        ASSERT_EQ(probe.set("rangeClipmode", VVValue(VVSymbol(c.mode))), kVVErrNone);
        probe.take();
        // Clipping is not an error: an input far out of range still answers kVVErrNone.
        EXPECT_EQ(probe.set("value", c.input), kVVErrNone);
        EXPECT_EQ(probe.get("value"), c.stored);
    }
}

// NaN is refused under every clip mode, while an infinity is refused only where the mode cannot
// map it to a number.
TEST_F(VVDataValueTest, NaNAndInfinitiesUnderAClipMode) {
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    // stored null: refused with kVVErrInvalidValue, the value as it was.
    struct Case {
        const char* type; ///< null: generic
        const char* mode;
        VVValue input;
        const char* stored;
    };
    // With bounds 0 and 1, "low" turns -inf into 0 but leaves inf alone, having no upper limit,
    // and "high" does the reverse. Wrap and fold work from a remainder, which an infinite distance
    // does not have, so they refuse it. One such element refuses the whole list: 0.5 with inf
    // leaves the earlier 0.25 stored.
    const Case cases[] = {
        {"decimal", "low", VVValue(-inf), "f0"},
        {"decimal", "low", VVValue(inf), "finf"},
        {"decimal", "high", VVValue(inf), "f1"},
        {"decimal", "high", VVValue(-inf), "f-inf"},
        {"decimal", "both", VVValue(inf), "f1"},
        {"decimal", "both", VVValue(-inf), "f0"},
        {"decimal", "wrap", VVValue(inf), nullptr},
        {"decimal", "fold", VVValue(-inf), nullptr},
        {"array", "both", VVValue(0.5, -inf), "f0.5 f0"},
        {"array", "wrap", VVValue(0.5, inf), nullptr},
        {nullptr, "fold", VVValue(VVSymbol("a"), inf), nullptr},
        {nullptr, "both", VVValue(static_cast<float>(-inf)), "F0"},
        {nullptr, "wrap", VVValue(static_cast<float>(inf)), nullptr},
    };
    for (const char* mode : {"low", "high", "both", "wrap", "fold"})
        for (const char* type : {"decimal", "integer", "array"})
            for (const VVValue& input : {VVValue(nan), VVValue(0.5, nan)}) {
                SCOPED_TRACE(std::string(type) + " " + mode + " " + kinds(input));
                VVDataProbe probe("parameter", type);
                ASSERT_EQ(probe.set("rangeBounds", VVValue(0.0, 1.0)), kVVErrNone);
                ASSERT_EQ(probe.set("rangeClipmode", VVValue(VVSymbol(mode))), kVVErrNone);
                // 0.25 lies inside the bounds, so no mode alters it. An integer truncates it,
                // which is why the stored text is read back instead of being written out as a
                // constant.
                ASSERT_EQ(probe.set("value", VVValue(0.25)), kVVErrNone);
                const std::string before = probe.get("value");
                // Emptied here so that the later check shows the refused set sent nothing at all.
                probe.take();
                EXPECT_EQ(probe.set("value", input), kVVErrInvalidValue);
                EXPECT_EQ(probe.get("value"), before);
                EXPECT_TRUE(probe.take().empty());
            }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type ? c.type : "generic") + " " + c.mode + " " +
                     kinds(c.input));
        VVDataProbe probe("parameter", c.type);
        ASSERT_EQ(probe.set("rangeBounds", VVValue(0.0, 1.0)), kVVErrNone);
        ASSERT_EQ(probe.set("rangeClipmode", VVValue(VVSymbol(c.mode))), kVVErrNone);
        ASSERT_EQ(probe.set("value", VVValue(0.25)), kVVErrNone);
        const std::string before = probe.get("value");
        EXPECT_EQ(probe.set("value", c.input), c.stored ? kVVErrNone : kVVErrInvalidValue);
        EXPECT_EQ(probe.get("value"), c.stored ? c.stored : before);
        // The generic command stores the value itself: the same rule.
        if (c.type == nullptr) {
            // The command follows the attribute on the same probe, so an accepted input is already
            // stored when it arrives, and a refused one must leave the old value in place a second
            // time.
            EXPECT_EQ(probe.command(c.input), c.stored ? kVVErrNone : kVVErrInvalidValue);
            EXPECT_EQ(probe.get("value"), c.stored ? c.stored : before);
        }
    }
    // Without a clip mode NaN is a value like any other.
    VVDataProbe probe("parameter", "decimal");
    EXPECT_EQ(probe.set("value", VVValue(nan)), kVVErrNone);
    EXPECT_EQ(probe.get("value"), "fnan");
}

TEST_F(VVDataValueTest, OutputGoesToInitializedThenHostThenObservers) {
    VVDataProbe parameter("parameter", "decimal");
    EXPECT_EQ(parameter.command(VVValue(0.5)), kVVErrNone);
    // The whole log is compared, so both order and number of entries count. "initialized" is
    // reported only with the first output, as the second command shows.
    EXPECT_EQ(parameter.take(), (Log{"initialized i1", "host f0.5", "value f0.5"}));
    EXPECT_EQ(parameter.command(VVValue(0.6)), kVVErrNone);
    EXPECT_EQ(parameter.take(), (Log{"host f0.6", "value f0.6"}));

    // Other services become initialized silently; a trigger too.
    VVDataProbe ret("return", "decimal");
    EXPECT_EQ(ret.command(VVValue(0.5)), kVVErrNone);
    EXPECT_EQ(ret.take(), (Log{"host f0.5", "value f0.5"}));
    // Nothing was logged for it, but the flag is set all the same.
    EXPECT_EQ(ret.get("initialized"), "b1");
    VVDataProbe trigger("parameter", "none");
    EXPECT_EQ(trigger.command(VVValue(3)), kVVErrNone);
    EXPECT_EQ(trigger.command(VVValue()), kVVErrNone);
    // Type "none" carries no value: the 3 is dropped, and both commands give the same empty
    // output. The parameter still reports "initialized" once, ahead of the first.
    EXPECT_EQ(trigger.take(), (Log{"initialized i1", "host ", "value ", "host ", "value "}));
}

// The filter works on the converted and clipped value, not on the raw input, so different inputs
// can count as repetitions of one another.
TEST_F(VVDataValueTest, RepetitionFilterComparesTheValueAsItWouldBeStored) {
    struct Step {
        VVValue command;
        const char* output; ///< "" when nothing is output
        const char* stored;
    };
    struct Case {
        const char* name;
        const char* type;
        const char* clipmode;
        // The steps run in order on one probe, each compared with what the one before it stored. A
        // case must fill all four: a step left out would hold null text pointers, which the loop
        // below dereferences.
        Step steps[4];
    };
    // Traced for the integer case: 3 goes out, 3.7 truncates to 3 and is held back, 4.2 becomes 4
    // and goes out, and 4 is held back. In the generic case the single 1.0 after "f1 f1" does go
    // out, because the number of elements differs.
    const Case cases[] = {
        {"integer truncates before comparing",
         "integer",
         "none",
         {{VVValue(3), "i3", "i3"},
          {VVValue(3.7), "", "i3"},
          {VVValue(4.2), "i4", "i4"},
          {VVValue(4), "", "i4"}}},
        {"a repeated value out of range is a repetition",
         "decimal",
         "both",
         {{VVValue(1.5), "f1", "f1"},
          {VVValue(1.5), "", "f1"},
          {VVValue(1.0), "", "f1"},
          {VVValue(0.5), "f0.5", "f0.5"}}},
        {"generic data is filtered the same way",
         "generic",
         "both",
         {{VVValue(1.5, 2.0), "f1 f1", "f1 f1"},
          {VVValue(3.0, 9.0), "", "f1 f1"},
          {VVValue(1.0), "f1", "f1"},
          {VVValue(1.0), "", "f1"}}},
        // The first output is never a repetition, even of the stored value.
        {"first value equal to the stored one",
         "decimal",
         "none",
         {{VVValue(0.0), "f0", "f0"},
          {VVValue(0.0), "", "f0"},
          {VVValue(0.1), "f0.1", "f0.1"},
          {VVValue(0.1), "", "f0.1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A "message" logs no "initialized" entry, so the first step needs no special expectation.
        VVDataProbe probe("message", std::string(c.type) == "generic" ? nullptr : c.type);
        ASSERT_EQ(probe.set("repetitionsFilter", VVValue(true)), kVVErrNone);
        // The bounds are left at their defaults; 1.5 being stored as 1 under "both" relies on a
        // default upper bound of 1.
        ASSERT_EQ(probe.set("rangeClipmode", VVValue(VVSymbol(c.clipmode))), kVVErrNone);
        probe.take();
        for (const Step& step : c.steps) {
            SCOPED_TRACE(kinds(step.command));
            // A repetition that is held back still answers kVVErrNone; only the empty log tells it
            // apart from a value that went out.
            EXPECT_EQ(probe.command(step.command), kVVErrNone);
            const Log expected = *step.output ? Log{std::string("host ") + step.output,
                                                    std::string("value ") + step.output}
                                              : Log{};
            EXPECT_EQ(probe.take(), expected);
            EXPECT_EQ(probe.get("value"), step.stored);
        }
    }
}

// A command without elements neither clears nor changes the data; it sends the stored value again
// in its stored type, so a boolean set with the int 1 comes out as b1.
TEST_F(VVDataValueTest, EmptyValueOutputsTheStoredValueAgain) {
    struct Case {
        const char* type;
        VVValue first;
        const char* output;
    };
    const Case cases[] = {
        {"decimal", VVValue(0.5), "f0.5"},        {"integer", VVValue(4), "i4"},
        {"string", VVValue(VVSymbol("a")), "sa"}, {"boolean", VVValue(1), "b1"},
        {nullptr, VVValue(0.5, 2), "f0.5 i2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type ? c.type : "generic");
        VVDataProbe probe("message", c.type);
        ASSERT_EQ(probe.data().setAttributeValue(kVVSym_value, c.first), kVVErrNone);
        probe.take();
        EXPECT_EQ(probe.command(VVValue()), kVVErrNone);
        EXPECT_EQ(probe.take(),
                  (Log{std::string("host ") + c.output, std::string("value ") + c.output}));
    }
}

TEST_F(VVDataValueTest, StringBoundsListTheAcceptedSymbols) {
    struct Case {
        VVValue bounds;
        VVValue input;
        VVErr answer;
        const char* output;
    };
    // A single number is turned into text before it is looked up: 3 becomes "3", which is refused
    // by a list of a and b but accepted once "3" is listed, and 3.5 becomes "3.500000". Empty
    // bounds accept any symbol, and a list of two elements then passes through unconverted.
    const Case cases[] = {
        {VVValue(VVSymbol("a"), VVSymbol("b")), VVValue(VVSymbol("b")), kVVErrNone, "sb"},
        // Refused: not stored, the old value goes out again.
        {VVValue(VVSymbol("a"), VVSymbol("b")), VVValue(VVSymbol("c")), kVVErrInvalidValue, "sa"},
        {VVValue(VVSymbol("a"), VVSymbol("b")), VVValue(3), kVVErrInvalidValue, "sa"},
        {VVValue(VVSymbol("a"), VVSymbol("3")), VVValue(3), kVVErrNone, "s3"},
        {VVValue(), VVValue(3.5), kVVErrNone, "s3.500000"},
        {VVValue(), VVValue(VVSymbol("x"), 2), kVVErrNone, "sx i2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kinds(c.bounds) + " / " + kinds(c.input));
        VVDataProbe probe("message", "string");
        ASSERT_EQ(probe.data().setRangeBounds(c.bounds), kVVErrNone);
        if (!c.bounds.empty()) {
            // Stores the first accepted symbol, so that a refused input has a known old value,
            // "a", to send out again.
            ASSERT_EQ(probe.data().setStringValue(VVValue(c.bounds[0])), kVVErrNone);
        }
        probe.take();
        // A refusal here gives both an error and an output, so the answer and the log have to be
        // checked together.
        EXPECT_EQ(probe.data().setStringValue(c.input), c.answer);
        EXPECT_EQ(probe.take(),
                  (Log{std::string("host ") + c.output, std::string("value ") + c.output}));
    }
}

TEST_F(VVDataValueTest, BooleanTakesOneElementAsAFlag) {
    struct Case {
        VVValue input;
        VVErr answer;
        const char* output; ///< "" when nothing is output
    };
    // The test is for not being zero, without truncation, so 0.3 and even NaN give true. The
    // refused pair sends out i0, not b0, because the value a new boolean object holds before its
    // first set is still an int. A symbol is refused without any output.
    const Case cases[] = {
        {VVValue(0.3), kVVErrNone, "b1"},
        {VVValue(0), kVVErrNone, "b0"},
        {VVValue(std::nan("")), kVVErrNone, "b1"},
        {VVValue(true), kVVErrNone, "b1"},
        // Two elements are no flag: refused, the old value out again.
        {VVValue(1, 0), kVVErrInvalidValue, "i0"},
        {VVValue(VVSymbol("x")), kVVErrInvalidValue, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kinds(c.input));
        VVDataProbe probe("message", "boolean");
        probe.take();
        EXPECT_EQ(probe.data().setBooleanValue(c.input), c.answer);
        const Log expected =
            *c.output ? Log{std::string("host ") + c.output, std::string("value ") + c.output}
                      : Log{};
        EXPECT_EQ(probe.take(), expected);
    }
}

// For the two scalar types a symbol is refused silently, with no resend of the old value. An array
// takes the same symbol, mixed with a number, and passes both on unchanged.
TEST_F(VVDataValueTest, NumericSetterRefusesNonNumbersForIntegerAndDecimal) {
    for (const char* type : {"integer", "decimal"}) {
        SCOPED_TRACE(type);
        VVDataProbe probe("message", type);
        probe.take();
        EXPECT_EQ(probe.data().setIntegerDecimalArrayValue(VVValue(VVSymbol("a"))),
                  kVVErrInvalidValue);
        EXPECT_TRUE(probe.take().empty());
    }
    VVDataProbe array("message", "array");
    array.take();
    EXPECT_EQ(array.data().setIntegerDecimalArrayValue(VVValue(VVSymbol("a"), 2)), kVVErrNone);
    EXPECT_EQ(array.take(), (Log{"host sa i2", "value sa i2"}));
}

// Once "active" is 0, the command and the "value" attribute both answer kVVErrGeneric and nothing
// is output, whatever the type.
TEST_F(VVDataValueTest, InactiveDataRefusesEverySetter) {
    for (const char* type : {"decimal", "boolean", "string", "none"}) {
        SCOPED_TRACE(type);
        VVDataProbe probe("parameter", type);
        ASSERT_EQ(probe.set("active", VVValue(0)), kVVErrNone);
        // Setting "active" may itself be logged, so the log is emptied before the refused calls.
        probe.take();
        EXPECT_EQ(probe.command(VVValue(1)), kVVErrGeneric);
        EXPECT_EQ(probe.set("value", VVValue(1)), kVVErrGeneric);
        EXPECT_TRUE(probe.take().empty());
    }
    VVDataProbe generic("parameter");
    ASSERT_EQ(generic.set("active", VVValue(0)), kVVErrNone);
    EXPECT_EQ(generic.command(VVValue(1)), kVVErrGeneric);
    EXPECT_EQ(generic.set("value", VVValue(1)), kVVErrGeneric);
}

// With the external drive each command gives one output holding the target value, and a ramp time,
// if there is one, follows it as a double: 0.7 over 500 goes out as "f0.7 f500". A time of 0
// counts as no ramp and is left off.
TEST_F(VVDataValueTest, ExternalDriveAppendsTheCommandsRampTime) {
    VVDataProbe probe("message", "decimal");
    ASSERT_EQ(probe.set("rampDrive", VVValue(kVVSym_external)), kVVErrNone);
    probe.take();
    EXPECT_EQ(probe.command(VVValue(0.7, kVVSym_ramp, 500)), kVVErrNone);
    EXPECT_EQ(probe.command(VVValue(0.8)), kVVErrNone);
    EXPECT_EQ(probe.command(VVValue(0.9, kVVSym_ramp, 0)), kVVErrNone);
    EXPECT_EQ(probe.take(), (Log{"host f0.7 f500", "value f0.7 f500", "host f0.8", "value f0.8",
                                 "host f0.9", "value f0.9"}));
    // The ramp time belongs to the output alone; the stored value is just the target.
    EXPECT_EQ(probe.get("value"), "f0.9");
}

// A setter called from within the data object's own output is refused and
// changes nothing.
VVErr sReentryAnswer = kVVErrNone;

TEST_F(VVDataValueTest, SettingTheValueFromItsOwnOutputIsRefused) {
    for (const char* type : {"decimal", "boolean", "string", "none", "generic"}) {
        SCOPED_TRACE(type);
        VVDataProbe probe("parameter", std::string(type) == "generic" ? nullptr : type);
        // The callback runs while the outer command is still sending its output, which is the
        // moment when a nested setter must be refused.
        probe.onHost = [](VVDataProbe& self, const VVValue&) {
            // The command is tried only if the attribute was refused as expected. A first answer
            // of any other kind is therefore kept and fails the check below, and a final
            // kVVErrGeneric means both routes were refused.
            sReentryAnswer = self.set("value", VVValue(0.9));
            VVValue output;
            if (sReentryAnswer == kVVErrGeneric)
                sReentryAnswer = self.object.send(kVVSym_Command, VVValue(0.9), output);
        };
        // Reset for each type, so that a callback which never ran leaves kVVErrNone and fails the
        // test rather than passing on an earlier answer.
        sReentryAnswer = kVVErrNone;
        EXPECT_EQ(probe.command(VVValue(1)), kVVErrNone);
        EXPECT_EQ(sReentryAnswer, kVVErrGeneric);
        probe.onHost = nullptr;
        EXPECT_EQ(probe.take().size(), 3u); // initialized, host, value: once
        EXPECT_NE(probe.get("value"), "f0.9");
    }
}

} // namespace
