// The preset manager's list, reference rule, store and recall.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VVPresetManagerTestSupport.h"

namespace {

using Events = std::vector<std::string>;

// Drives a preset manager set to /voice, mostly by messages and attributes: send() delivers a
// message, attribute() reads the resulting state as text, and events() holds notifications and
// output lines in the order they came. That event list is static and shared by the recorders, so a
// test clears it before a step whose events it compares exactly. The fixture starts with parameter
// a at 1 and b at 2, which is where the stored and recalled numbers come from.
class VVPresetManagerTest : public VVPresetManagerFixture {};

} // namespace

TEST_F(VVPresetManagerTest, NewListsANewPresetNotifiesAndStores) {
    ASSERT_EQ(send("New", VVValue(s("a"))), kVVErrNone);
    // In described values the leading letter is the type: s for a symbol, f for a float, u for an
    // unsigned position. "names" is notified before "value", and "value" joins the position,
    // counted from 1, with the current name.
    EXPECT_EQ(events(), (Events{"names [sa]", "value [u1 sa]"}));
    EXPECT_EQ(attribute("names"), "sa");
    EXPECT_EQ(attribute("current"), "sa");
    EXPECT_EQ(attribute("currentPosition"), "u1");
    EXPECT_EQ(attribute("value"), "u1 sa");
    // Addresses are stored relative to /voice. Four header lines come first, so the first command
    // is at index 4, the index the later checks use.
    EXPECT_EQ(storedLinesOf(presetNamed("a")),
              (std::vector<std::string>{presetFlagLine("a"), kDescriptionLine, kRuleLine,
                                        kEmptyComment, "command address=[sa] value=[f1.000000]",
                                        "command address=[ssub/b] value=[f2.000000]", kEmptyComment,
                                        kRuleLine}));
    EXPECT_EQ(get(presetNamed("a"), "address"), "s/voice");

    // The same name again: stored anew, nothing notified, position kept.
    ASSERT_EQ(send("New", VVValue(s("b"))), kVVErrNone);
    // Making "b" notified too, so its events must go before the check that a repeated name
    // notifies nothing.
    events().clear();
    ASSERT_EQ(command(a, 5.0), kVVErrNone);
    ASSERT_EQ(send("New", VVValue(s("a"))), kVVErrNone);
    EXPECT_TRUE(events().empty());
    // "b" was made last and left the position at 2. Storing "a" again does not move it back to 1,
    // although "a" stands first in the list.
    EXPECT_EQ(attribute("currentPosition"), "u2");
    EXPECT_EQ(storedLinesOf(presetNamed("a"))[4], "command address=[sa] value=[f5.000000]");

    // [position, name]: stored, then moved there.
    ASSERT_EQ(send("New", VVValue(1.0, s("c"))), kVVErrNone);
    EXPECT_EQ(attribute("names"), "sc sa sb");
    EXPECT_EQ(attribute("currentPosition"), "u1");
    // 7 is past the four entries, so the move is refused. The error does not undo the store: the
    // preset stays in the list, and a caller cannot read this answer as "nothing was made".
    ASSERT_EQ(send("New", VVValue(7, s("d"))), kVVErrGeneric); // left at the end
    EXPECT_EQ(attribute("names"), "sc sa sb sd");
}

TEST_F(VVPresetManagerTest, NewWithoutNameStoresTheCurrentPresetOrFails) {
    // With no current preset there is no name to fall back on, so New fails and the list stays
    // empty.
    EXPECT_EQ(send("New"), kVVErrGeneric);
    EXPECT_EQ(send("New", VVValue(s(""))), kVVErrGeneric);
    EXPECT_EQ(attribute("names"), "");
    // A recall of an unknown name makes it current; New then stores it.
    EXPECT_EQ(send("Recall", VVValue(s("x"))), kVVErrGeneric);
    EXPECT_EQ(attribute("current"), "sx");
    ASSERT_EQ(send("New"), kVVErrNone);
    EXPECT_EQ(attribute("names"), "sx");
}

TEST_F(VVPresetManagerTest, AFailedStoreLeavesNoPresetInTheList) {
    // The manager accepts an address in an application that is not there. The error comes only
    // when a preset has to be stored.
    ASSERT_EQ(presets.instance()->setAttributeValue(s("address"), VVValue(s("ghost:/voice"))),
              kVVErrNone);
    events().clear();
    EXPECT_EQ(send("New", VVValue(s("a"))), kVVErrGeneric);
    EXPECT_EQ(attribute("names"), "");
    EXPECT_FALSE(presetNamed("a").valid());
    // The preset is listed and announced before it is stored, then taken out again when the store
    // fails. Observers therefore see two pairs of notifications, the second back at position 0
    // with no current name.
    EXPECT_EQ(events(), (Events{"names [sa]", "value [u1 sa]", "names []", "value [u0 s]"}));
}

TEST_F(VVPresetManagerTest, ReferencesNameAPresetByNameOrPosition) {
    makePresets({"a", "b", "c"});
    struct Case {
        const char* label;
        VVValue input;
        VVErr answer;
        const char* current;
        const char* position;
    };
    // The rows share one manager and build on each other, so their order matters. Row "name"
    // leaves "a" current at position 1, which the refused positions and the fallbacks after it
    // expect. The unknown name comes last because it replaces the current name. Valid positions
    // here are 1 to 3; 3.0 counts as one, 2.5 does not.
    const Case cases[] = {
        {"int32 position", VVValue(2), kVVErrNone, "sb", "u2"},
        {"whole float64 position", VVValue(3.0), kVVErrNone, "sc", "u3"},
        {"name", VVValue(s("a")), kVVErrNone, "sa", "u1"},
        {"past the end: refused, position kept", VVValue(4), kVVErrGeneric, "sa", "u1"},
        {"zero", VVValue(0.0), kVVErrGeneric, "sa", "u1"},
        {"negative", VVValue(-1), kVVErrGeneric, "sa", "u1"},
        {"a fraction: the current preset", VVValue(2.5), kVVErrNone, "sa", "u1"},
        {"nothing: the current preset", VVValue(), kVVErrNone, "sa", "u1"},
        {"unknown name: current, position kept", VVValue(s("x")), kVVErrGeneric, "sx", "u1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        events().clear();
        EXPECT_EQ(send("Recall", c.input), c.answer);
        EXPECT_EQ(attribute("current"), c.current);
        EXPECT_EQ(attribute("currentPosition"), c.position);
        const std::string notified = std::string("value [") + c.position + " " + c.current + "]";
        // A successful recall notifies "value" even when the same preset was current already. A
        // refused one notifies nothing, not even when an unknown name has changed "current".
        EXPECT_EQ(events(), c.answer == kVVErrNone ? Events{notified} : Events{});
    }
}

TEST_F(VVPresetManagerTest, RecallRestoresAtTheManagersAddressOrBelowIt) {
    makePresets({"c"});
    struct Case {
        const char* label;
        VVValue input;
        const char* a;
        const char* b;
    };
    // The second element is an address below /voice: "sub" reaches only b, so a keeps its 10 while
    // b returns from 20 to 2. Instance zero means the same as no instance, and a second element
    // that is not a symbol is ignored.
    const Case cases[] = {
        {"whole preset", VVValue(s("c")), "f1.000000", "f2.000000"},
        {"relative address", VVValue(s("c"), s("sub")), "f10.000000", "f2.000000"},
        {"relative address with instance zero", VVValue(s("c"), s("sub.0/b.0")), "f10.000000",
         "f2.000000"},
        {"second element not a symbol", VVValue(s("c"), 3.0), "f1.000000", "f2.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(command(a, 10.0), kVVErrNone);
        ASSERT_EQ(command(b, 20.0), kVVErrNone);
        EXPECT_EQ(send("Recall", c.input), kVVErrNone);
        EXPECT_EQ(get(a, "value"), c.a);
        EXPECT_EQ(get(b, "value"), c.b);
    }
    // Setting "value" recalls too.
    ASSERT_EQ(command(a, 10.0), kVVErrNone);
    ASSERT_EQ(presets.instance()->setAttributeValue(s("value"), VVValue(1)), kVVErrNone);
    EXPECT_EQ(get(a, "value"), "f1.000000");
}

TEST_F(VVPresetManagerTest, OutputSendsTheLinesToTheCallbackAndUpdateRefreshes) {
    makePresets({"c"});
    ASSERT_EQ(send("Output", VVValue(s("c"), s("sub"))), kVVErrNone);
    // The line goes out before the "value" notification, and its target is absolute although "sub"
    // was relative.
    EXPECT_EQ(events(), (Events{"line [s/voice/sub/b f2.000000]", "value [u1 sc]"}));
    EXPECT_EQ(get(b, "value"), "f2.000000");

    ASSERT_EQ(command(b, 7.0), kVVErrNone);
    events().clear();
    // Update takes b's present value 7 into the preset without notifying; the next Output shows it
    // in place of the stored 2.
    ASSERT_EQ(send("Update", VVValue(1)), kVVErrNone);
    EXPECT_TRUE(events().empty());
    ASSERT_EQ(send("Output", VVValue(s("c"), s("sub"))), kVVErrNone);
    EXPECT_EQ(events().front(), "line [s/voice/sub/b f7.000000]");
    EXPECT_EQ(send("Update", VVValue(s("nothing"))), kVVErrGeneric);
}

TEST_F(VVPresetManagerTest, ARecallStoppedByAMissingApplicationAnswersTheError) {
    // At "/" the whole script runs, the line of the missing application too.
    ASSERT_EQ(presets.instance()->setAttributeValue(s("address"), VVValue(s("/"))), kVVErrNone);
    makePresets({"c"});
    VVValue output;
    VVScript& script = scriptOf(VVPreset::of(presetNamed("c"))->getScript());
    // The line is added behind the stored ones, so a and b are already restored when the run
    // reaches the missing application.
    ASSERT_EQ(script.AppendCommand(VVValue(s("ghost:/x"), 1.0), output), kVVErrNone);
    ASSERT_EQ(command(a, 10.0), kVVErrNone);
    EXPECT_EQ(send("Recall", VVValue(s("c"))), kVVErrGeneric);
    EXPECT_EQ(get(a, "value"), "f1.000000");
}

TEST_F(VVPresetManagerTest, ClearAndANewAddressDropEveryPreset) {
    makePresets({"a", "b"});
    ASSERT_EQ(presets.instance()->setAttributeValue(s("address"), VVValue(s("/voice/sub"))),
              kVVErrNone);
    // makePresets() cleared the events, so this pair comes from the new address alone: an empty
    // list, then position 0.
    EXPECT_EQ(events(), (Events{"names []", "value [u0 s]"}));
    EXPECT_EQ(attribute("names"), "");
    EXPECT_EQ(attribute("value"), "u0 s");
    ASSERT_EQ(send("New", VVValue(s("low"))), kVVErrNone);
    EXPECT_EQ(get(presetNamed("low"), "address"), "s/voice/sub");
    // The same parameter is now "b", not "sub/b", because lines are relative to the new address;
    // /voice/a lies outside it.
    EXPECT_EQ(storedLinesOf(presetNamed("low"))[4], "command address=[sb] value=[f2.000000]");
    events().clear();
    ASSERT_EQ(presets.send(s("Clear")), kVVErrNone);
    EXPECT_EQ(events(), (Events{"names []", "value [u0 s]"}));
    // Read-only attributes stay as they are.
    EXPECT_EQ(presets.instance()->setAttributeValue(s("names"), VVValue(s("x"))), kVVErrReadOnly);
}
