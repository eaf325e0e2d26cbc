/*
 * Follows selections, which explorers share by name through their namespace attribute. Exploring
 * records the results as selected items, the Select messages change those items, and each explorer
 * on that selection reports one flag per result to its second callback. The helper Explorer
 * bundles an explorer with its recorders, lastFlags turns the latest report into a text such as
 * "01", and itemOf looks at the shared items directly. Messages that change flags need an explored
 * list first, since elements are named or counted within it.
 */
#include "VVExplorer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "VVAddressItem.h"
#include "VVExplorerTestSupport.h"
#include "VVModular.h"

namespace {

/// One explorer with its two callbacks.
struct Explorer {
    // The recorders stand before the explorer on purpose: they must exist when its constructor
    // takes their callbacks, and they are destroyed after it.
    VVRecorder values;
    VVRecorder flags;
    VVObject object;

    Explorer(const char* address, const char* output, const char* selection)
        : object(VVSymbol("Explorer"),
                 VVValue(values.object(), static_cast<void*>(nullptr), flags.object())) {
        set("namespace", VVValue(VVSymbol(selection)));
        set("output", VVValue(VVSymbol(output)));
        set("address", VVValue(VVSymbol(address)));
    }
    void set(const char* attribute, const VVValue& value) {
        EXPECT_EQ(object.instance()->setAttributeValue(VVSymbol(attribute), value), kVVErrNone)
            << attribute;
    }
    VVErr send(const char* message, const VVValue& input = VVValue()) {
        VVValue output;
        return object.send(VVSymbol(message), input, output);
    }
    VVErr explore() { return object.send(VVSymbol("Explore")); }
    /// The last report, "1" and "0" per element; "none" when none came.
    std::string lastFlags() const {
        // Keeps "no report at all" apart from a report without elements, which gives an empty
        // text.
        if (flags.received.empty())
            return "none";
        std::string text;
        // An element that is not a boolean shows as "?", so a wrong type fails the comparison
        // visibly.
        for (const VVElement& flag : flags.received.back())
            text += flag.type() == kVVDataTypeBoolean ? (flag.as<int>() != 0 ? "1" : "0") : "?";
        return text;
    }
};

class VVExplorerSelectionTest : public VVExplorerTest {
protected:
    void registerAll(std::initializer_list<const char*> addresses) {
        for (const char* address : addresses)
            registerAt(address);
    }
    /// The item of address in the selection named name, or null.
    static VVAddressItem* itemOf(const char* name, const char* address) {
        VVAddressItem* item = nullptr;
        return VVModularSelectionLookup(VVSymbol(name))->find(VVAddress(address), &item) ==
                       kVVErrNone
                   ? item
                   : nullptr;
    }
};

// The name "none" switches selecting off: messages that would set or refresh flags are refused,
// while SelectionClear has nothing to do and succeeds. The "none" from lastFlags is a different
// thing, it means that no report came.
TEST_F(VVExplorerSelectionTest, NoneIsNoSelection) {
    registerAll({"/m/a.1", "/m/a.2"});
    Explorer explorer("/m", "descendants", "none");
    ASSERT_EQ(explorer.explore(), kVVErrNone);
    EXPECT_EQ(explorer.send("Select", VVValue(VVSymbol("a.1"))), kVVErrGeneric);
    EXPECT_EQ(explorer.send("SelectAll"), kVVErrGeneric);
    EXPECT_EQ(explorer.send("SelectNone"), kVVErrGeneric);
    EXPECT_EQ(explorer.object.send(VVSymbol("SelectionClear")), kVVErrNone);
    EXPECT_EQ(explorer.object.send(VVSymbol("SelectionRefresh")), kVVErrGeneric);
    EXPECT_EQ(explorer.lastFlags(), "none");
}

TEST_F(VVExplorerSelectionTest, RecordsResultsSelectedAndReportsThem) {
    registerAll({"/m/a.1", "/m/a.2"});
    Explorer explorer("/m", "descendants", "recorded");
    ASSERT_EQ(explorer.explore(), kVVErrNone);
    // No Select was sent yet: exploring alone created the items, selected them and reported.
    EXPECT_EQ(explorer.lastFlags(), "11");
    ASSERT_NE(itemOf("recorded", "/m/a.1"), nullptr);
    EXPECT_TRUE(itemOf("recorded", "/m/a.1")->getSelection());

    // A new element comes in selected; the others keep their flags.
    ASSERT_EQ(explorer.send("Select", VVValue(VVSymbol("a.1"))), kVVErrNone);
    EXPECT_EQ(explorer.lastFlags(), "01");
    registerAt("/m/a.3");
    EXPECT_EQ(explorer.lastFlags(), "011");
}

// The cases run on one explorer and build on each other, starting from "11", so their order
// matters. A name alone toggles, a name with a number sets. An input that starts with a whole
// number is a mask by position: 0, 1 deselects a.1 and selects a.2. The refused inputs must leave
// "10" as it is.
TEST_F(VVExplorerSelectionTest, SelectTogglesSetsAndMasks) {
    registerAll({"/m/a.1", "/m/a.2"});
    Explorer explorer("/m", "descendants", "masks");
    ASSERT_EQ(explorer.explore(), kVVErrNone);
    struct Case {
        const char* name;
        VVValue input;
        VVErr answer;
        const char* flags;
    };
    // Pd sends every number as a float64: a whole 1.0 counts as 1.
    const Case cases[] = {
        {"toggle off", VVValue(VVSymbol("a.1")), kVVErrNone, "01"},
        {"toggle on", VVValue(VVSymbol("a.1")), kVVErrNone, "11"},
        {"flag 0", VVValue(VVSymbol("a.1"), 0), kVVErrNone, "01"},
        {"flag 1", VVValue(VVSymbol("a.1"), 1), kVVErrNone, "11"},
        {"flag 0.0", VVValue(VVSymbol("a.2"), 0.0), kVVErrNone, "10"},
        {"flag 1.0", VVValue(VVSymbol("a.2"), 1.0), kVVErrNone, "11"},
        {"flag 0.5 deselects", VVValue(VVSymbol("a.2"), 0.5), kVVErrNone, "10"},
        {"mask", VVValue(0, 1), kVVErrNone, "01"},
        {"mask of floats", VVValue(1.0, 0.0), kVVErrNone, "10"},
        {"mask too long", VVValue(1, 1, 1), kVVErrGeneric, "10"},
        {"unknown element", VVValue(VVSymbol("z")), kVVErrGeneric, "10"},
        {"a fraction first", VVValue(0.5, 1.0), kVVErrGeneric, "10"},
        {"empty", VVValue(), kVVErrGeneric, "10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(explorer.send("Select", c.input), c.answer);
        // Checked after refused inputs as well, to show that they changed nothing halfway.
        EXPECT_EQ(explorer.lastFlags(), c.flags);
    }
    ASSERT_EQ(explorer.send("SelectAll"), kVVErrNone);
    EXPECT_EQ(explorer.lastFlags(), "11");
    ASSERT_EQ(explorer.send("SelectNone"), kVVErrNone);
    EXPECT_EQ(explorer.lastFlags(), "00");
}

// Three explorers look at the same nodes, but only two of them share a selection. It is the
// namespace, not the address, that decides who reports.
TEST_F(VVExplorerSelectionTest, EveryExplorerOnTheSelectionReports) {
    registerAll({"/m/track.1", "/m/track.2", "/m/b"});
    Explorer descendants("/m", "descendants", "shared");
    Explorer children("/m", "children", "shared");
    Explorer elsewhere("/m", "descendants", "elsewhere");
    ASSERT_EQ(descendants.explore(), kVVErrNone);
    ASSERT_EQ(children.explore(), kVVErrNone);
    ASSERT_EQ(elsewhere.explore(), kVVErrNone);
    const std::size_t reportsElsewhere = elsewhere.flags.received.size();

    // The name item holds every instance of track.
    ASSERT_EQ(children.send("Select", VVValue(VVSymbol("track"), 0)), kVVErrNone);
    EXPECT_EQ(descendants.lastFlags(), "100"); // b, track.1, track.2
    EXPECT_EQ(children.lastFlags(), "10");     // b, track
    EXPECT_EQ(elsewhere.flags.received.size(), reportsElsewhere);

    // Selecting an element selects its ancestors; deselecting leaves them.
    ASSERT_EQ(descendants.send("SelectNone"), kVVErrNone);
    EXPECT_FALSE(itemOf("shared", "/m/b")->getSelection());
    EXPECT_TRUE(itemOf("shared", "/m")->getSelection());
    ASSERT_EQ(descendants.send("Select", VVValue(VVSymbol("b"), 1)), kVVErrNone);
    EXPECT_TRUE(itemOf("shared", "/m/b")->getSelection());

    // Another namespace: no report for the old one any more.
    children.set("namespace", VVValue(VVSymbol("elsewhere")));
    // Counted after the change of namespace, so a report caused by the change itself does not
    // disturb the comparison.
    const std::size_t reportsOfChildren = children.flags.received.size();
    ASSERT_EQ(descendants.send("SelectAll"), kVVErrNone);
    EXPECT_EQ(children.flags.received.size(), reportsOfChildren);
    ASSERT_EQ(elsewhere.send("SelectAll"), kVVErrNone);
    EXPECT_EQ(children.flags.received.size(), reportsOfChildren + 1);
}

// Clearing goes by the explorer's address: the one at /m removes the items below it and leaves
// those below /n.
TEST_F(VVExplorerSelectionTest, ClearingTakesOnlyTheExplorersPart) {
    registerAll({"/m/a", "/n/b"});
    Explorer atM("/m", "descendants", "cleared");
    Explorer atN("/n", "descendants", "cleared");
    ASSERT_EQ(atM.explore(), kVVErrNone);
    ASSERT_EQ(atN.explore(), kVVErrNone);
    const std::size_t reports = atM.flags.received.size() + atN.flags.received.size();
    ASSERT_EQ(atM.object.send(VVSymbol("SelectionClear")), kVVErrNone);
    EXPECT_EQ(itemOf("cleared", "/m/a"), nullptr);
    EXPECT_NE(itemOf("cleared", "/n/b"), nullptr);

    // From the root the whole selection lies below the explorer, so clearing empties it. No
    // Explore was sent to this one; its address is enough.
    Explorer atRoot("/", "children", "cleared");
    ASSERT_EQ(atRoot.object.send(VVSymbol("SelectionClear")), kVVErrNone);
    EXPECT_EQ(itemOf("cleared", "/n/b"), nullptr);
    EXPECT_TRUE(VVModularSelectionLookup(VVSymbol("cleared"))->isEmpty());
    // The count was taken before both clearings: unlike the Select messages, SelectionClear makes
    // no explorer report.
    EXPECT_EQ(atM.flags.received.size() + atN.flags.received.size(), reports); // nobody told
}

// The selection once held the explorer itself: released by its host, the
// explorer lived on and kept calling the host's callbacks.
TEST_F(VVExplorerSelectionTest, AReleasedExplorerMakesNoCallback) {
    registerAll({"/m/a.1", "/m/a.2"});
    VVRecorder freeing("objectFreeing");
    // Held by pointer so that the helper with its recorders lives on after its explorer is
    // released. A late callback would then be counted instead of reaching a destroyed recorder.
    auto released = std::make_unique<Explorer>("/m", "descendants", "released");
    ASSERT_EQ(released->explore(), kVVErrNone);
    EXPECT_EQ(kVVErrNone,
              released->object.instance()->registerObserverForNotifications(freeing.object()));
    VVRecorder& flags = released->flags;
    VVRecorder& values = released->values;
    const std::size_t reports = flags.received.size();
    const std::size_t lists = values.received.size();
    // Drops the test's handle. The single freeing notice shows that neither the selection nor the
    // directory still held the explorer.
    released->object = VVObject();
    EXPECT_EQ(freeing.received.size(), 1u);

    // A second explorer on the same selection sets off the events the first one used to answer: a
    // change of the selection and a new node below /m.
    Explorer other("/m", "descendants", "released");
    ASSERT_EQ(other.explore(), kVVErrNone);
    ASSERT_EQ(other.send("SelectAll"), kVVErrNone);
    registerAt("/m/a.3");
    EXPECT_EQ(flags.received.size(), reports);
    EXPECT_EQ(values.received.size(), lists);
}

} // namespace
