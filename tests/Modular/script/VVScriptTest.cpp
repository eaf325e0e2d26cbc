/*
 * Exercises VVScript as an owner of lines: appending, flattening, removing, clearing and taking
 * over lines made elsewhere. Calls go through a VVObject handle as messages or straight to the
 * VVScript behind it; they answer with an error code, and after a successful append output points
 * at the new line. Flattening walks a script and its sub-scripts, writes the joined target into
 * the command lines and lists those lines without owning them. Many later tests turn on this,
 * because a sub-script may delete a line that its parent's list still names. Others build deep
 * chains to check the nesting bound, both while scripts are built and while they are walked.
 */
#include "VVScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VVScriptTestSupport.h"
#include "VVString.h"

namespace {

class VVScriptTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        VVStartModularForTests(nullptr, &VVScriptParameter::registerClasses);
    }
};

VVSymbol s(const char* text) {
    return VVSymbol(text);
}

// The pointer is borrowed: the line belongs to the script it was appended to and dies with it.
VVDictionaryBase* lineIn(const VVValue& output) {
    return VVScriptLineOf(output);
}

/// The sub-script of the line that output points at.
VVScript& subOf(const VVValue& output) {
    return *VVScript::subScriptOf(*lineIn(output));
}

/// A chain of count scripts, each holding the next through a sub-script line
/// at "x" whose value was pointed at it afterwards (so no parent was ever
/// recorded), the last holding the command "gain 1".
std::vector<VVObject> chainOf(int count) {
    std::vector<VVObject> chain(count);
    // Goes from the end to the start, because a line can be pointed at the next script once that
    // exists. For a count of 3, chain[2] holds "gain 1", chain[1] points at chain[2], and chain[0]
    // at chain[1].
    for (int i = count - 1; i >= 0; --i) {
        chain[i] = VVObject(s("Script"));
        VVValue output;
        if (i == count - 1) {
            EXPECT_EQ(kVVErrNone, scriptOf(chain[i]).Append(VVValue(s("gain"), 1), output));
            continue;
        }
        EXPECT_EQ(kVVErrNone, scriptOf(chain[i]).AppendScript(VVValue(s("x")), output));
        // Replaces the empty sub-script that AppendScript has just made.
        EXPECT_EQ(kVVErrNone, lineIn(output)->setValue(VVValue(chain[i + 1])));
    }
    return chain;
}

} // namespace

TEST_F(VVScriptTest, StartsEmptyAndNotFlattened) {
    VVObject script(s("Script"));
    VVValue value;
    ASSERT_EQ(script.instance()->getAttributeValue(s("flattened"), value), kVVErrNone);
    EXPECT_EQ(describe(value), "?"); // one boolean
    EXPECT_FALSE(static_cast<bool>(value[0]));
    ASSERT_EQ(script.instance()->getAttributeValue(s("lines"), value), kVVErrNone);
    // The attribute hands out the address of the script's own list, not a copy, so it is valid no
    // longer than the script.
    EXPECT_EQ(value[0].pointer(), &scriptOf(script).getLines());
    EXPECT_TRUE(scriptOf(script).getLines().isEmpty());
    EXPECT_TRUE(scriptOf(script).getFlattenedLines().isEmpty());
    // The state can be read but not set from outside. It has to go with the flattened list, which
    // Flatten, Unflatten and Clear change together with it.
    EXPECT_NE(script.instance()->setAttributeValue(s("flattened"), VVValue(true)), kVVErrNone);
}

TEST_F(VVScriptTest, EditingMessagesAnswerForInputsThatGiveNoLine) {
    VVObject script(s("Script"));
    VVValue output;
    struct Case {
        const char* message;
        VVValue input;
        VVErr answer;
    };
    // Empty input gives no line to append and no address to remove by, and RemoveCommand takes
    // exactly one address, so two are refused as well. A bad pointer gets an answer of its own,
    // kVVErrInvalidValue.
    const Case cases[] = {
        {"Append", VVValue(), kVVErrGeneric},
        {"AppendCommand", VVValue(), kVVErrGeneric},
        {"AppendFlag", VVValue(), kVVErrGeneric},
        {"AppendScript", VVValue(), kVVErrGeneric},
        {"RemoveCommand", VVValue(), kVVErrGeneric},
        {"RemoveCommand", VVValue(s("/a"), s("/b")), kVVErrGeneric},
        // A pointer that is no line is never taken.
        {"Append", VVValue(static_cast<void*>(&output)), kVVErrInvalidValue},
        {"Append", VVValue(static_cast<void*>(nullptr)), kVVErrInvalidValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(script.send(s(c.message), c.input, output), c.answer);
    }
    // A refused message must leave no half-made line behind in either list.
    EXPECT_TRUE(scriptOf(script).getLines().isEmpty());
    EXPECT_TRUE(scriptOf(script).getFlattenedLines().isEmpty());
}

TEST_F(VVScriptTest, AppendCommentKeepsEveryWordAndAppendFlagNamesTheFlag) {
    VVObject script(s("Script"));
    VVValue output;
    // The message already says that this is a comment, so "#" is an ordinary word here and stays
    // in the value. Append would read the same words as a comment holding just "note".
    EXPECT_EQ(script.send(s("AppendComment"), VVValue(s("#"), s("note")), output), kVVErrNone);
    // The flag is named without the leading "-" that Append needs to recognise one.
    EXPECT_EQ(script.send(s("AppendFlag"), VVValue(s("active")), output), kVVErrNone);
    EXPECT_EQ(script.send(s("AppendCommand"), VVValue(s("gain"), 0.5, s("dB")), output),
              kVVErrNone);
    EXPECT_EQ(linesText(scriptOf(script).getLines()),
              "comment value=[s# snote] | flag name=[sactive] value=[] | "
              "command address=[sgain] value=[f0.500000] unit=[sdB]");
}

TEST_F(VVScriptTest, FlattenJoinsAddressesThroughEveryLevelInLineOrder) {
    // The lone word "mixer" makes a sub-script line, the last of the three, which is why the tail
    // of the list is taken below.
    VVObject script =
        makeScript({VVValue(s("gain"), 1), VVValue(s("#"), s("top")), VVValue(s("mixer"))});
    VVValue output;
    // mixer holds a flag, level, an absolute command and a deeper sub-script.
    VVScript& mixer =
        *VVScript::subScriptOf(*VVScriptLineOf(scriptOf(script).getLines().getTail()));
    EXPECT_EQ(kVVErrNone, mixer.Append(VVValue(s("-"), s("active")), output));
    EXPECT_EQ(kVVErrNone, mixer.Append(VVValue(s("level"), 2), output));
    EXPECT_EQ(kVVErrNone, mixer.Append(VVValue(s("/other/x"), 3), output));
    EXPECT_EQ(kVVErrNone, mixer.Append(VVValue(s("eq")), output));
    // output still points at the "eq" line appended just before, so this command lands two levels
    // down, in the sub-script of mixer's sub-script.
    EXPECT_EQ(kVVErrNone, subOf(output).Append(VVValue(s("low"), 4), output));
    // Appended to the top script after the sub-script line, so it has to come after everything
    // nested in mixer once the list is flat.
    EXPECT_EQ(kVVErrNone, scriptOf(script).Append(VVValue(s("WAIT"), 10), output));

    // The addresses join level by level: /show, mixer, eq and low give /show/mixer/eq/low, while
    // /other/x is absolute and ignores its parents. The sub-script lines do not appear themselves;
    // their contents stand in their place. Comments, flags and waits are listed without a target.
    const std::string expected =
        "command address=[sgain] value=[i1] target=[s/show/gain] | comment value=[stop] | "
        "flag name=[sactive] value=[] | "
        "command address=[slevel] value=[i2] target=[s/show/mixer/level] | "
        "command address=[s/other/x] value=[i3] target=[s/other/x] | "
        "command address=[slow] value=[i4] target=[s/show/mixer/eq/low] | WAIT value=[i10]";
    EXPECT_EQ(script.send(s("Flatten"), VVValue(s("/show")), output), kVVErrNone);
    EXPECT_EQ(linesText(scriptOf(script).getFlattenedLines()), expected);
    // Again: the list is rebuilt, not extended.
    EXPECT_EQ(script.send(s("Flatten"), VVValue(s("/show")), output), kVVErrNone);
    EXPECT_EQ(linesText(scriptOf(script).getFlattenedLines()), expected);
    EXPECT_TRUE(scriptOf(script).isFlattened());
    // The flattened state belongs to the script that got the message. The lines of mixer carry
    // targets now, yet mixer has no flattened list of its own.
    EXPECT_FALSE(mixer.isFlattened());

    // Without a parent the root is the parent.
    EXPECT_EQ(script.send(s("Flatten"), VVValue(), output), kVVErrNone);
    EXPECT_EQ(keyText(*VVScriptLineOf(scriptOf(script).getFlattenedLines().getHead()), "target"),
              "target=[s/gain]");

    // Unflatten keeps the targets in the lines.
    EXPECT_EQ(script.send(s("Unflatten"), VVValue(), output), kVVErrNone);
    EXPECT_FALSE(scriptOf(script).isFlattened());
    EXPECT_TRUE(scriptOf(script).getFlattenedLines().isEmpty());
    EXPECT_EQ(keyText(*VVScriptLineOf(scriptOf(script).getLines().getHead()), "target"),
              "target=[s/gain]");
}

// Once a script is flattened, Append has to decide whether the new line can join the flattened
// list as well. It keeps no parent address to join a relative one to, so "b" stays out until the
// next Flatten.
TEST_F(VVScriptTest, AppendToAFlattenedScriptTargetsAbsoluteAddressesOnly) {
    VVObject script(s("Script"));
    VVValue output;
    EXPECT_EQ(kVVErrNone, script.send(s("Flatten"), VVValue(), output));
    EXPECT_EQ(kVVErrNone, scriptOf(script).Append(VVValue(s("/a"), 1), output));
    EXPECT_EQ(kVVErrNone, scriptOf(script).Append(VVValue(s("b"), 2), output));
    // A sub-script line joins the list even with a relative address, but as the line itself and
    // without a target; its contents take its place at the next Flatten.
    EXPECT_EQ(kVVErrNone, scriptOf(script).AppendScript(VVValue(s("c")), output));
    EXPECT_EQ(linesText(scriptOf(script).getFlattenedLines()),
              "command address=[s/a] value=[i1] target=[s/a] | script address=[sc] {}");
    EXPECT_EQ(keyText(*VVScriptLineOf(scriptOf(script).getLines().getHead()), "target"),
              "target=[s/a]");
    // The script remembers the sub-script opened last, here the one at "c".
    EXPECT_EQ(scriptOf(script).getSubScript().instance(), &subOf(output));
}

TEST_F(VVScriptTest, RemoveCommandTakesTheAddressAndWhatLiesBelowItOutOfEveryOwner) {
    // "/mixer" appears twice on purpose: with a value it is a command, alone it opens a sub-script
    // at the same address.
    VVObject script =
        makeScript({VVValue(s("/mixer"), 1), VVValue(s("/mixerB/gain"), 2), VVValue(s("/mixer"))});
    VVScript& sub = *VVScript::subScriptOf(*VVScriptLineOf(scriptOf(script).getLines().getTail()));
    VVValue output;
    EXPECT_EQ(kVVErrNone, sub.Append(VVValue(s("gain"), 3), output));
    EXPECT_EQ(kVVErrNone, sub.Append(VVValue(s("#"), s("kept")), output));
    EXPECT_EQ(kVVErrNone, script.send(s("Flatten"), VVValue(), output));

    EXPECT_EQ(script.send(s("RemoveCommand"), VVValue(s("/elsewhere")), output), kVVErrNone);
    // Four entries stand: the two commands, and the gain and the comment from the sub-script. An
    // address that matches nothing removes nothing and is no error.
    EXPECT_EQ(scriptOf(script).getFlattenedLines().getSize(), 4u);
    EXPECT_EQ(script.send(s("RemoveCommand"), VVValue(s("/mixer")), output), kVVErrNone);
    // Gone are the command at /mixer and the sub-script's gain at /mixer/gain. /mixerB/gain is a
    // different node despite the shared letters, and the comment has no target to match.
    EXPECT_EQ(linesText(scriptOf(script).getFlattenedLines()),
              "command address=[s/mixerB/gain] value=[i2] target=[s/mixerB/gain] | "
              "comment value=[skept]");
    // The sub-script no longer holds the deleted line (ASan sees any use).
    EXPECT_EQ(linesText(sub.getLines()), "comment value=[skept]");
    // Flattening again walks the owners afresh. A line deleted but still held by one of them would
    // turn up here; what is left is /mixerB/gain and the comment.
    EXPECT_EQ(script.send(s("Flatten"), VVValue(), output), kVVErrNone);
    EXPECT_EQ(scriptOf(script).getFlattenedLines().getSize(), 2u);
}

// Commands are matched by the targets in the flattened list, so without that list nothing matches.
// This is answered as a success, not as an error.
TEST_F(VVScriptTest, RemoveCommandOnAScriptThatIsNotFlattenedRemovesNothing) {
    VVObject script = makeScript({VVValue(s("/mixer"), 1)});
    VVValue output;
    EXPECT_EQ(script.send(s("RemoveCommand"), VVValue(s("/mixer")), output), kVVErrNone);
    EXPECT_EQ(scriptOf(script).getLines().getSize(), 1u);
}

TEST_F(VVScriptTest, AReadyLineIsTakenOnceAndCopiedWhenAScriptOwnsItAlready) {
    VVObject first(s("Script"));
    VVObject second(s("Script"));
    VVValue output;
    // A line nobody owns is taken as it is.
    VVDictionaryBase* line = VVScriptParseLine(VVValue(s("/mixer")));
    ASSERT_EQ(first.send(s("Append"), VVValue(static_cast<void*>(line)), output), kVVErrNone);
    EXPECT_EQ(lineIn(output), line);
    // Fills the sub-script before the line is appended again, so that the copies have contents to
    // carry over.
    EXPECT_EQ(kVVErrNone, subOf(output).Append(VVValue(s("gain"), 1), output));
    // The same pointer again, to another script and to the same one: copies,
    // each with a sub-script of its own.
    ASSERT_EQ(second.send(s("Append"), VVValue(static_cast<void*>(line)), output), kVVErrNone);
    VVDictionaryBase* copy = lineIn(output);
    EXPECT_NE(copy, line);
    ASSERT_EQ(first.send(s("Append"), VVValue(static_cast<void*>(line)), output), kVVErrNone);
    EXPECT_NE(lineIn(output), line);
    // Copying the line has to copy its sub-script as well. With a shared one, "pan" appended
    // through the copy would show up in the original too.
    EXPECT_NE(VVScript::subScriptOf(*copy), VVScript::subScriptOf(*line));
    EXPECT_EQ(kVVErrNone, VVScript::subScriptOf(*copy)->Append(VVValue(s("pan"), 2), output));
    EXPECT_EQ(lineText(*line), "script address=[s/mixer] {command address=[sgain] value=[i1]}");
    EXPECT_EQ(lineText(*copy), "script address=[s/mixer] {command address=[sgain] value=[i1] | "
                               "command address=[span] value=[i2]}");
    // The first script now holds the original and a copy of it: two separate lines, each deleted
    // once.
    EXPECT_EQ(scriptOf(first).getLines().getSize(), 2u);
    // Both scripts die with their own lines (ASan sees a double delete).
}

TEST_F(VVScriptTest, ClearDeletesTheLinesAndForgetsTheOpenSubScript) {
    VVObject script = makeScript({VVValue(s("a"), 1)});
    VVValue output;
    // Opening a sub-script also makes the script hold a handle to it, which Clear has to drop
    // along with the lines.
    EXPECT_EQ(kVVErrNone, scriptOf(script).AppendScript(VVValue(s("/m")), output));
    EXPECT_EQ(kVVErrNone, script.send(s("Flatten"), VVValue(), output));
    EXPECT_EQ(script.send(s("Clear")), kVVErrNone);
    EXPECT_TRUE(scriptOf(script).getLines().isEmpty());
    EXPECT_TRUE(scriptOf(script).getFlattenedLines().isEmpty());
    EXPECT_FALSE(scriptOf(script).isFlattened());
    // A handle kept here would still lead to a sub-script whose line has been deleted.
    EXPECT_FALSE(scriptOf(script).getSubScript().valid());
}

TEST_F(VVScriptTest, ASubScriptLineWithoutAValidSubScriptIsPassedOverWithAnError) {
    VVObject script = makeScript({VVValue(s("a"), 1)});
    VVValue output;
    EXPECT_EQ(kVVErrNone, scriptOf(script).AppendScript(VVValue(s("/broken")), output));
    EXPECT_EQ(kVVErrNone, lineIn(output)->setValue(VVValue(3))); // no object any more
    EXPECT_EQ(kVVErrNone, scriptOf(script).Append(VVValue(s("b"), 2), output));
    // The error is reported, yet the list is complete apart from the broken line: "b", which comes
    // after it, is still given its target.
    EXPECT_EQ(script.send(s("Flatten"), VVValue(), output), kVVErrInvalidValue);
    EXPECT_EQ(linesText(scriptOf(script).getFlattenedLines()),
              "command address=[sa] value=[i1] target=[s/a] | "
              "command address=[sb] value=[i2] target=[s/b]");
}

TEST_F(VVScriptTest, NestingIsBoundedWhenBuiltAndWhenWalked) {
    // Built: the sub-script chain refuses a level beyond the bound.
    VVObject top(s("Script"));
    VVScript* current = &scriptOf(top);
    VVValue output;
    unsigned int levels = 0;
    // Goes one level down with each success and ends at the first refusal. The ASSERT inside ends
    // the loop should the bound ever fail to hold.
    while (current->AppendScript(VVValue(s("x")), output) == kVVErrNone) {
        current = &subOf(output);
        ++levels;
        ASSERT_LE(levels, kVVScriptMaxDepth);
    }
    // The top script is not counted: it is level zero, and kVVScriptMaxDepth sub-script levels fit
    // below it.
    EXPECT_EQ(levels, kVVScriptMaxDepth);
    EXPECT_EQ(current->AppendScript(VVValue(s("x")), output), kVVErrOutOfBounds);
    // A lone word makes a sub-script line, so Append has to apply the same bound as AppendScript.
    EXPECT_EQ(current->Append(VVValue(s("x")), output), kVVErrOutOfBounds);

    // Walked: a chain made without parents is cut at the bound.
    std::vector<VVObject> chain = chainOf(static_cast<int>(kVVScriptMaxDepth) + 10);
    EXPECT_EQ(chain[0].send(s("Flatten"), VVValue(), output), kVVErrOutOfBounds);
    EXPECT_TRUE(scriptOf(chain[0]).getFlattenedLines().isEmpty());
    // A chain within the bound is followed to its end.
    std::vector<VVObject> shortChain = chainOf(static_cast<int>(kVVScriptMaxDepth));
    EXPECT_EQ(shortChain[0].send(s("Flatten"), VVValue(), output), kVVErrNone);
    EXPECT_EQ(scriptOf(shortChain[0]).getFlattenedLines().getSize(), 1u);
}

TEST_F(VVScriptTest, FlattenedWalksPassOverLinesTheirOwnerDeletedAndFindTheOthers) {
    VVRecorder recorder;
    VVObject script =
        makeScript({VVValue(s("/a"), 1), VVValue(s("/m"))}, VVValue(recorder.object()));
    VVScript& sub = *VVScript::subScriptOf(*lineAt(scriptOf(script).getLines(), 1));
    VVValue output;
    EXPECT_EQ(kVVErrNone, sub.Append(VVValue(s("gain"), 2), output));
    EXPECT_EQ(kVVErrNone, sub.Append(VVValue(s("pan"), 3), output));
    EXPECT_EQ(kVVErrNone, scriptOf(script).Append(VVValue(s("/b"), 4), output));
    EXPECT_EQ(kVVErrNone, script.send(s("Flatten"), VVValue(), output));
    // Many lines come and go meanwhile, so that the record of owners grows,
    // loses entries and is rebuilt.
    for (int round = 0; round < 50; ++round) {
        std::vector<VVValue> lines;
        for (int i = 0; i < 200; ++i)
            lines.emplace_back(s("/churn"), i);
        VVObject churn = makeScript(lines);
        if (round % 2 == 0) {
            EXPECT_EQ(kVVErrNone, churn.send(s("Clear")));
        }
    }
    // The sub-script lets go of its lines; the parent's flattened list still
    // names them.
    EXPECT_EQ(kVVErrNone, sub.Clear());
    // The two entries from the sub-script no longer stand for living lines. The walk has to skip
    // them without reading them and still reach /b behind them.
    EXPECT_EQ(script.send(s("Dump"), VVValue(), output), kVVErrNone);
    std::vector<std::string> dumped;
    for (const VVValue& line : recorder.received)
        dumped.push_back(describe(line));
    EXPECT_EQ(dumped, (std::vector<std::string>{"s/a i1", "s/b i4"}));
    // Every address lies below the root, so this removes /a and /b and has to pass over the
    // deleted entries once more.
    EXPECT_EQ(script.send(s("RemoveCommand"), VVValue(s("/")), output), kVVErrNone);
    EXPECT_TRUE(scriptOf(script).getLines().getSize() == 1u); // the sub-script line
}

TEST_F(VVScriptTest, AFlattenedWalkNeverReachesALineItDidNotFlatten) {
    // After the sub-script lets go of its lines, lines of an unrelated script
    // are made, many of the same kind, so that the allocator hands one of
    // the freed addresses to them; the parent's flattened list must not take
    // such a line for its own, whether it runs, dumps, writes or removes.
    struct Case {
        const char* name;
        void (*letGo)(VVScript& sub);
    };
    // Two ways for a sub-script to delete lines that its parent's list still names. RemoveCommand
    // works on a flattened script, so the second case first flattens the sub-script at /m, which
    // gives its lines the targets /m/gain.
    const Case cases[] = {
        {"Clear", [](VVScript& sub) { EXPECT_EQ(kVVErrNone, sub.Clear()); }},
        {"RemoveCommand",
         [](VVScript& sub) {
             VVValue output;
             EXPECT_EQ(kVVErrNone, sub.Flatten(VVValue(VVSymbol("/m")), output));
             EXPECT_EQ(kVVErrNone, sub.RemoveCommand(VVValue(VVSymbol("/m")), output));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VVRecorder recorder;
        VVObject script =
            makeScript({VVValue(s("/a"), 1), VVValue(s("/m"))}, VVValue(recorder.object()));
        VVScript& sub = *VVScript::subScriptOf(*lineAt(scriptOf(script).getLines(), 1));
        VVValue output;
        // Holds the addresses for comparison alone; after letGo they must not be dereferenced.
        std::vector<const void*> freed;
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(kVVErrNone, sub.Append(VVValue(s("gain"), i), output));
            freed.push_back(lineIn(output));
        }
        EXPECT_EQ(kVVErrNone, scriptOf(script).Append(VVValue(s("/b"), 4), output));
        EXPECT_EQ(kVVErrNone, script.send(s("Flatten"), VVValue(), output));
        c.letGo(sub);

        // With 64 new lines against 8 freed ones of the same kind, the allocator has a good chance
        // to hand out a freed address again.
        std::vector<VVValue> lines;
        for (int i = 0; i < 64; ++i)
            lines.emplace_back(s("/other"), i);
        VVObject other = makeScript(lines);
        unsigned int reused = 0;
        VVList& otherLines = scriptOf(other).getLines();
        // VVList is walked with its own cursor: end() is the loop condition here, so it holds
        // while there is a current element. Each line's address is looked up among the freed ones.
        for (otherLines.begin(); otherLines.end(); otherLines.next())
            reused += std::count(freed.begin(), freed.end(), lineIn(otherLines.current()));
        // Recorded and not asserted, because whether an address is reused depends on the
        // allocator. A count of zero means that the run did not meet the case this test is after.
        RecordProperty("reusedAddresses", static_cast<int>(reused));

        EXPECT_EQ(scriptOf(script).DumpFlattened(), kVVErrNone);
        std::vector<std::string> dumped;
        for (const VVValue& line : recorder.received)
            dumped.push_back(describe(line));
        EXPECT_EQ(dumped, (std::vector<std::string>{"s/a i1", "s/b i4"}));

        // Passed to the handler by address, so it has to outlive the Write message.
        VVString text;
        VVObject handler(s("TextHandler"));
        EXPECT_EQ(kVVErrNone, handler.instance()->setAttributeValue(s("object"), VVValue(script)));
        ASSERT_EQ(handler.send(s("Write"), VVValue(static_cast<void*>(&text)), output),
                  kVVErrNone);
        // The flattened text uses the target addresses. Neither a freed "gain" nor a line at
        // /other may slip in between /a and /b.
        EXPECT_EQ(std::string(text.c_str()), "/a 1\n/b 4\n");

        // The root covers /other as well, so an entry mistaken for a line of the other script
        // would be deleted here, and the size checked below would fall under 64.
        EXPECT_EQ(script.send(s("RemoveCommand"), VVValue(s("/")), output), kVVErrNone);
        EXPECT_EQ(otherLines.getSize(), 64u) << "the other script's lines stay";
    }
}

TEST_F(VVScriptTest, AppendRefusesAReadyLineWhoseSubScriptsReachPastTheBound) {
    // depth: the parents above the receiving script; levels: the sub-script
    // levels nested inside the appended line's own sub-script; owned: the
    // line belongs to another script first, so a copy of it is taken.
    struct Case {
        unsigned int depth;
        unsigned int levels;
        bool owned;
        VVErr answer;
    };
    // The line adds one level for its own sub-script, so depth + 1 + levels may not exceed
    // kVVScriptMaxDepth. 60 + 1 + 3 makes 64 and is accepted, 60 + 1 + 4 makes 65 and is refused;
    // these cases fit a bound of 64 and have to change with it.
    const Case cases[] = {
        {0, kVVScriptMaxDepth - 1, false, kVVErrNone},
        {0, kVVScriptMaxDepth, false, kVVErrOutOfBounds},
        {60, 3, false, kVVErrNone},
        {60, 4, false, kVVErrOutOfBounds},
        {60, 4, true, kVVErrOutOfBounds},
        {kVVScriptMaxDepth - 1, 0, false, kVVErrNone},
        {kVVScriptMaxDepth, 0, false, kVVErrOutOfBounds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.depth << " " << c.levels << " " << c.owned);
        VVValue output;
        VVObject top(s("Script"));
        VVScript* receiver = &scriptOf(top);
        // Sinks the receiver below depth parents. These levels are made by AppendScript and so
        // have their parents recorded, which lets the receiver know how deep it is.
        for (unsigned int i = 0; i < c.depth; ++i) {
            ASSERT_EQ(receiver->AppendScript(VVValue(s("x")), output), kVVErrNone);
            receiver = &subOf(output);
        }
        VVDictionaryBase* line = VVScriptParseScript(VVValue(s("y")));
        VVScript* inner = VVScript::subScriptOf(*line);
        for (unsigned int i = 0; i < c.levels; ++i) {
            ASSERT_EQ(inner->AppendScript(VVValue(s("z")), output), kVVErrNone);
            inner = &subOf(output);
        }
        EXPECT_EQ(kVVErrNone, inner->Append(VVValue(s("gain"), 1), output));
        // Declared outside the condition, so that the owner of the line lives until the end of the
        // round and the line with it.
        VVObject holder(s("Script"));
        if (c.owned) {
            ASSERT_EQ(scriptOf(holder).Append(VVValue(static_cast<void*>(line)), output),
                      kVVErrNone);
        }
        const VVErr answer = receiver->Append(VVValue(static_cast<void*>(line)), output);
        EXPECT_EQ(answer, c.answer);
        // The receiver starts empty, so a refusal must leave it with no line at all, not with one
        // whose nesting was cut short.
        EXPECT_EQ(receiver->getLines().getSize(), answer == kVVErrNone ? 1u : 0u);
        // A line owned by holder is left out here, because holder deletes it when it goes;
        // deleting it as well would free it twice.
        if (answer != kVVErrNone && !c.owned)
            delete line; // refused: still the caller's
    }
}

TEST_F(VVScriptTest, FlatteningAgainListsExactlyTheLinesThatStandNow) {
    VVObject script = makeScript({VVValue(s("a"), 1), VVValue(s("m")), VVValue(s("b"), 2)});
    VVScript& sub = *VVScript::subScriptOf(*lineAt(scriptOf(script).getLines(), 1));
    VVValue output;
    EXPECT_EQ(kVVErrNone, sub.Append(VVValue(s("gain"), 3), output));
    EXPECT_EQ(kVVErrNone, sub.Append(VVValue(s("#"), s("c")), output));
    ASSERT_EQ(script.send(s("Flatten"), VVValue(s("/show")), output), kVVErrNone);
    EXPECT_EQ(linesText(scriptOf(script).getFlattenedLines()),
              "command address=[sa] value=[i1] target=[s/show/a] | "
              "command address=[sgain] value=[i3] target=[s/show/m/gain] | comment value=[sc] | "
              "command address=[sb] value=[i2] target=[s/show/b]");
    struct Case {
        const char* name;
        std::vector<VVValue> subLines;
        const char* parent;
        std::string expected;
    };
    // The cases work on the same script one after the other, and each empties the sub-script
    // first. The lines "a" and "b" around it stay, so their targets show whether lines that were
    // kept get the new parent, as in /other/a.
    const Case cases[] = {
        {"fewer lines",
         {VVValue(s("pan"), 5)},
         "/show",
         "command address=[sa] value=[i1] target=[s/show/a] | "
         "command address=[span] value=[i5] target=[s/show/m/pan] | "
         "command address=[sb] value=[i2] target=[s/show/b]"},
        {"more lines, another parent",
         {VVValue(s("pan"), 5), VVValue(s("gain"), 6), VVValue(s("/x"), 7)},
         "/other",
         "command address=[sa] value=[i1] target=[s/other/a] | "
         "command address=[span] value=[i5] target=[s/other/m/pan] | "
         "command address=[sgain] value=[i6] target=[s/other/m/gain] | "
         "command address=[s/x] value=[i7] target=[s/x] | "
         "command address=[sb] value=[i2] target=[s/other/b]"},
        {"none",
         {},
         "/show",
         "command address=[sa] value=[i1] target=[s/show/a] | "
         "command address=[sb] value=[i2] target=[s/show/b]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // From here until the next Flatten, the parent's list has entries whose lines are gone,
        // and the new lines may take over their addresses.
        EXPECT_EQ(kVVErrNone, sub.Clear());
        for (const VVValue& line : c.subLines)
            EXPECT_EQ(kVVErrNone, sub.Append(line, output));
        ASSERT_EQ(script.send(s("Flatten"), VVValue(s(c.parent)), output), kVVErrNone);
        EXPECT_EQ(linesText(scriptOf(script).getFlattenedLines()), c.expected);
        // Every entry is a line of the script's that stands.
        std::vector<VVDictionaryBase*> kept;
        VVList& list = scriptOf(script).getFlattenedLines();
        // flattenedLineOf gives null for an entry whose line no longer stands, so an entry left
        // over from the earlier list would be counted below.
        for (list.begin(); list.end(); list.next())
            kept.push_back(scriptOf(script).flattenedLineOf(list.current()));
        EXPECT_EQ(std::count(kept.begin(), kept.end(), nullptr), 0);
    }
}

// Flattening lines that are already listed must still write their targets: an equal list of lines
// does not prove that the targets are unchanged, because they live in the lines and another script
// can rewrite them.
TEST_F(VVScriptTest, FlatteningTheSameLinesAgainGivesBackWhatChangedMeanwhile) {
    const std::string expected =
        "command address=[sa] value=[i1] target=[s/show/a] | "
        "command address=[sgain] value=[i3] target=[s/show/m/gain] | comment value=[sc] | "
        "command address=[sb] value=[i2] target=[s/show/b]";
    struct Case {
        const char* name;
        /// Done to the flattened script (and another one) between two
        /// flattenings of the same lines.
        void (*between)(VVObject& script, VVObject& other);
    };
    const Case cases[] = {
        {"nothing", [](VVObject&, VVObject&) {}},
        {"another script flattened its lines below /x",
         [](VVObject& script, VVObject& other) {
             VVValue output;
             // The other script lists the same lines and writes its own targets into them, turning
             // /show/a into /x/a. The first script's list is not touched and gives no sign of
             // this.
             EXPECT_EQ(other.send(s("Flatten"), VVValue(s("/x"), script), output), kVVErrNone);
             EXPECT_EQ(keyText(*lineAt(scriptOf(script).getLines(), 0), "target"),
                       "target=[s/x/a]");
         }},
        {"unflattened",
         [](VVObject& script, VVObject&) {
             VVValue output;
             // Empties the list but leaves the targets in the lines, so the next Flatten has to
             // rebuild the list from lines that look finished.
             EXPECT_EQ(script.send(s("Unflatten"), VVValue(), output), kVVErrNone);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, because the steps in between change the lines and would carry
        // over into the next one.
        VVObject script = makeScript({VVValue(s("a"), 1), VVValue(s("m")), VVValue(s("b"), 2)});
        VVScript& sub = *VVScript::subScriptOf(*lineAt(scriptOf(script).getLines(), 1));
        VVValue output;
        EXPECT_EQ(kVVErrNone, sub.Append(VVValue(s("gain"), 3), output));
        EXPECT_EQ(kVVErrNone, sub.Append(VVValue(s("#"), s("c")), output));
        VVObject other(s("Script"));
        // Twice: the second flattening meets its lines as the first left them.
        ASSERT_EQ(script.send(s("Flatten"), VVValue(s("/show")), output), kVVErrNone);
        ASSERT_EQ(script.send(s("Flatten"), VVValue(s("/show")), output), kVVErrNone);
        c.between(script, other);
        ASSERT_EQ(script.send(s("Flatten"), VVValue(s("/show")), output), kVVErrNone);
        EXPECT_EQ(linesText(scriptOf(script).getFlattenedLines()), expected);
        // Every entry is a line of the script's that stands.
        VVList& list = scriptOf(script).getFlattenedLines();
        // Checks the entries as well as the text: each one has to be accepted by the script as a
        // line it flattened and that still stands.
        for (list.begin(); list.end(); list.next())
            EXPECT_NE(scriptOf(script).flattenedLineOf(list.current()), nullptr);
    }
}
