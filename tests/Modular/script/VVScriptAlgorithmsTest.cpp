/*
 * Checks the algorithms that work on whole scripts: interpolating, mixing, merging, optimizing and
 * copying. Interpolation and mixing act on flattened scripts, pair lines by their absolute targets
 * and set values on parameters that the fixture places in a local application. The other three
 * write into a destination script, which is compared as text. Sub-scripts run through all of this:
 * a line with nothing but an address holds one, and a result must own its sub-scripts instead of
 * sharing those of its source. Parameters also write to a shared event list, so tests clear it
 * where they count events.
 */
#include "VVScriptAlgorithms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVScriptTestSupport.h"

namespace {

VVSymbol s(const char* text) {
    return VVSymbol(text);
}

class VVScriptAlgorithmsTest : public ::testing::Test {
protected:
    // The classes are registered once for the whole suite; the application is made anew for each
    // test.
    static void SetUpTestSuite() {
        VVStartModularForTests(nullptr, &VVScriptParameter::registerClasses);
    }
    void SetUp() override {
        manager = VVObject(s("ApplicationManager"));
        VVValue output;
        ASSERT_EQ(manager.send(s("ApplicationInstantiateLocal"), VVValue(s("local")), output),
                  kVVErrNone);
        // A borrowed pointer that is good until TearDown releases the application.
        directory = applicationOf(output)->getDirectory();
        scriptEvents().clear();
    }
    void TearDown() override {
        VVValue output;
        EXPECT_EQ(kVVErrNone, manager.send(s("ApplicationRelease"), VVValue(s("local")), output));
        manager = VVObject();
    }
    /// A parameter of the type at address (a "ScriptParameter", so that
    /// "value" is set as an attribute).
    VVScriptParameter& place(const char* address, const char* type) {
        // The local object goes away on return, but the node in the directory keeps the instance
        // alive, so the returned reference holds until the application is released.
        VVObject object(s("ScriptParameter"));
        auto& parameter = *dynamic_cast<VVScriptParameter*>(object.instance());
        // The label starts each event text, as in "/ramped RampSet [f0.000000]", and the type
        // decides how values are combined.
        parameter.label = address;
        parameter.type = s(type);
        VVNode* node = nullptr;
        bool newInstance = false;
        EXPECT_EQ(kVVErrNone, directory->VVNodeCreate(VVAddress(address), object, nullptr, &node,
                                                      &newInstance));
        return parameter;
    }
    VVObject manager;
    VVNodeDirectory* directory = nullptr;
};

// Flattening with an empty value works from the root, so a relative "a" gets the target "/a".
VVObject flattened(const std::vector<VVValue>& lines) {
    VVObject script = makeScript(lines);
    VVValue output;
    EXPECT_EQ(kVVErrNone, script.send(s("Flatten"), VVValue(), output));
    return script;
}

// One text for all lines, separated by " | ", with nested scripts in braces. A letter before each
// element gives its type: s for symbol, f for decimal, i for integer.
std::string linesOf(const VVObject& script) {
    return linesText(scriptOf(script).getLines());
}

} // namespace

TEST_F(VVScriptAlgorithmsTest, InterpolatePairsTargetsInAnyOrderAndComputesByType) {
    VVScriptParameter& decimal = place("/decimal", "decimal");
    VVScriptParameter& integer = place("/integer", "integer");
    VVScriptParameter& array = place("/array", "array");
    VVScriptParameter& uneven = place("/uneven", "array");
    VVScriptParameter& symbol = place("/symbol", "string");
    VVScriptParameter& empty = place("/empty", "decimal");
    VVScriptParameter& lonely = place("/lonely", "decimal");
    const VVObject first = flattened({VVValue(s("/decimal"), 0.0), VVValue(s("/integer"), 0),
                                      VVValue(s("/array"), 0, 0, 0), VVValue(s("/uneven"), 1, 2),
                                      VVValue(s("/symbol"), s("a")), VVValue(s("/lonely"), 1.0)});
    const VVObject second = flattened(
        {VVValue(s("/symbol"), s("b")), VVValue(s("/array"), 4, 8, 12), VVValue(s("/integer"), 10),
         VVValue(s("/uneven"), 1, 2, 3), VVValue(s("/decimal"), 1.0)});
    VVValue output;
    // AppendCommand is needed here: Append would turn a lone address into a sub-script line
    // instead of a command without a value.
    EXPECT_EQ(kVVErrNone, scriptOf(first).AppendCommand(VVValue(s("/empty")), output)); // no value
    EXPECT_EQ(kVVErrNone, scriptOf(second).AppendCommand(VVValue(s("/empty"), 1.0), output));
    EXPECT_EQ(kVVErrNone, first.send(s("Flatten"), VVValue(), output));

    EXPECT_EQ(VVScriptInterpolate(first, second, 0.25), kVVErrNone);
    EXPECT_EQ(describe(decimal.value), "f0.250000");
    EXPECT_EQ(describe(integer.value), "f2.500000");
    EXPECT_EQ(describe(array.value), "f1.000000 f2.000000 f3.000000");
    // Strings cannot be blended. At 0.25 the second script's string is already taken; at position
    // 0 below it is the first one's.
    EXPECT_EQ(describe(symbol.value), "sb");
    // Arrays of different counts, an empty value and a target the second
    // script lacks set nothing.
    EXPECT_TRUE(uneven.value.empty());
    EXPECT_TRUE(empty.value.empty());
    EXPECT_TRUE(lonely.value.empty());

    EXPECT_EQ(VVScriptInterpolate(first, second, 0.0), kVVErrNone);
    EXPECT_EQ(describe(decimal.value), "f0.000000");
    EXPECT_EQ(describe(symbol.value), "sa");
}

TEST_F(VVScriptAlgorithmsTest, InterpolatePairsTheFirstLiveLineOfEachTarget) {
    VVScriptParameter& a = place("/a", "decimal");
    VVScriptParameter& b = place("/b", "decimal");
    const VVObject first = flattened({VVValue(s("/b"), 0.0), VVValue(s("/a"), 0.0)});
    // The sub-script at "/" gives the first line at /a; /b is there twice.
    VVObject second = makeScript(
        {VVValue(s("/")), VVValue(s("/a"), 1.0), VVValue(s("/b"), 1.0), VVValue(s("/b"), 3.0)});
    VVScript& sub = *VVScript::subScriptOf(*lineAt(scriptOf(second).getLines(), 0));
    VVValue output;
    EXPECT_EQ(kVVErrNone, sub.Append(VVValue(s("a"), 4.0), output));
    EXPECT_EQ(kVVErrNone, second.send(s("Flatten"), VVValue(), output));

    EXPECT_EQ(VVScriptInterpolate(first, second, 0.25), kVVErrNone);
    // 0.25 * 4.0 from the sub-script gives 1.0, where the direct line would give 0.25. For "/b"
    // the earlier 1.0 counts, giving 0.25; the later 3.0 would give 0.75.
    EXPECT_EQ(describe(a.value), "f1.000000");
    EXPECT_EQ(describe(b.value), "f0.250000");
    // Once the sub-script lets go of its line, the next line at /a pairs.
    EXPECT_EQ(kVVErrNone, sub.Clear());
    EXPECT_EQ(VVScriptInterpolate(first, second, 0.25), kVVErrNone);
    EXPECT_EQ(describe(a.value), "f0.250000");
    // Paired with itself, every line of the first side is applied in turn
    // against the first line at its target: the second /b meets the first.
    EXPECT_EQ(VVScriptInterpolate(second, second, 0.5), kVVErrNone);
    EXPECT_EQ(describe(a.value), "f1.000000");
    // The first "/b" gives 1.0 with itself, then the second gives (3.0 + 1.0) / 2 = 2.0, and the
    // last one set remains.
    EXPECT_EQ(describe(b.value), "f2.000000");
}

// A target is kept on the line itself, so whichever script flattened the line last decides where
// it points.
TEST_F(VVScriptAlgorithmsTest, InterpolatePairsByTheTargetsTheLinesHaveNow) {
    VVScriptParameter& a = place("/a", "decimal");
    const VVObject first = flattened({VVValue(s("/a"), 0.0)});
    VVObject second = flattened({VVValue(s("a"), 1.0)});
    VVValue output;
    // Flattened again as they stand, then another script flattens the
    // second one's lines below /x: their targets move there.
    EXPECT_EQ(kVVErrNone, first.send(s("Flatten"), VVValue(), output));
    EXPECT_EQ(kVVErrNone, second.send(s("Flatten"), VVValue(), output));
    VVObject other(s("Script"));
    EXPECT_EQ(kVVErrNone, other.send(s("Flatten"), VVValue(s("/x"), second), output));
    // The second line now points to "/x/a" while the first points to "/a", so nothing pairs and
    // nothing is set.
    EXPECT_EQ(VVScriptInterpolate(first, second, 0.5), kVVErrNone);
    EXPECT_TRUE(a.value.empty());
    // Flattened at the root again, the line is back at /a.
    EXPECT_EQ(kVVErrNone, second.send(s("Flatten"), VVValue(), output));
    EXPECT_EQ(VVScriptInterpolate(first, second, 0.5), kVVErrNone);
    EXPECT_EQ(describe(a.value), "f0.500000");
}

TEST_F(VVScriptAlgorithmsTest, ALineFlattenedTwiceInOneScriptPairsAtTheTargetItWasLeftWith) {
    VVScriptParameter& atA = place("/a/gain", "decimal");
    VVScriptParameter& atB = place("/b/gain", "decimal");
    // Both sub-script lines hold one sub-script: its line is listed twice
    // and keeps the target of the later place.
    VVObject first = makeScript({VVValue(s("a")), VVValue(s("b"))});
    VVDictionaryBase* held = lineAt(scriptOf(first).getLines(), 0);
    VVValue output;
    EXPECT_EQ(kVVErrNone, VVScript::subScriptOf(*held)->Append(VVValue(s("gain"), 0.0), output));
    VVValue shared;
    ASSERT_EQ(held->getValue(shared), kVVErrNone);
    EXPECT_EQ(lineAt(scriptOf(first).getLines(), 1)->setValue(shared), kVVErrNone);
    const VVObject second = flattened({VVValue(s("/a/gain"), 1.0), VVValue(s("/b/gain"), 1.0)});
    // Repeated flattening must end in the same state each time, with the shared line left at
    // "/b/gain".
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(kVVErrNone, first.send(s("Flatten"), VVValue(), output));
    EXPECT_EQ(VVScriptInterpolate(first, second, 0.5), kVVErrNone);
    EXPECT_TRUE(atA.value.empty());
    EXPECT_EQ(describe(atB.value), "f0.500000");
}

// A parameter with a ramp function is not given the computed value. It gets the start, the end and
// then the position between them, in this order, and works out the value itself.
TEST_F(VVScriptAlgorithmsTest, InterpolateHandsARampingParameterItsEnds) {
    VVScriptParameter& ramped = place("/ramped", "decimal");
    ramped.rampFunction = s("linear");
    place("/other", "decimal");
    const VVObject first = flattened({VVValue(s("/ramped"), 0.0), VVValue(s("/other:active"), 1)});
    const VVObject second = flattened({VVValue(s("/ramped"), 1.0), VVValue(s("/other:active"), 2)});
    EXPECT_EQ(VVScriptInterpolate(first, second, 0.5), kVVErrNone);
    // An attribute other than "value" gets nothing.
    EXPECT_EQ(scriptEvents(), (std::vector<std::string>{"/ramped RampSet [f0.000000]",
                                                        "/ramped RampTarget [f1.000000]",
                                                        "/ramped RampSlide [f0.500000]"}));
}

// Each target is divided by the factors of the scripts that supply it. With 1 and 3 the decimal is
// (1 * 1 + 5 * 3) / 4 = 4, while "/onlyFirst" stays 2 because only the factor 1 counts for it.
// Strings follow the largest factor.
TEST_F(VVScriptAlgorithmsTest, MixWeighsByFactorAndCountsAMissingFactorAsZero) {
    VVScriptParameter& decimal = place("/decimal", "decimal");
    VVScriptParameter& array = place("/array", "array");
    VVScriptParameter& symbol = place("/symbol", "string");
    VVScriptParameter& onlyFirst = place("/onlyFirst", "decimal");
    VVScriptParameter& odd = place("/odd", "array");
    const VVObject a = flattened({VVValue(s("/decimal"), 1.0), VVValue(s("/array"), 0, 4),
                                  VVValue(s("/symbol"), s("a")), VVValue(s("/onlyFirst"), 2.0),
                                  VVValue(s("/odd"), 0, 4)});
    // An array of another count adds neither its value nor its factor.
    const VVObject b = flattened({VVValue(s("/symbol"), s("b")), VVValue(s("/array"), 4, 8),
                                  VVValue(s("/decimal"), 5.0), VVValue(s("/odd"), 1, 2, 3)});
    const VVObject c = flattened({VVValue(s("/decimal"), 100.0)});
    struct Case {
        const char* what;
        VVValue factors;
        const char* decimal;
        const char* array;
        const char* symbol;
        const char* onlyFirst;
    };
    const Case cases[] = {
        {"1 and 3", VVValue(1.0, 3.0), "f4.000000", "f3.000000 f7.000000", "sb", "f2.000000"},
        {"ties go to the later script", VVValue(0.5, 0.5), "f3.000000", "f2.000000 f6.000000", "sb",
         "f2.000000"},
        {"the larger factor wins", VVValue(0.7, 0.3), "f2.200000", "f1.200000 f5.200000", "sa",
         "f2.000000"},
        // The third script has no factor: it counts as 0.
        {"missing factor", VVValue(1.0, 3.0), "f4.000000", "f3.000000 f7.000000", "sb",
         "f2.000000"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        // This row alone passes three scripts with two factors; at weight 0 the third script's 100
        // leaves the mix at 4.
        const bool three = std::string(row.what) == "missing factor";
        const VVValue scripts = three ? VVValue(a, b, c) : VVValue(a, b);
        EXPECT_EQ(VVScriptMix(scripts, row.factors), kVVErrNone);
        EXPECT_EQ(describe(decimal.value), row.decimal);
        EXPECT_EQ(describe(array.value), row.array);
        EXPECT_EQ(describe(symbol.value), row.symbol);
        EXPECT_EQ(describe(onlyFirst.value), row.onlyFirst);
        EXPECT_EQ(describe(odd.value), "f0.000000 f4.000000");
    }
    scriptEvents().clear();
    // Factors that add up to 0 leave nothing to divide by, so no parameter is touched, and that is
    // no error. An empty list of scripts is one.
    EXPECT_EQ(VVScriptMix(VVValue(a, b), VVValue(0.0, 0.0)), kVVErrNone);
    EXPECT_TRUE(scriptEvents().empty());
    EXPECT_EQ(VVScriptMix(VVValue(a, b), VVValue()), kVVErrNone);
    EXPECT_TRUE(scriptEvents().empty());
    EXPECT_EQ(VVScriptMix(VVValue(), VVValue(1.0)), kVVErrGeneric);
}

// Calls the step for a single line directly, with the same mix passed from the first line to the
// second. An empty first value leaves the mix empty even after a second line with 2.0. For a
// string the mix holds a number, not the text.
TEST_F(VVScriptAlgorithmsTest, MixLineSkipsEmptyValuesAndArraysOfAnotherCount) {
    struct Case {
        const char* type;
        VVValue first;
        VVValue second;
        const char* mix;
    };
    const Case cases[] = {
        {"decimal", VVValue(), VVValue(2.0), ""},
        {"integer", VVValue(3), VVValue(), "f3.000000"},
        {"array", VVValue(1, 2), VVValue(1, 2, 3), "f1.000000 f2.000000"},
        {"string", VVValue(s("x")), VVValue(), "f1.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The parsed lines are owned by the test. The checks in this loop are EXPECTs, so the
        // deletes at its end run even after a failure.
        VVDictionaryBase* one = VVScriptParseCommand(VVValue(s("/p")));
        VVDictionaryBase* two = VVScriptParseCommand(VVValue(s("/p")));
        EXPECT_EQ(kVVErrNone, one->setValue(c.first));
        EXPECT_EQ(kVVErrNone, two->setValue(c.second));
        VVValue mix;
        EXPECT_EQ(VVScriptMixLine(one, s(c.type), 2, 1.0, mix, true), 1.0);
        VVScriptMixLine(two, s(c.type), 2, 1.0, mix, false);
        EXPECT_EQ(describe(mix), c.mix);
        delete one;
        delete two;
    }
}

TEST_F(VVScriptAlgorithmsTest, MergeCopiesNewLinesAndReplacesOnlyValuesThatDiffer) {
    // Yields a comment, a command and a sub-script line, in this order; the tail used below is the
    // sub-script line.
    VVObject source =
        makeScript({VVValue(s("#"), s("note")), VVValue(s("/gain"), 0.5), VVValue(s("/mixer"))});
    VVValue output;
    EXPECT_EQ(kVVErrNone,
              VVScript::subScriptOf(*VVScriptLineOf(scriptOf(source).getLines().getTail()))
                  ->Append(VVValue(s("level"), 3), output));
    VVObject destination(s("Script"));
    EXPECT_EQ(VVScriptMerge(source, destination), kVVErrNone);
    EXPECT_EQ(linesOf(destination), linesOf(source));

    // Again with a changed value: only that value changes, its unit stays.
    VVDictionaryBase* gain = lineAt(scriptOf(destination).getLines(), 1);
    // The unit exists in the destination alone, so it would be lost if the merge replaced the
    // whole line and not just its value.
    EXPECT_EQ(kVVErrNone, gain->append(s("unit"), VVValue(s("dB"))));
    VVObject changed = makeScript({VVValue(s("/gain"), 0.7), VVValue(s("/mixer"))});
    EXPECT_EQ(kVVErrNone,
              VVScript::subScriptOf(*VVScriptLineOf(scriptOf(changed).getLines().getTail()))
                  ->Append(VVValue(s("pan"), 1), output));
    EXPECT_EQ(VVScriptMerge(changed, destination), kVVErrNone);
    // "level" is absent from the changed script and stays, and "pan" is added beside it: a merge
    // goes down into matching sub-scripts and removes nothing.
    EXPECT_EQ(linesOf(destination),
              "comment value=[snote] | command address=[s/gain] value=[f0.700000] unit=[sdB] | "
              "script address=[s/mixer] {command address=[slevel] value=[i3] | "
              "command address=[span] value=[i1]}");
    // The destination's sub-script is its own.
    EXPECT_NE(VVScript::subScriptOf(*VVScriptLineOf(scriptOf(destination).getLines().getTail())),
              VVScript::subScriptOf(*VVScriptLineOf(scriptOf(source).getLines().getTail())));
    EXPECT_EQ(VVScriptMerge(VVObject(s("Script")), destination), kVVErrGeneric);
}

// When the two lines at one address are of different kinds, the destination's line wins in both
// directions, and the merge still succeeds.
TEST_F(VVScriptAlgorithmsTest, MergeLeavesASubScriptLineAtACommandsAddressAlone) {
    VVObject source = makeScript({VVValue(s("/m"))});
    VVObject destination = makeScript({VVValue(s("/m"), 1)});
    EXPECT_EQ(VVScriptMerge(source, destination), kVVErrNone);
    EXPECT_EQ(linesOf(destination), "command address=[s/m] value=[i1]");
    VVObject commands = makeScript({VVValue(s("/m"), 2)});
    VVObject scripts = makeScript({VVValue(s("/m"))});
    EXPECT_EQ(VVScriptMerge(commands, scripts), kVVErrNone);
    EXPECT_EQ(linesOf(scripts), "script address=[s/m] {}");
    // A sub-script line without a sub-script makes nothing (and leaks
    // nothing: the line made for it is deleted).
    VVObject broken(s("Script"));
    VVValue output;
    EXPECT_EQ(kVVErrNone, scriptOf(broken).AppendScript(VVValue(s("/x")), output));
    // Overwrites the sub-script with an integer, which leaves a sub-script line that holds none.
    EXPECT_EQ(kVVErrNone, VVScriptLineOf(output)->setValue(VVValue(1)));
    VVObject empty(s("Script"));
    EXPECT_EQ(VVScriptMerge(broken, empty), kVVErrNone);
    EXPECT_EQ(linesOf(empty), "");
}

TEST_F(VVScriptAlgorithmsTest, MergeOptimizeAndCopyStopAtTheNestingBound) {
    // A chain deeper than the bound, made without parents.
    const int count = static_cast<int>(kVVScriptMaxDepth) + 6;
    std::vector<VVObject> chain(count);
    VVValue output;
    // Built from the deepest script upwards, because each script is linked to the one below it,
    // which must already exist.
    for (int i = count - 1; i >= 0; --i) {
        chain[i] = VVObject(s("Script"));
        EXPECT_EQ(kVVErrNone, scriptOf(chain[i]).Append(VVValue(s("gain"), i), output));
        if (i == count - 1)
            continue;
        EXPECT_EQ(kVVErrNone, scriptOf(chain[i]).AppendScript(VVValue(s("x")), output));
        EXPECT_EQ(kVVErrNone, VVScriptLineOf(output)->setValue(VVValue(chain[i + 1])));
    }
    /// The number of nested levels of script.
    auto levels = [](const VVObject& script) {
        int depth = 0;
        for (VVScript* current = &scriptOf(script); current != nullptr; ++depth) {
            VVDictionaryBase* line = lineAt(current->getLines(), 1);
            current = line == nullptr ? nullptr : VVScript::subScriptOf(*line);
        }
        return depth;
    };
    ASSERT_EQ(levels(chain[0]), count);
    VVObject merged(s("Script"));
    EXPECT_EQ(VVScriptMerge(chain[0], merged), kVVErrOutOfBounds);
    // The outermost script lies at depth 0, so a bound of n allows n + 1 nested scripts.
    EXPECT_LE(levels(merged), static_cast<int>(kVVScriptMaxDepth) + 1);
    VVObject copied(s("Script"));
    EXPECT_EQ(VVScriptCopy(chain[0], copied), kVVErrOutOfBounds);
    // The copy goes down to the bound: the line whose sub-script would lie
    // past it is left out.
    EXPECT_EQ(levels(copied), static_cast<int>(kVVScriptMaxDepth) + 1);
    VVObject optimized(s("Script"));
    // Comparing the chain with itself finds no difference to stop at, so it too runs down to the
    // bound and reports it.
    EXPECT_EQ(VVScriptOptimize(chain[0], chain[0], optimized), kVVErrOutOfBounds);
}

TEST_F(VVScriptAlgorithmsTest, OptimizeKeepsWhatDiffersAndNeverSharesASubScript) {
    auto build = [](double gain, int level) {
        VVObject script =
            makeScript({VVValue(s("-"), s("cue"), s("intro")), VVValue(s("/gain"), gain),
                        VVValue(s("WAIT"), 10), VVValue(s("/mixer"))});
        VVValue output;
        EXPECT_EQ(kVVErrNone,
                  VVScript::subScriptOf(*VVScriptLineOf(scriptOf(script).getLines().getTail()))
                      ->Append(VVValue(s("level"), level), output));
        return script;
    };
    VVObject reference = build(0.5, 3);
    VVObject result(s("Script"));
    // Two equal scripts leave nothing that differs, which is reported as an error, yet flags and
    // WAIT lines are still written: they are kept without a comparison.
    EXPECT_EQ(VVScriptOptimize(build(0.5, 3), reference, result), kVVErrGeneric);
    EXPECT_EQ(linesOf(result), "flag name=[scue] value=[sintro] | WAIT value=[i10]");

    VVObject changed = build(0.5, 4);
    VVValue output;
    EXPECT_EQ(kVVErrNone,
              scriptOf(changed).Append(VVValue(s("/new")), output)); // the reference lacks it
    EXPECT_EQ(kVVErrNone,
              VVScript::subScriptOf(*VVScriptLineOf(output))->Append(VVValue(s("x"), 1), output));
    // A fresh script, so that lines from the first run do not mix with those of the second.
    result = VVObject(s("Script"));
    EXPECT_EQ(VVScriptOptimize(changed, reference, result), kVVErrNone);
    // "/gain" is missing because both scripts hold 0.5. The sub-script at "/mixer" appears for its
    // changed level, and "/new" appears whole because the reference has no such line.
    EXPECT_EQ(linesOf(result), "flag name=[scue] value=[sintro] | WAIT value=[i10] | "
                               "script address=[s/mixer] {command address=[slevel] value=[i4]} | "
                               "script address=[s/new] {command address=[sx] value=[i1]}");
    EXPECT_NE(VVScript::subScriptOf(*VVScriptLineOf(scriptOf(result).getLines().getTail())),
              VVScript::subScriptOf(*VVScriptLineOf(scriptOf(changed).getLines().getTail())));
    EXPECT_EQ(VVScriptOptimize(VVObject(s("Script")), reference, result), kVVErrGeneric);
}

// The source is flattened first so that its lines carry targets; the text of the copy must not
// show them, and the copy must count as not flattened.
TEST_F(VVScriptAlgorithmsTest, CopyIsDeepAndCopiedCommandsLoseTheirTarget) {
    VVRecorder recorder;
    VVObject source =
        makeScript({VVValue(s("/gain"), 0.5, s("dB"), s("ramp"), 10), VVValue(s("/m"))},
                   VVValue(recorder.object()));
    VVValue output;
    VVScript& sub = *VVScript::subScriptOf(*VVScriptLineOf(scriptOf(source).getLines().getTail()));
    EXPECT_EQ(kVVErrNone, sub.Append(VVValue(s("level"), 3), output));
    EXPECT_EQ(kVVErrNone, source.send(s("Flatten"), VVValue(), output));
    VVObject destination(s("Script"));
    EXPECT_EQ(VVScriptCopy(source, destination), kVVErrNone);
    EXPECT_EQ(linesOf(destination),
              "command address=[s/gain] value=[f0.500000] unit=[sdB] ramp=[i10] | "
              "script address=[s/m] {command address=[slevel] value=[i3]}");
    EXPECT_FALSE(scriptOf(destination).isFlattened());
    VVScript& copiedSub =
        *VVScript::subScriptOf(*VVScriptLineOf(scriptOf(destination).getLines().getTail()));
    EXPECT_NE(&copiedSub, &sub);
    // The copied sub-script takes over the callback that the source was made with.
    EXPECT_EQ(copiedSub.getReturnLineCallback(), recorder.object());
    EXPECT_EQ(kVVErrNone, copiedSub.Append(VVValue(s("pan"), 1), output));
    // Appending to the copied sub-script leaves the source's sub-script at its one line, so the
    // two share no lines.
    EXPECT_EQ(sub.getLines().getSize(), 1u);
    // A copy into the script itself doubles it once.
    EXPECT_EQ(VVScriptCopy(destination, destination), kVVErrNone);
    // Two lines become four. The lines appended during the copy must not be copied in turn, or it
    // would not end.
    EXPECT_EQ(scriptOf(destination).getLines().getSize(), 4u);
}
