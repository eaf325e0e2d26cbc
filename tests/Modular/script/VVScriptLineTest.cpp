/*
 * Checks how the parsers turn a VVValue of words into a script line, and how a line is told apart
 * from other dictionaries. A table sends comments, flags, commands, waits and sub-scripts through
 * VVScriptParseLine and compares the text that lineText makes of each result; the other tests call
 * the parser of one kind directly. The parsers return raw pointers that the caller owns, so a test
 * wraps them in LinePtr or deletes them by hand.
 */
#include "VVScriptLine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "VVDataCommand.h"
#include "VVScriptTestSupport.h"

namespace {

class VVScriptLineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        VVStartModularForTests(nullptr, &VVScriptParameter::registerClasses);
    }
};

using LinePtr = std::unique_ptr<VVDictionaryBase>;

VVSymbol s(const char* text) {
    return VVSymbol(text);
}

} // namespace

TEST_F(VVScriptLineTest, ParsesEveryKindOfLineFromItsWords) {
    struct Case {
        const char* text; // the line as written, for the failure message
        VVValue words;
        const char* expected;
    };
    // Number and type of the words decide the kind. A lone word opens a sub-script, even "-" or
    // "WAIT", while a lone "#" is an empty comment. A flag needs a symbol after "-", so "- 1"
    // becomes a command, and a wait needs exactly one integer, so "WAIT 0.5" and "WAIT 1 2" become
    // commands too.
    const Case cases[] = {
        {"# store of the mixer", VVValue(s("#"), s("store"), s("of"), s("the"), s("mixer")),
         "comment value=[sstore sof sthe smixer]"},
        {"#", VVValue(s("#")), "comment value=[]"},
        // A comment's value is its words; a number after "#" makes a command
        // whose value the command parser reads (12 in the unit bars).
        {"# 12 bars", VVValue(s("#"), 12, s("bars")),
         "command address=[s#] value=[i12] unit=[sbars]"},
        {"- preset intro", VVValue(s("-"), s("preset"), s("intro")),
         "flag name=[spreset] value=[sintro]"},
        {"- active", VVValue(s("-"), s("active")), "flag name=[sactive] value=[]"},
        {"- 1", VVValue(s("-"), 1), "command address=[s-] value=[i1]"},
        {"-", VVValue(s("-")), "script address=[s-] {}"},
        {"WAIT 500", VVValue(s("WAIT"), 500), "WAIT value=[i500]"},
        {"WAIT 0.5", VVValue(s("WAIT"), 0.5), "command address=[sWAIT] value=[f0.500000]"},
        {"WAIT 1 2", VVValue(s("WAIT"), 1, 2), "command address=[sWAIT] value=[i1 i2]"},
        {"WAIT", VVValue(s("WAIT")), "script address=[sWAIT] {}"},
        {"/mixer/gain 0.5 ramp 1000", VVValue(s("/mixer/gain"), 0.5, s("ramp"), 1000),
         "command address=[s/mixer/gain] value=[f0.500000] ramp=[i1000]"},
        {"level 3 dB", VVValue(s("level"), 3, s("dB")),
         "command address=[slevel] value=[i3] unit=[sdB]"},
        {"gain 1 2 3", VVValue(s("gain"), 1, 2, 3), "command address=[sgain] value=[i1 i2 i3]"},
        {"3 4", VVValue(3, 4), "command address=[s3] value=[i4]"},
        {"/mixer", VVValue(s("/mixer")), "script address=[s/mixer] {}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const LinePtr line(VVScriptParseLine(c.words));
        // Stops the test before the null pointer would be dereferenced below.
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(lineText(*line), c.expected);
        EXPECT_TRUE(VVScriptIsLine(line.get()));
    }
}

TEST_F(VVScriptLineTest, EmptyWordsGiveNoLine) {
    EXPECT_EQ(VVScriptParseLine(VVValue()), nullptr);
    EXPECT_EQ(VVScriptParseFlag(VVValue()), nullptr);
    EXPECT_EQ(VVScriptParseCommand(VVValue()), nullptr);
    EXPECT_EQ(VVScriptParseScript(VVValue()), nullptr);
    // The comment parser differs from the four above: without words it still makes a line, whose
    // value is empty.
    const LinePtr comment(VVScriptParseComment(VVValue()));
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(lineText(*comment), "comment value=[]");
}

TEST_F(VVScriptLineTest, EverySubScriptLineHasItsOwnNewScript) {
    // Words after the address are dropped, so "ignored" and 3 leave no trace in the text compared
    // below.
    const LinePtr first(VVScriptParseScript(VVValue(s("/a"), s("ignored"), 3)));
    const LinePtr second(VVScriptParseScript(VVValue(s("/a"))));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(lineText(*first), "script address=[s/a] {}");
    VVScript* a = VVScript::subScriptOf(*first);
    VVScript* b = VVScript::subScriptOf(*second);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_FALSE(a->getReturnLineCallback().valid());
    EXPECT_EQ(a->getParentScript(), nullptr);
}

TEST_F(VVScriptLineTest, AddressesLoseTheirInstanceZerosAndOtherElementsGiveNone) {
    const LinePtr line(VVScriptParseCommand(VVValue(s("/a.0/b"), 1)));
    EXPECT_EQ(VVScriptLineAddress(*line, VVSymbol("address")), VVAddress("/a/b"));
    // Parsing sets no target; flattening does that later, so the element is missing here and the
    // empty address comes back.
    EXPECT_EQ(VVScriptLineAddress(*line, VVSymbol("target")), kVVAdrsEmpty);
    EXPECT_EQ(VVScriptAddressOf(VVElement(3)), kVVAdrsEmpty);
}

TEST_F(VVScriptLineTest, OnlyLiveLinesCountAsLines) {
    auto* command = VVScriptParseCommand(VVValue(s("a"), 1));
    auto* comment = VVScriptParseComment(VVValue(s("x")));
    VVDictionaryBase plain;
    EXPECT_EQ(kVVErrNone, plain.setSchema(s("comment")));
    // Has a schema that lines use too, but was made by the data command parser, so the schema
    // alone must not make it count as a line.
    VVDictionaryBase* otherCommand = VVDataParseCommand(VVValue(1), true);
    EXPECT_EQ(kVVErrNone,
              otherCommand->setSchema(s("flag"))); // a command dictionary of another kind
    EXPECT_TRUE(VVScriptIsLine(command));
    EXPECT_TRUE(VVScriptIsLine(comment));
    EXPECT_FALSE(VVScriptIsLine(&plain));
    EXPECT_FALSE(VVScriptIsLine(otherCommand));
    EXPECT_FALSE(VVScriptIsLine(nullptr));
    delete command;
    delete comment;
    delete otherCommand;
    // Both pointers dangle now, so the answer has to come from the address alone, without reading
    // through it.
    EXPECT_FALSE(VVScriptIsLine(command));
    EXPECT_FALSE(VVScriptIsLine(comment));
}
