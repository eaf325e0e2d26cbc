// The cue: its accessors, Store over a selection, Recall, Output, Append,
// ramp, Update and Select.
#include <gtest/gtest.h>

#include <string>

#include "VVCueAlgorithms.h"
#include "VVCueTestSupport.h"

namespace {

// Tests a single cue from storing a selection to recalling, editing and combining the result.
// Parameters are registered in the directory, fillSelection() puts them into the fixture's
// selection, and Store turns that into script lines between a fixed header and footer. Recall,
// Output, Update and Select then work on those lines. Most expectations compare the text of
// cueLines(), so the order and nesting of lines count as well as their values.
const char* const kRuler = "###########################################";
// What Store writes before the commands of a cue from newCue(): its name, the default description
// and a ruler. A change to that heading has to be followed here.
const std::string kHeader = "flag name=[scue] value=[sshow] | flag name=[sdescription] "
                            "value=[ssomething about this cue] | comment value=[s" +
                            std::string(kRuler) + "]";
// What Store writes after the last command: an empty comment and a second ruler.
const std::string kFooter = "comment value=[] | comment value=[s" + std::string(kRuler) + "]";

class VVCueTest : public VVCueFixture {
protected:
    // The name is kept in the cue until Store writes it into the flag line, which is where "sshow"
    // in kHeader comes from. The arguments may hold the callback that receives the lines of
    // Output.
    VVObject newCue(const VVValue& arguments = VVValue()) {
        VVObject cue(sym("Cue"), arguments);
        EXPECT_EQ(cue.instance()->setAttributeValue(sym("name"), VVValue(sym("show"))), kVVErrNone);
        return cue;
    }
    static VVErr send(const VVObject& cue, const char* message, const VVValue& input = VVValue()) {
        VVValue output;
        return cue.send(sym(message), input, output);
    }
};

} // namespace

TEST_F(VVCueTest, ANewCueAnswersEmptyNameAndDescriptionAndHoldsTheMembersForStore) {
    // Made directly and not by newCue(), because the test needs a cue without a name.
    VVObject cue(sym("Cue"));
    EXPECT_EQ(attributeText(cue, "name"), "");
    EXPECT_EQ(attributeText(cue, "description"), "");
    EXPECT_EQ(attributeText(cue, "ramp"), "u0");
    EXPECT_EQ(attributeText(cue, "address"), "s/");
    // The default description is already held, though the attribute answers nothing as long as
    // there is no flag line to read it from.
    EXPECT_EQ(VVCue::of(cue)->getDescriptionMember(), sym("something about this cue"));

    // Without flag lines the setters keep their value in the members; Store
    // writes them into the new flag lines, and then they are read back.
    ASSERT_EQ(cue.instance()->setAttributeValue(sym("name"), VVValue(sym("intro"))), kVVErrNone);
    EXPECT_EQ(attributeText(cue, "name"), ""); // no flag line yet: the member is kept
    ASSERT_EQ(cue.instance()->setAttributeValue(sym("description"), VVValue(sym("calm"))),
              kVVErrNone);
    data("/gain", VVValue(0.5));
    ASSERT_EQ(send(cue, "Store", itemValue(fillSelection())), kVVErrNone);
    EXPECT_EQ(attributeText(cue, "name"), "sintro");
    EXPECT_EQ(attributeText(cue, "description"), "scalm");

    // Set in place: no line is added.
    ASSERT_EQ(cue.instance()->setAttributeValue(sym("name"), VVValue(sym("outro"))), kVVErrNone);
    // The first 28 characters end after "sout", just enough to tell outro from intro.
    EXPECT_EQ(cueLines(cue).substr(0, 28), "flag name=[scue] value=[sout");
    // Two flags, the ruler, the command for /gain, the empty comment and the closing ruler make 6.
    // Adding a line instead of changing the flag would give 7.
    EXPECT_EQ(VVScript::of(VVCue::of(cue)->getScript())->getLines().getSize(), 6u);
}

// Covers the order of lines, the nesting, and which kinds of data are stored at all.
TEST_F(VVCueTest, StoreWritesParametersInSelectionOrderWithContainersInSubScripts) {
    data("/b", VVValue(2.0));
    data("/a", VVValue(1.0));
    container("/model");
    data("/model/y", VVValue(4.0));
    data("/model/x", VVValue(3.0));
    data("/model/sub/z", VVValue(5.0));
    data("/trigger", VVValue(), "none", "message");
    data("/answer", VVValue(7.0), "decimal", "return");
    VVObject cue = newCue();
    ASSERT_EQ(send(cue, "Store", itemValue(fillSelection())), kVVErrNone);
    // Name order (a node before its sub-script, "sub" before "x"); the
    // container's sub-script follows one empty comment, the plain node
    // "sub"'s none; messages and returns are not stored.
    EXPECT_EQ(cueLines(cue), kHeader +
                                 " | command address=[sa] value=[f1.000000]"
                                 " | command address=[sb] value=[f2.000000]"
                                 " | comment value=[]"
                                 " | script address=[smodel] {script address=[ssub] {command "
                                 "address=[sz] value=[f5.000000]} | command address=[sx] "
                                 "value=[f3.000000] | command address=[sy] value=[f4.000000]}"
                                 " | " +
                                 kFooter);
    // Store leaves the script flattened, so the first recall does not need to flatten it.
    EXPECT_TRUE(VVScript::of(VVCue::of(cue)->getScript())->isFlattened());
}

TEST_F(VVCueTest, StoreKeepsAnAttributeOptionAsASecondCommand) {
    data("/gain", VVValue(0.5));
    VVAddressItem* item = nullptr;
    ASSERT_EQ(selection.append(VVAddress("/gain"), &item), kVVErrNone);
    ASSERT_EQ(selection.append(VVAddress("/gain:priority"), &item), kVVErrNone);
    // The second append left item pointing to the entry with :priority, so this selects the
    // attribute entry. The command for /gain is stored all the same, ahead of it.
    item->setSelection(true, false);
    VVObject cue = newCue();
    ASSERT_EQ(send(cue, "Store", itemValue(selection)), kVVErrNone);
    EXPECT_EQ(cueLines(cue), kHeader +
                                 " | command address=[sgain] value=[f0.500000]"
                                 " | command address=[sgain:priority] value=[i0] | " +
                                 kFooter);
}

TEST_F(VVCueTest, AnEmptyBranchIsDeselectedAndStoresOnlyTheFrame) {
    container("/model");
    // A message is not stored, so the container has a child but nothing to write.
    data("/model/trigger", VVValue(), "none", "message");
    VVAddressItem& all = fillSelection();
    VVObject cue = newCue();
    ASSERT_EQ(send(cue, "Store", itemValue(all)), kVVErrNone);
    // No empty sub-script for /model is left behind between header and footer.
    EXPECT_EQ(cueLines(cue), kHeader + " | " + kFooter);
    EXPECT_FALSE(isSelected(all, "/model"));        // had children, stored nothing
    EXPECT_TRUE(isSelected(all, "/model/trigger")); // no children: kept
}

TEST_F(VVCueTest, StoreRefusesAMissingSelectionOrAnAddressOutsideIt) {
    data("/gain", VVValue(0.5));
    VVObject cue = newCue();
    ASSERT_EQ(send(cue, "Store", itemValue(fillSelection())), kVVErrNone);
    const std::string stored = cueLines(cue);
    // No input, a symbol that is no selection, an integer, and two values. None of them reaches
    // the point where the old lines are cleared, so the cue must stay as it was.
    const VVValue refused[] = {VVValue(), VVValue(sym("none")), VVValue(1), VVValue(1, 2)};
    for (const VVValue& input : refused) {
        SCOPED_TRACE(describe(input));
        EXPECT_EQ(send(cue, "Store", input), kVVErrGeneric);
        EXPECT_EQ(cueLines(cue), stored);
    }
    ASSERT_EQ(cue.instance()->setAttributeValue(sym("address"), VVValue(sym("/elsewhere"))),
              kVVErrNone);
    EXPECT_EQ(send(cue, "Store", itemValue(selection)), kVVErrGeneric);
    // Here the selection itself is valid and the missing address is noticed later, after the
    // heading was written. The old commands are gone and no footer follows.
    EXPECT_EQ(cueLines(cue), kHeader);
}

// The selection holds one item for each application instead of a tree from a single root.
TEST_F(VVCueTest, StoreWithTwoApplicationsWritesOneBranchEachAfterTwoEmptyComments) {
    VVValue output;
    ASSERT_EQ(manager.send(sym("ApplicationInstantiateDistant"), VVValue(sym("far")), output),
              kVVErrNone);
    VVNodeDirectory* far = static_cast<VVApplication*>(output[0].object())->getDirectory();
    data("/gain", VVValue(0.5));
    data("/level", VVValue(2.0), "decimal", "parameter", far);
    VVAddressItem* local = nullptr;
    VVAddressItem* distant = nullptr;
    ASSERT_EQ(selection.append(VVAddress("local"), &local), kVVErrNone);
    ASSERT_EQ(selection.append(VVAddress("far"), &distant), kVVErrNone);
    // Each directory fills its own branch from its root; the branches are stored in the order they
    // were appended, local before far.
    ASSERT_EQ(directory->fillAddressItem(local, kVVAdrsRoot), kVVErrNone);
    ASSERT_EQ(far->fillAddressItem(distant, kVVAdrsRoot), kVVErrNone);
    VVObject cue = newCue();
    ASSERT_EQ(send(cue, "Store", itemValue(selection)), kVVErrNone);
    EXPECT_EQ(cueLines(cue), kHeader +
                                 " | comment value=[] | comment value=[]"
                                 " | script address=[slocal:/] {command address=[sgain] "
                                 "value=[f0.500000]}"
                                 " | comment value=[] | comment value=[]"
                                 " | script address=[sfar:/] {command address=[slevel] "
                                 "value=[f2.000000]} | " +
                                 kFooter);
    (void)manager.send(sym("ApplicationRelease"), VVValue(sym("far")), output);
}

// Recalls with no address, the root, one parameter and one container.
TEST_F(VVCueTest, RecallRunsAllOrTheCommandsAtOrBelowAnAddress) {
    VVObject gain = data("/gain", VVValue(0.5));
    VVObject x = data("/model/x", VVValue(1.0));
    VVObject y = data("/model/y", VVValue(2.0));
    container("/model");
    VVObject cue = newCue();
    ASSERT_EQ(send(cue, "Store", itemValue(fillSelection())), kVVErrNone);
    struct RecallCase {
        VVValue input;
        const char* gain;
        const char* x;
        const char* y;
    };
    // The expected values are those of /gain, /model/x and /model/y in turn. A relative address
    // such as model/x is matched below the cue's own address, here the root.
    const RecallCase cases[] = {
        {VVValue(), "f0.500000", "f1.000000", "f2.000000"},
        {VVValue(sym("/")), "f0.500000", "f1.000000", "f2.000000"},
        {VVValue(sym("model/x")), "f9.000000", "f1.000000", "f9.000000"},
        {VVValue(sym("/model")), "f9.000000", "f1.000000", "f2.000000"},
    };
    for (const RecallCase& c : cases) {
        SCOPED_TRACE(describe(c.input));
        // 9 is stored by none of the three, so f9.000000 afterwards means that the parameter was
        // not touched.
        for (VVObject* object : {&gain, &x, &y})
            ASSERT_EQ(object->instance()->setAttributeValue(sym("value"), VVValue(9.0)), kVVErrNone);
        EXPECT_EQ(send(cue, "Recall", c.input), kVVErrNone);
        EXPECT_EQ(attributeText(gain, "value"), c.gain);
        EXPECT_EQ(attributeText(x, "value"), c.x);
        EXPECT_EQ(attributeText(y, "value"), c.y);
    }
}

TEST_F(VVCueTest, RecallOfAMissingTargetOrAnUnknownApplicationAnswersAnError) {
    data("/gain", VVValue(0.5));
    VVObject kept = data("/kept", VVValue(1.0));
    VVObject cue = newCue();
    ASSERT_EQ(send(cue, "Store", itemValue(fillSelection())), kVVErrNone);
    // Removed after Store, so the cue still holds a command for a node that is gone.
    ASSERT_EQ(directory->VVNodeRemove(VVAddress("/gain")), kVVErrNone);
    ASSERT_EQ(kept.instance()->setAttributeValue(sym("value"), VVValue(3.0)), kVVErrNone);
    // The parameters that are there still take their values.
    EXPECT_EQ(send(cue, "Recall"), kVVErrValueNotFound);
    EXPECT_EQ(attributeText(kept, "value"), "f1.000000");

    VVValue output;
    ASSERT_EQ(send(cue, "Append", VVValue(sym("nowhere:/gain"), 1.0)), kVVErrNone);
    // /gain is still missing, but the unknown application now decides the answer: the generic
    // error instead of kVVErrValueNotFound.
    EXPECT_EQ(send(cue, "Recall"), kVVErrGeneric);
}

TEST_F(VVCueTest, AChangedAddressUnflattensSoRecallReachesTheNewTargets) {
    data("/one/gain", VVValue(0.5));
    VVObject other = data("/two/gain", VVValue(0.0));
    VVObject cue = newCue();
    // Set before Store, so the command is stored as gain, relative to /one, and can be moved to
    // another address.
    ASSERT_EQ(cue.instance()->setAttributeValue(sym("address"), VVValue(sym("/one"))), kVVErrNone);
    ASSERT_EQ(send(cue, "Store", itemValue(fillSelection())), kVVErrNone);
    ASSERT_EQ(cue.instance()->setAttributeValue(sym("address"), VVValue(sym("/two.0"))),
              kVVErrNone);
    EXPECT_EQ(attributeText(cue, "address"), "s/two");
    // A script that stayed flattened would keep its targets under /one. Clearing the state makes
    // the next recall resolve them again under /two.
    EXPECT_FALSE(VVScript::of(VVCue::of(cue)->getScript())->isFlattened());
    EXPECT_EQ(send(cue, "Recall"), kVVErrNone);
    EXPECT_EQ(attributeText(other, "value"), "f0.500000");
    EXPECT_EQ(cue.instance()->setAttributeValue(sym("address"), VVValue(3)), kVVErrGeneric);
}

TEST_F(VVCueTest, OutputSendsTheFlattenedCommandsToTheReturnLineCallback) {
    data("/gain", VVValue(0.5));
    data("/model/x", VVValue(1.0));
    VVRecorder lines;
    // The recorder's object is given as argument and becomes the callback for the lines.
    VVObject cue = newCue(VVValue(lines.object()));
    ASSERT_EQ(send(cue, "Store", itemValue(fillSelection())), kVVErrNone);
    ASSERT_EQ(send(cue, "Output"), kVVErrNone);
    ASSERT_EQ(lines.received.size(), 2u);
    EXPECT_EQ(describe(lines.received[0]), "s/gain f0.500000");
    // Stored as x inside the script model, the command goes out with its full address /model/x.
    EXPECT_EQ(describe(lines.received[1]), "s/model/x f1.000000");
    lines.received.clear();
    // Given an address, Output sends just the commands at or below it; /gain is left out.
    ASSERT_EQ(send(cue, "Output", VVValue(sym("model"))), kVVErrNone);
    ASSERT_EQ(lines.received.size(), 1u);
    EXPECT_EQ(describe(lines.received[0]), "s/model/x f1.000000");
    // Without a callback nothing can be output.
    VVObject silent = newCue();
    ASSERT_EQ(send(silent, "Store", itemValue(selection)), kVVErrNone);
    // Storing works without a callback; the error comes when there is no one to send the lines to.
    EXPECT_EQ(send(silent, "Output"), kVVErrGeneric);
}

TEST_F(VVCueTest, AppendParsesOneLineAndRefusesAnEmptyOne) {
    VVObject cue = newCue();
    EXPECT_EQ(send(cue, "Append", VVValue()), kVVErrGeneric);
    VVValue output;
    ASSERT_EQ(cue.send(sym("Append"), VVValue(sym("/gain"), 3), output), kVVErrNone);
    // The answer is one pointer value, with no new content of the cue beside it.
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(output[0].type(), kVVDataTypePointer);
    // Unlike the manager's Append for a new cue, the cue's own Append writes no heading.
    EXPECT_EQ(cueLines(cue), "command address=[s/gain] value=[i3]");
    EXPECT_EQ(send(cue, "Clear"), kVVErrNone);
    EXPECT_EQ(cueLines(cue), "");
}

TEST_F(VVCueTest, RampIsSetOnlyOnParametersThatCanRamp) {
    data("/gain", VVValue(0.5));
    data("/label", VVValue(sym("hello")), "string");
    VVObject cue = newCue();
    ASSERT_EQ(send(cue, "Store", itemValue(fillSelection())), kVVErrNone);
    ASSERT_EQ(cue.instance()->setAttributeValue(sym("ramp"), VVValue(500)), kVVErrNone);
    // The number gets the ramp, the string does not. The ramp is written into the lines that are
    // already stored, without another Store.
    EXPECT_EQ(cueLines(cue), kHeader +
                                 " | command address=[sgain] value=[f0.500000] ramp=[i500]"
                                 " | command address=[slabel] value=[shello] | " +
                                 kFooter);
    EXPECT_EQ(attributeText(cue, "ramp"), "u500");
    // 0 removes the ramp from the line instead of writing a ramp of 0.
    ASSERT_EQ(cue.instance()->setAttributeValue(sym("ramp"), VVValue(0.0)), kVVErrNone);
    EXPECT_EQ(cueLines(cue).find("ramp=["), std::string::npos);
    EXPECT_EQ(attributeText(cue, "ramp"), "u0");
    // A ramp set before Store is applied by it.
    ASSERT_EQ(cue.instance()->setAttributeValue(sym("ramp"), VVValue(200)), kVVErrNone);
    // Store builds the lines anew, so the ramp of 200 must come from the cue and not from the old
    // lines.
    ASSERT_EQ(send(cue, "Store", itemValue(selection)), kVVErrNone);
    EXPECT_NE(cueLines(cue).find("ramp=[i200]"), std::string::npos);
}

TEST_F(VVCueTest, UpdateStoresTheCurrentValuesInTheCommandsUnits) {
    VVObject length = data("/length", VVValue(1.0));
    // Gives the parameter a unit, metres, that differs from the one in the command, so Update has
    // to convert.
    ASSERT_EQ(length.instance()->setAttributeValue(sym("dataspace"), VVValue(sym("distance"))),
              kVVErrNone);
    ASSERT_EQ(length.instance()->setAttributeValue(sym("dataspaceUnit"), VVValue(sym("m"))),
              kVVErrNone);
    VVObject gain = data("/gain", VVValue(0.5));
    VVObject cue = newCue();
    ASSERT_EQ(send(cue, "Append", VVValue(sym("/length"), 100, sym("cm"))), kVVErrNone);
    ASSERT_EQ(send(cue, "Append", VVValue(sym("/gain"), 0.1)), kVVErrNone);
    ASSERT_EQ(length.instance()->setAttributeValue(sym("value"), VVValue(2.5)), kVVErrNone);
    // The parameter stands at 2.5 m and the command is in cm, so 250 replaces the 100. /gain has
    // no unit and takes 0.5 as it is.
    ASSERT_EQ(send(cue, "Update"), kVVErrNone);
    const std::string lines = cueLines(cue);
    EXPECT_NE(lines.find("address=[s/length] value=[f250.000000] unit=[scm]"), std::string::npos)
        << lines;
    EXPECT_NE(lines.find("address=[s/gain] value=[f0.500000]"), std::string::npos) << lines;
}

TEST_F(VVCueTest, SelectMarksTheStoredAddressesBelowTheCuesAddress) {
    container("/track");
    data("/track/gain", VVValue(0.5));
    data("/track/pan", VVValue(0.0));
    data("/other", VVValue(1.0));
    VVAddressItem* item = nullptr;
    // /track/gain is the one parameter in the selection at this point, so the cue stores nothing
    // of /track/pan or /other.
    ASSERT_EQ(selection.append(VVAddress("/track/gain"), &item), kVVErrNone);
    item->setSelection(true, false);
    VVObject cue = newCue();
    ASSERT_EQ(cue.instance()->setAttributeValue(sym("address"), VVValue(sym("/track"))),
              kVVErrNone);
    ASSERT_EQ(send(cue, "Store", itemValue(selection)), kVVErrNone);
    // The command is stored as gain, relative to /track, so Select has to put the cue's address in
    // front to find the item.
    ASSERT_NE(cueLines(cue).find("address=[sgain]"), std::string::npos);

    fillSelection(); // now everything is there and selected
    ASSERT_EQ(send(cue, "Select", itemValue(selection)), kVVErrNone);
    EXPECT_TRUE(isSelected(selection, "/track/gain"));
    // The parents of a stored address are selected with it, while its sibling pan is not.
    EXPECT_TRUE(isSelected(selection, "/track"));
    EXPECT_FALSE(isSelected(selection, "/track/pan"));
    EXPECT_FALSE(isSelected(selection, "/other"));

    // A cue without stored addresses deselects everything.
    VVObject empty = newCue();
    // An empty cue is not an error for Select; it means that nothing is stored, so nothing stays
    // selected.
    ASSERT_EQ(send(empty, "Select", itemValue(selection)), kVVErrNone);
    EXPECT_FALSE(isSelected(selection, "/track/gain"));
}

// first stores a = 1 and b = 2, second stores a = 1 and b = 3, so the two differ in b alone.
TEST_F(VVCueTest, CopyMergeAndOptimizeWorkOnTheCuesScripts) {
    data("/a", VVValue(1.0));
    VVObject b = data("/b", VVValue(2.0));
    VVObject first = newCue();
    ASSERT_EQ(send(first, "Store", itemValue(fillSelection())), kVVErrNone);
    ASSERT_EQ(b.instance()->setAttributeValue(sym("value"), VVValue(3.0)), kVVErrNone);
    VVObject second = newCue();
    ASSERT_EQ(send(second, "Store", itemValue(selection)), kVVErrNone);

    VVObject copy(sym("Cue"));
    ASSERT_EQ(VVCueCopy(first, copy), kVVErrNone);
    EXPECT_EQ(cueLines(copy), cueLines(first));
    // The copy has the same lines but starts unflattened, although its source was flattened by
    // Store.
    EXPECT_FALSE(VVScript::of(VVCue::of(copy)->getScript())->isFlattened());
    EXPECT_EQ(VVCue::of(copy)->getNameMember(), sym("show"));

    VVObject merged(sym("Cue"));
    ASSERT_EQ(VVCueMerge(first, merged), kVVErrNone);
    VVObject optimized(sym("Cue"));
    // Keeps from second what differs from merged: a is 1 in both and is dropped, b remains with
    // its new value 3.
    ASSERT_EQ(VVCueOptimize(second, merged, optimized), kVVErrNone);
    EXPECT_EQ(cueLines(optimized),
              kHeader + " | command address=[sb] value=[f3.000000] | " + kFooter);
    VVObject none(sym("Cue"));
    // The source has no lines, so there is nothing to merge and an error is answered.
    EXPECT_EQ(VVCueMerge(none, merged), kVVErrGeneric);
}

TEST_F(VVCueTest, InterpolateAndMixBlendTheStoredValues) {
    VVObject gain = data("/gain", VVValue(0.0));
    VVObject low = newCue();
    ASSERT_EQ(send(low, "Store", itemValue(fillSelection())), kVVErrNone);
    ASSERT_EQ(gain.instance()->setAttributeValue(sym("value"), VVValue(1.0)), kVVErrNone);
    VVObject high = newCue();
    ASSERT_EQ(send(high, "Store", itemValue(selection)), kVVErrNone);
    // low holds 0 and high holds 1, so the position 0.25 gives 0 + 0.25 * (1 - 0) = 0.25, written
    // straight to the parameter.
    ASSERT_EQ(VVCueInterpolate(low, high, 0.25), kVVErrNone);
    EXPECT_EQ(attributeText(gain, "value"), "f0.250000");
    // The factors are weights and need not add up to 1: (0 * 1 + 1 * 3) / (1 + 3) = 0.75.
    ASSERT_EQ(VVCueMix(VVValue(low, high), VVValue(1.0, 3.0)), kVVErrNone);
    EXPECT_EQ(attributeText(gain, "value"), "f0.750000");
    EXPECT_EQ(VVCueMix(VVValue(), VVValue()), kVVErrGeneric);
}

TEST_F(VVCueTest, AStoreOfAVeryDeepNamespaceStopsAtTheNestingLimit) {
    std::string address;
    // A hundred nested nodes, each of which would become a sub-script of the one above.
    for (int level = 0; level < 100; ++level)
        address += "/n";
    data(address.c_str(), VVValue(1.0));
    data("/top", VVValue(2.0));
    VVObject cue = newCue();
    // Store still answers no error; a branch that is too deep is left out and /top is stored.
    ASSERT_EQ(send(cue, "Store", itemValue(fillSelection())), kVVErrNone);
    EXPECT_NE(cueLines(cue).find("command address=[stop]"), std::string::npos);
    // The parameter lies deeper than a script may nest: its branch stores
    // nothing rather than a script that every later walk would refuse.
    EXPECT_EQ(cueLines(cue).find("address=[sn]"), std::string::npos);
    // Recall, the ramp and Select each walk the stored script, so they show that what was kept can
    // still be used.
    EXPECT_EQ(send(cue, "Recall"), kVVErrNone);
    EXPECT_EQ(attributeText(cue, "ramp"), "u0");
    ASSERT_EQ(send(cue, "Select", itemValue(selection)), kVVErrNone);
    EXPECT_TRUE(isSelected(selection, "/top"));
}
