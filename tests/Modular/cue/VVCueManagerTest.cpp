// The cue manager: New, Recall and its neighbours, Append, the current
// description and ramp, the address, and the namespace selection.
#include <gtest/gtest.h>

#include <string>

#include "VVAttribute.h"
#include "VVCueManager.h"
#include "VVCueTestSupport.h"

namespace {

/// A handler of a selection: counts the "SelectionRefresh" it receives.
class VVRefreshCounter : public VVObjectBase {
public:
    // Ties the message name to refresh(), so that a selection which sends "SelectionRefresh" to
    // its handlers ends up in the counter.
    explicit VVRefreshCounter(const VVValue& arguments) : VVObjectBase(arguments) {
        (void)registerMessage(VVSymbol("SelectionRefresh"), &VVRefreshCounter::refresh);
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new VVRefreshCounter(arguments);
    }
    // Has to run before a test creates an object of the class "RefreshCounter" by name.
    static void registerClasses() {
        (void)VVClassRegister(VVSymbol("RefreshCounter"), "test", &VVRefreshCounter::instantiate);
    }
    // Public, because the selection test reads it through a reference while messages are sent.
    int count = 0;

private:
    VVErr refresh() {
        ++count;
        return kVVErrNone;
    }
};

// Fixture around one manager, cues. It is created with the recorder lines as argument, and SetUp
// registers the recorder notified as an observer of the "names" attribute, so each test can count
// list changes from the first New on. Other managers in the tests are local ones that show how an
// empty list answers.
class VVCueManagerTest : public VVCueFixture {
protected:
    // This static function hides the one of the base class, so it has to call it itself. The
    // counter class is then registered once for the whole suite.
    static void SetUpTestSuite() {
        VVCueFixture::SetUpTestSuite();
        VVRefreshCounter::registerClasses();
    }
    void SetUp() override {
        VVCueFixture::SetUp();
        VVAttribute* names = nullptr;
        ASSERT_EQ(cues.instance()->findAttribute(sym("names"), &names), kVVErrNone);
        ASSERT_EQ(names->registerObserverForNotifications(notified.object()), kVVErrNone);
    }
    // Sends to the fixture's manager and drops the output; messages to other managers go through
    // their own send.
    VVErr send(const char* message, const VVValue& input = VVValue()) {
        VVValue output;
        return cues.send(sym(message), input, output);
    }
    std::string get(const char* attribute) { return attributeText(cues, attribute); }
    VVCueManager& cueManager() { return *static_cast<VVCueManager*>(cues.instance()); }
    /// The cue of name (an empty handle when none).
    VVObject cueNamed(const char* name) { return cueManager().list().find(sym(name)); }
    /// Cues a..count, cue i storing /gain at the value i.
    void makeCues(int count, const VVObject& gain) {
        // Counting from 1 makes position, name and value agree: for i = 3 the cue is c, stands
        // third and stores 3.0. The names are single letters, so a count above 26 would leave the
        // alphabet.
        for (int i = 1; i <= count; ++i) {
            ASSERT_EQ(gain.instance()->setAttributeValue(sym("value"), VVValue(double(i))),
                      kVVErrNone);
            const std::string name(1, char('a' + i - 1));
            // A failing ASSERT leaves makeCues but not the test that called it.
            ASSERT_EQ(send("New", VVValue(sym(name.c_str()))), kVVErrNone);
        }
    }

    // Must be declared before cues: members are initialized in the order of declaration, and the
    // initializer of cues uses this recorder.
    VVRecorder lines;
    VVObject cues{sym("CueManager"), VVValue(lines.object())};
    VVRecorder notified;
};

} // namespace

// Recalls the five cues by position, float and name, and checks name, position and value after
// each one.
TEST_F(VVCueManagerTest, RecallByPositionClipsIntoTheListAndTakesWholeFloats) {
    VVObject gain = data("/gain", VVValue(0.0));
    makeCues(5, gain);
    struct RecallCase {
        VVValue input;
        const char* current;
        const char* position;
        const char* value;
    };
    // The order of the cases matters, as each starts from the current cue the one before left. 2.0
    // makes b current, so 1e12 and 3.5, which are no positions, recall b again. 9 is clipped to 5,
    // and 0 and -2 are clipped to 1.
    const RecallCase cases[] = {
        {VVValue(3), "sc", "i3", "f3.000000"},  {VVValue(9), "se", "i5", "f5.000000"},
        {VVValue(0), "sa", "i1", "f1.000000"},  {VVValue(-2), "sa", "i1", "f1.000000"},
        {VVValue(2.0), "sb", "i2", "f2.000000"},
        // A float that is not a whole int32 is no position: the current cue
        // again.
        {VVValue(1e12), "sb", "i2", "f2.000000"}, {VVValue(3.5), "sb", "i2", "f2.000000"},
        {VVValue(sym("d")), "sd", "i4", "f4.000000"},
    };
    for (const RecallCase& c : cases) {
        SCOPED_TRACE(describe(c.input));
        // No cue stores 0, so a changed value proves that the recall ran, even where the current
        // cue stays the same.
        ASSERT_EQ(gain.instance()->setAttributeValue(sym("value"), VVValue(0.0)), kVVErrNone);
        EXPECT_EQ(send("Recall", c.input), kVVErrNone);
        EXPECT_EQ(get("current"), c.current);
        EXPECT_EQ(get("currentPosition"), c.position);
        EXPECT_EQ(attributeText(gain, "value"), c.value);
    }
}

TEST_F(VVCueManagerTest, RecallNextAndPreviousStopAtTheEnds) {
    VVObject gain = data("/gain", VVValue(0.0));
    makeCues(2, gain);
    // makeCues leaves the second cue current, so the first step back reaches 1 and the next one
    // stays there. Going forward stops at 2 in the same way, and a step at either end still
    // answers no error.
    const char* const steps[][2] = {
        {"RecallPrevious", "i1"}, {"RecallPrevious", "i1"}, {"RecallNext", "i2"},
        {"RecallNext", "i2"},     {"RecallNext", "i2"},     {"RecallPrevious", "i1"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step[0]);
        EXPECT_EQ(cues.send(sym(step[0])), kVVErrNone);
        EXPECT_EQ(get("currentPosition"), step[1]);
    }
    VVObject empty(sym("CueManager"));
    // With no cue at all there is no end to stop at, and the step answers an error.
    EXPECT_EQ(empty.send(sym("RecallNext")), kVVErrGeneric);
}

// One cue stores two tracks, and a recall with an address restores just one of them.
TEST_F(VVCueManagerTest, RecallWithAnAddressRunsOnlyThere) {
    VVObject one = data("/track.1/gain", VVValue(1.0));
    VVObject two = data("/track.2/gain", VVValue(2.0));
    ASSERT_EQ(send("New", VVValue(sym("a"))), kVVErrNone);
    for (VVObject* object : {&one, &two})
        ASSERT_EQ(object->instance()->setAttributeValue(sym("value"), VVValue(0.0)), kVVErrNone);
    // The cue holds 1.0 and 2.0 for the two tracks. Both were set to 0, so the second one staying
    // at 0 shows that its command was not run.
    ASSERT_EQ(send("Recall", VVValue(sym("a"), sym("/track.1"))), kVVErrNone);
    EXPECT_EQ(attributeText(one, "value"), "f1.000000");
    EXPECT_EQ(attributeText(two, "value"), "f0.000000");
}

TEST_F(VVCueManagerTest, AnUnknownNameAnswersAnErrorAndANewStoresIt) {
    VVObject gain = data("/gain", VVValue(0.0));
    makeCues(2, gain);
    // An unknown name answers an error but is remembered as the current name, while the position
    // stays at the last cue recalled or made, here 2.
    EXPECT_EQ(send("Recall", VVValue(sym("x"))), kVVErrGeneric);
    EXPECT_EQ(get("current"), "sx");
    EXPECT_EQ(get("currentPosition"), "i2");
    EXPECT_EQ(send("Output", VVValue(sym("y"))), kVVErrGeneric);
    // New without a name uses the remembered one. Output replaced x by y, so the new cue is y and
    // no cue x appears.
    EXPECT_EQ(send("New"), kVVErrNone);
    EXPECT_EQ(get("names"), "sa sb sy");
    VVObject empty(sym("CueManager"));
    VVValue output;
    // This manager has no name to remember, so New has nothing to call the cue; a position cannot
    // be clipped into an empty list either.
    EXPECT_EQ(empty.send(sym("New"), VVValue(), output), kVVErrGeneric);
    EXPECT_EQ(empty.send(sym("Recall"), VVValue(1), output), kVVErrGeneric);
}

TEST_F(VVCueManagerTest, NewNotifiesOnlyANewNameAndMovesWithAPosition) {
    data("/gain", VVValue(0.0));
    ASSERT_EQ(send("New", VVValue(sym("a"))), kVVErrNone);
    ASSERT_EQ(notified.received.size(), 1u);
    EXPECT_EQ(describe(notified.received[0]), "sa");
    // A position before the name moves the new cue there: b is added after a and then moved to 1,
    // which gives b, a.
    ASSERT_EQ(send("New", VVValue(1, sym("b"))), kVVErrNone);
    EXPECT_EQ(get("names"), "sb sa");
    EXPECT_EQ(get("currentPosition"), "i1");
    EXPECT_EQ(describe(notified.received.back()), "sb sa");
    ASSERT_EQ(send("New", VVValue(sym("c"))), kVVErrNone);
    ASSERT_EQ(send("New", VVValue(sym("d"))), kVVErrNone);
    // The list is now b, a, c, d with d current at 4. The count is taken here to show that storing
    // a again adds no notification.
    const std::size_t heard = notified.received.size();
    // An existing cue is cleared and stored again; the list stays as it is.
    ASSERT_EQ(send("New", VVValue(sym("a"))), kVVErrNone);
    EXPECT_EQ(notified.received.size(), heard);
    // Storing an existing cue again changes the current name but not the position: it stays at 4,
    // though a stands second.
    EXPECT_EQ(get("currentPosition"), "i4");
    EXPECT_EQ(get("current"), "sa");
    // A position Move refuses leaves the cue where it is.
    EXPECT_EQ(send("New", VVValue(7, sym("e"))), kVVErrGeneric);
    EXPECT_EQ(get("names"), "sb sa sc sd se");
}

// Append addresses a cue by name or position, and the rest of the input is the line to add.
TEST_F(VVCueManagerTest, AppendBuildsTheHeadingOfANewCue) {
    EXPECT_EQ(send("Append", VVValue()), kVVErrGeneric);
    ASSERT_EQ(send("Append", VVValue(sym("x"), sym("/gain"), 3)), kVVErrNone);
    EXPECT_EQ(get("names"), "sx");
    // x did not exist, so it is created with a heading first: the cue flag with its name, an empty
    // description and an empty comment. The command follows after these.
    EXPECT_EQ(cueLines(cueNamed("x")), "flag name=[scue] value=[sx] | flag name=[sdescription] "
                                       "value=[] | comment value=[] | command address=[s/gain] "
                                       "value=[i3]");
    // Position 1 is the cue x, so this line is added to it and no new cue is made.
    ASSERT_EQ(send("Append", VVValue(1, sym("/pan"), 0.5)), kVVErrNone);
    EXPECT_NE(cueLines(cueNamed("x")).find("address=[s/pan]"), std::string::npos);
    VVObject empty(sym("CueManager"));
    VVValue output;
    // A position cannot create a cue as a name can, so an empty list answers an error.
    EXPECT_EQ(empty.send(sym("Append"), VVValue(1, sym("/pan"), 0.5), output), kVVErrGeneric);
}

TEST_F(VVCueManagerTest, CurrentRampAndDescriptionReachTheCurrentCue) {
    VVValue value;
    // Without a current cue the attribute answers an error, but the value is still set, to 0.
    EXPECT_EQ(cues.instance()->getAttributeValue(sym("currentRamp"), value), kVVErrGeneric);
    EXPECT_EQ(describe(value), "i0");
    data("/gain", VVValue(0.5));
    data("/label", VVValue(sym("hi")), "string");
    ASSERT_EQ(send("New", VVValue(sym("a"))), kVVErrNone);
    ASSERT_EQ(cues.instance()->setAttributeValue(sym("currentRamp"), VVValue(500)), kVVErrNone);
    EXPECT_NE(cueLines(cueNamed("a")).find("address=[sgain] value=[f0.500000] ramp=[i500]"),
              std::string::npos);
    // The bar directly after the value shows that no ramp was added: a string parameter cannot
    // ramp, while /gain got 500.
    EXPECT_NE(cueLines(cueNamed("a")).find("address=[slabel] value=[shi] |"), std::string::npos);
    EXPECT_EQ(get("currentRamp"), "u500");
    ASSERT_EQ(cues.instance()->setAttributeValue(sym("currentDescription"), VVValue(sym("soft"))),
              kVVErrNone);
    EXPECT_EQ(get("currentDescription"), "ssoft");
}

TEST_F(VVCueManagerTest, TheAddressGoesToEveryCue) {
    ASSERT_EQ(send("Append", VVValue(sym("a"), sym("gain"), 1)), kVVErrNone);
    // The instance 0 is dropped when the address is set, so /track.0/fx is read back as /track/fx.
    ASSERT_EQ(cues.instance()->setAttributeValue(sym("address"), VVValue(sym("/track.0/fx"))),
              kVVErrNone);
    EXPECT_EQ(get("address"), "s/track/fx");
    EXPECT_EQ(attributeText(cueNamed("a"), "address"), "s/track/fx");
    // A cue created after the change gets the manager's address too, not just those already in the
    // list.
    ASSERT_EQ(send("Append", VVValue(sym("b"), sym("gain"), 1)), kVVErrNone);
    EXPECT_EQ(attributeText(cueNamed("b"), "address"), "s/track/fx");
    // An address has to be a symbol; the integer is refused.
    EXPECT_EQ(cues.instance()->setAttributeValue(sym("address"), VVValue(1)), kVVErrGeneric);
}

// Stored commands are relative to the cue's address. The value 0.5 taken from /one/gain therefore
// goes to /two/gain once the address has changed.
TEST_F(VVCueManagerTest, ReaddressedCuesRecallAtTheNewAddress) {
    data("/one/gain", VVValue(0.5));
    VVObject two = data("/two/gain", VVValue(0.0));
    ASSERT_EQ(cues.instance()->setAttributeValue(sym("address"), VVValue(sym("/one"))), kVVErrNone);
    ASSERT_EQ(send("New", VVValue(sym("a"))), kVVErrNone);
    ASSERT_EQ(cues.instance()->setAttributeValue(sym("address"), VVValue(sym("/two"))), kVVErrNone);
    EXPECT_EQ(send("Recall", VVValue(sym("a"))), kVVErrNone);
    EXPECT_EQ(attributeText(two, "value"), "f0.500000");
}

TEST_F(VVCueManagerTest, ARecallOfAMissingTargetPassesTheErrorOn) {
    data("/gain", VVValue(0.5));
    ASSERT_EQ(send("New", VVValue(sym("a"))), kVVErrNone);
    ASSERT_EQ(directory->VVNodeRemove(VVAddress("/gain")), kVVErrNone);
    // The manager passes on the cue's own error code, kVVErrValueNotFound, and does not turn it
    // into the generic one. Update finds the same target missing.
    EXPECT_EQ(send("Recall", VVValue(sym("a"))), kVVErrValueNotFound);
    EXPECT_EQ(send("Update", VVValue(sym("a"))), kVVErrValueNotFound);
}

// The parameters are registered in the order late, b, a.2, a.1, so the expected order cannot come
// from their creation.
TEST_F(VVCueManagerTest, NewStoresTheWholeNamespaceInPriorityNameInstanceOrder) {
    // A priority set comes before the default 0, as the directory sorts.
    VVObject late = data("/late", VVValue(1.0));
    ASSERT_EQ(late.instance()->setAttributeValue(sym("priority"), VVValue(2)), kVVErrNone);
    data("/b", VVValue(2.0));
    data("/a.2", VVValue(3.0));
    data("/a.1", VVValue(4.0));
    data("/ping", VVValue(), "none", "message");
    ASSERT_EQ(send("New", VVValue(sym("all"))), kVVErrNone);
    const std::string stored = cueLines(cueNamed("all"));
    // Cuts out the part from the first command to the comment that begins the footer. The
    // comparison is exact, so it also shows that the message /ping was not stored.
    const std::string commands = stored.substr(stored.find("command"));
    EXPECT_EQ(commands.substr(0, commands.find(" | comment")),
              "command address=[slate] value=[f1.000000] | command address=[sa.1] "
              "value=[f4.000000] | command address=[sa.2] value=[f3.000000] | command "
              "address=[sb] value=[f2.000000]");
    // A parameter registered later is in the next New, selected.
    data("/c", VVValue(5.0));
    ASSERT_EQ(send("New", VVValue(sym("more"))), kVVErrNone);
    EXPECT_NE(cueLines(cueNamed("more")).find("address=[sc]"), std::string::npos);
}

TEST_F(VVCueManagerTest, SelectAndUnselectChangeWhatNewStoresAndRefreshTheHandlers) {
    container("/track");
    data("/track/gain", VVValue(0.5));
    data("/track/fx/mix", VVValue(0.2));
    data("/other", VVValue(1.0));
    VVObject counter(sym("RefreshCounter"));
    // The selection that New stores from; handlers registered on it hear of changes made by the
    // namespace messages.
    VVAddressItem* item = cueManager().getNamespace();
    ASSERT_EQ(item->registerHandler(counter), kVVErrNone);
    // A reference into the counter object, so it shows the current count after each send without
    // being fetched again.
    auto& refreshes = static_cast<VVRefreshCounter*>(counter.instance())->count;

    // Unselecting the root clears the whole selection, so that the next message decides alone what
    // is stored.
    ASSERT_EQ(send("NamespaceUnselect", VVValue(sym("/"))), kVVErrNone);
    EXPECT_EQ(refreshes, 1);
    // One message may name several addresses and still refreshes the handlers once. The integer 3
    // and the address without a node are passed over without an error.
    ASSERT_EQ(send("NamespaceSelect", VVValue(sym("/track"), 3, sym("/nothing"))), kVVErrNone);
    EXPECT_EQ(refreshes, 2);
    ASSERT_EQ(send("New", VVValue(sym("a"))), kVVErrNone);
    const std::string stored = cueLines(cueNamed("a"));
    EXPECT_NE(stored.find("address=[sgain]"), std::string::npos) << stored;
    // Selecting /track takes in what lies below it, so mix under /track/fx is stored as well.
    EXPECT_NE(stored.find("address=[smix]"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("address=[sother]"), std::string::npos) << stored;

    // A relative address lies below the manager's address.
    ASSERT_EQ(send("NamespaceUnselect", VVValue(sym("/"))), kVVErrNone);
    ASSERT_EQ(cues.instance()->setAttributeValue(sym("address"), VVValue(sym("/track"))),
              kVVErrNone);
    // With the manager at /track, fx means /track/fx. Its mix is selected with it, while
    // /track/gain stays unselected.
    ASSERT_EQ(send("NamespaceSelect", VVValue(sym("fx"))), kVVErrNone);
    EXPECT_TRUE(isSelected(*item, "/track/fx"));
    EXPECT_TRUE(isSelected(*item, "/track/fx/mix"));
    EXPECT_FALSE(isSelected(*item, "/track/gain"));
    (void)item->unregisterHandler(counter);
}

TEST_F(VVCueManagerTest, GrabMarksExactlyWhatACueStores) {
    data("/a", VVValue(1.0));
    data("/b", VVValue(2.0));
    data("/c", VVValue(3.0));
    ASSERT_EQ(send("New", VVValue(sym("all"))), kVVErrNone);
    ASSERT_EQ(send("NamespaceUnselect", VVValue(sym("/"))), kVVErrNone);
    ASSERT_EQ(send("NamespaceSelect", VVValue(sym("/b"))), kVVErrNone);
    ASSERT_EQ(send("New", VVValue(sym("onlyB"))), kVVErrNone);
    // Selects everything again, so that third stores a, b and c, and b alone is no longer what is
    // marked when the grab starts.
    ASSERT_EQ(send("NamespaceSelect", VVValue(sym("/"))), kVVErrNone);
    ASSERT_EQ(send("New", VVValue(sym("third"))), kVVErrNone);

    VVAddressItem* item = cueManager().getNamespace();
    // Grabbing position 2 makes onlyB current and replaces the selection: /a and /c were selected
    // until now and lose their mark.
    ASSERT_EQ(send("NamespaceGrab", VVValue(2)), kVVErrNone);
    EXPECT_EQ(get("current"), "sonlyB");
    EXPECT_TRUE(isSelected(*item, "/b"));
    EXPECT_FALSE(isSelected(*item, "/a"));
    EXPECT_FALSE(isSelected(*item, "/c"));
    // 9.0 is a whole float and so a position, clipped to the third cue, which stored all three
    // parameters.
    ASSERT_EQ(send("NamespaceGrab", VVValue(9.0)), kVVErrNone);
    EXPECT_EQ(get("current"), "sthird");
    EXPECT_TRUE(isSelected(*item, "/a"));
    EXPECT_EQ(send("NamespaceGrab", VVValue(sym("nothing"))), kVVErrGeneric);
}

TEST_F(VVCueManagerTest, TheOwnSelectionDropsTheItemsOfNodesThatAreGone) {
    data("/keep", VVValue(1.0));
    data("/gone/deep/gain", VVValue(2.0));
    ASSERT_EQ(send("New", VVValue(sym("a"))), kVVErrNone);
    VVAddressItem* item = cueManager().getNamespace();
    EXPECT_NE(item->getItem(sym("gone")), nullptr);
    // Removes just the lowest node. The items of gone and deep above it must vanish too, as no
    // parameter is left below them.
    ASSERT_EQ(directory->VVNodeRemove(VVAddress("/gone/deep/gain")), kVVErrNone);
    ASSERT_EQ(send("New", VVValue(sym("b"))), kVVErrNone);
    EXPECT_EQ(item->getItem(sym("gone")), nullptr);
    EXPECT_NE(item->getItem(sym("keep")), nullptr);
    // Many parameters coming and going leave the tree at what is there.
    for (int round = 0; round < 20; ++round) {
        // Each round uses a new instance, temp.1 to temp.20, so items left behind would add up
        // instead of being used again.
        const std::string address = "/temp." + std::to_string(round + 1);
        data(address.c_str(), VVValue(0.0));
        (void)cueManager().getNamespace();
        ASSERT_EQ(directory->VVNodeRemove(VVAddress(address.c_str())), kVVErrNone);
    }
    (void)cueManager().getNamespace();
    // What remains is the item keep.
    EXPECT_EQ(item->getSize(), 1u);
}

TEST_F(VVCueManagerTest, TwoApplicationsGiveOneBranchEachAndRewriteSelections) {
    VVValue output;
    ASSERT_EQ(manager.send(sym("ApplicationInstantiateDistant"), VVValue(sym("far")), output),
              kVVErrNone);
    // The message answers the new application object as its first output value; its directory
    // takes the parameter /level below.
    VVNodeDirectory* far = static_cast<VVApplication*>(output[0].object())->getDirectory();
    data("/track/gain", VVValue(0.5));
    data("/other", VVValue(0.1));
    data("/level", VVValue(2.0), "decimal", "parameter", far);
    VVAddressItem* item = cueManager().getNamespace();
    // One item for each application, local and far, in place of the nodes themselves.
    EXPECT_EQ(item->getSize(), 2u);
    ASSERT_EQ(send("NamespaceUnselect", VVValue(sym("/"))), kVVErrNone);
    // An address without application is taken as one of the local application, so /track becomes
    // local:/track.
    ASSERT_EQ(send("NamespaceSelect", VVValue(sym("/track"))), kVVErrNone);
    EXPECT_TRUE(isSelected(*item, "local:/track/gain"));
    EXPECT_FALSE(isSelected(*item, "local:/other"));
    // An address that names its application is used as it is and adds to the selection made
    // before.
    ASSERT_EQ(send("NamespaceSelect", VVValue(sym("far:/level"))), kVVErrNone);
    ASSERT_EQ(send("New", VVValue(sym("a"))), kVVErrNone);
    const std::string stored = cueLines(cueNamed("a"));
    // Each branch begins with two empty comments and a script at the root of its application,
    // inside which the addresses are relative again.
    EXPECT_NE(stored.find("comment value=[] | comment value=[] | script address=[slocal:/] "
                          "{script address=[strack] {command address=[sgain]"),
              std::string::npos)
        << stored;
    EXPECT_NE(stored.find("script address=[sfar:/] {command address=[slevel]"), std::string::npos)
        << stored;
    (void)manager.send(sym("ApplicationRelease"), VVValue(sym("far")), output);
    // One application again: the branches go and the namespace is filled at
    // the root.
    item = cueManager().getNamespace();
    EXPECT_EQ(item->getItem(sym("far")), nullptr);
    EXPECT_NE(item->getItem(sym("track")), nullptr);
}

// A manager given a namespace name uses the selection registered under that name, the same object
// that the lookup answers.
TEST_F(VVCueManagerTest, ANamedSelectionIsShared) {
    data("/gain", VVValue(0.5));
    ASSERT_EQ(cues.instance()->setAttributeValue(sym("namespace"), VVValue(sym("cueTestShared"))),
              kVVErrNone);
    VVAddressItem* named = VVModularSelectionLookup(sym("cueTestShared"));
    EXPECT_EQ(cueManager().getNamespace(), named);
    // Never filled: nothing to store.
    ASSERT_EQ(send("New", VVValue(sym("a"))), kVVErrNone);
    EXPECT_EQ(cueLines(cueNamed("a")).find("command"), std::string::npos);
}
