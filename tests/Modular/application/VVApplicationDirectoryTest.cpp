/*
 * Drives an application's directory through the messages it answers, and checks the result both in
 * the output values and in the node tree behind them. The fixture gives each test a fresh local
 * application "L", empties the shared probe event list beforehand and releases the application
 * afterwards. Probes are registered where a test must see which messages arrive and in what order,
 * and data objects where stored values, types and refusals matter. The last two tests turn to
 * distant applications, whose directory can be cleared.
 */
#include "VVApplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VVModularTestSupport.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"

namespace {

// These symbols are built during static initialisation, before SetUpTestSuite starts the library,
// so constructing a VVSymbol must not depend on that start.
const VVSymbol kRegister("ObjectRegister");
const VVSymbol kUnregister("ObjectUnregister");
const VVSymbol kRename("ObjectRename");
const VVSymbol kRetrieve("ObjectRetreive");
const VVSymbol kSend("ObjectSend");

// Holds the manager and one application per test. Tests talk to the application through app, as a
// host would, and use directory() to look at the nodes directly.
class VVApplicationDirectoryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VVStartModularForTests(nullptr, &VVProbe::registerClasses); }
    void SetUp() override {
        VVValue output;
        ASSERT_EQ(
            manager.send(VVSymbol("ApplicationInstantiateLocal"), VVValue(VVSymbol("L")), output),
            kVVErrNone);
        app = static_cast<VVObject>(output[0]);
        // The event list is static and outlives each test. Emptying it after the application is
        // made also drops whatever that step may have recorded.
        probeEvents().clear();
    }
    void TearDown() override {
        VVValue output;
        // Best effort: a test may have released some of these itself.
        (void)manager.send(VVSymbol("ApplicationRelease"), VVValue(VVSymbol("L")), output);
        (void)manager.send(VVSymbol("ApplicationRelease"), VVValue(VVSymbol("D")), output);
    }
    // The cast is unchecked: it relies on SetUp having stored the instance the manager answered
    // for "ApplicationInstantiateLocal".
    VVApplication& get() { return *static_cast<VVApplication*>(app.instance()); }
    VVNodeDirectory& directory() { return *get().getDirectory(); }
    /// Registers object at address; answers the effective address.
    std::string add(const char* address, const VVObject& object) {
        VVValue output;
        EXPECT_EQ(app.send(kRegister, VVValue(VVSymbol(address), object), output), kVVErrNone);
        // Only an output of exactly [address, node] yields an address. Anything else gives "", for
        // instance a registration at "/", which leaves the output as it was.
        return output.size() == 2 ? output[0].symbol().c_str() : "";
    }
    // Initialised when the fixture object is constructed, which googletest does after
    // SetUpTestSuite, so the library has been started by then.
    VVObject manager{VVSymbol("ApplicationManager")};
    VVObject app;
};

} // namespace

TEST_F(VVApplicationDirectoryTest, RegisterGivesTheEffectiveAddressAndTheNode) {
    const VVObject first = VVProbe::make("first");
    const VVObject second = VVProbe::make("second");
    VVValue output;
    ASSERT_EQ(app.send(kRegister, VVValue(VVSymbol("/a"), first), output), kVVErrNone);
    ASSERT_EQ(output.size(), 2u);
    EXPECT_EQ(output[0].symbol(), VVSymbol("/a"));
    VVNode* node = nullptr;
    ASSERT_EQ(directory().getVVNode(VVAddress("/a"), &node), kVVErrNone);
    EXPECT_EQ(output[1].pointer(), node);
    EXPECT_EQ(node->getObject(), first);

    // The output is reused without being cleared: register replaces its contents, so element 0 is
    // now the second address. Retrieve, by contrast, appends.
    ASSERT_EQ(app.send(kRegister, VVValue(VVSymbol("/a"), second), output), kVVErrNone);
    EXPECT_EQ(output[0].symbol(), VVSymbol("/a.1"));
    ASSERT_EQ(directory().getVVNode(VVAddress("/a.1"), &node), kVVErrNone);
    EXPECT_EQ(output[1].pointer(), node);

    // Instance zeros go, as for any address built from text.
    EXPECT_EQ(add("/b.0", first), "/b");

    // A context only as the third of exactly three elements.
    int context = 0;
    // The parent gets a context of its own so that an inherited context can be told from the one
    // passed in. With three elements "/p/c" takes the passed pointer; with a fourth element "/p/d"
    // ignores it and takes the parent's.
    int parentContext = 0;
    VVNode* parent = nullptr;
    add("/p", first);
    EXPECT_EQ(kVVErrNone, directory().getVVNode(VVAddress("/p"), &parent));
    EXPECT_EQ(kVVErrNone, parent->setContext(&parentContext));
    EXPECT_EQ(kVVErrNone,
              app.send(kRegister, VVValue(VVSymbol("/p/c"), first, static_cast<void*>(&context)),
                       output));
    EXPECT_EQ(static_cast<VVNode*>(output[1].pointer())->getContext(), &context);
    EXPECT_EQ(kVVErrNone,
              app.send(kRegister, VVValue(VVSymbol("/p/d"), first, static_cast<void*>(&context), 1),
                       output));
    EXPECT_EQ(static_cast<VVNode*>(output[1].pointer())->getContext(), &parentContext);

    // In turn: no object, an address that is not a symbol, and a second element that is not an
    // object.
    const VVValue malformed[] = {VVValue(VVSymbol("/x")), VVValue(1, first),
                                 VVValue(VVSymbol("/x"), 1)};
    for (const VVValue& input : malformed)
        EXPECT_EQ(app.send(kRegister, input, output), kVVErrGeneric);
}

TEST_F(VVApplicationDirectoryTest, InstancesAreTheFirstFreeNumberAfterRemovals) {
    const VVObject probe = VVProbe::make("p");
    for (const char* expected : {"/a", "/a.1", "/a.2", "/a.3"})
        EXPECT_EQ(add("/a", probe), expected);
    VVValue output;
    ASSERT_EQ(app.send(kUnregister, VVValue(VVSymbol("/a.1")), output), kVVErrNone);
    ASSERT_EQ(app.send(kUnregister, VVValue(VVSymbol("/a.2")), output), kVVErrNone);
    // Numbers 1 and 2 are free and 3 is still taken, so the lowest gap is filled instead of
    // counting on from the highest.
    EXPECT_EQ(add("/a", probe), "/a.1");
    // A node renamed away frees its number too.
    const VVObject moved = VVProbe::make("moved");
    EXPECT_EQ(add("/a", moved), "/a.2");
    ASSERT_EQ(app.send(kRename, VVValue(moved, VVSymbol("b")), output), kVVErrNone);
    // The rename left 2 free again, so this takes it. The next registration finds 1, 2 and 3 in
    // use and gets 4.
    EXPECT_EQ(add("/a", probe), "/a.2");
    EXPECT_EQ(add("/a", probe), "/a.4");
    // Instances that are not generated numbers do not count.
    EXPECT_EQ(add("/c.01", probe), "/c.01");
    // "/c.01" is taken as written, but "01" does not occupy number 1, so the clash resolves to
    // "/c.1". The search starts at 1 and does not fall back to the unused "/c".
    EXPECT_EQ(add("/c.01", probe), "/c.1");
    ASSERT_EQ(app.send(kUnregister, VVValue(VVSymbol("/c.01")), output), kVVErrNone);
    // With "/c.01" gone only "/c.1" remains. Asking for it again finds 1 in use and moves on to 2,
    // without adding a second suffix such as "/c.1.1".
    EXPECT_EQ(add("/c.1", probe), "/c.2");
}

TEST_F(VVApplicationDirectoryTest, TheRootOnlyChangesItsObject) {
    const VVObject probe = VVProbe::make("p");
    // A recognisable value is put in first, so the check after the registration proves that
    // registering at the root writes no output at all.
    VVValue output(VVSymbol("kept"));
    EXPECT_EQ(app.send(kRegister, VVValue(VVSymbol("/"), probe), output), kVVErrNone);
    EXPECT_EQ(output, VVValue(VVSymbol("kept")));
    EXPECT_EQ(directory().getRoot()->getObject(), probe);

    // Unregistering "/" answers the object it held, as for other nodes, but the root node itself
    // stays and is merely emptied.
    ASSERT_EQ(app.send(kUnregister, VVValue(VVSymbol("/")), output), kVVErrNone);
    EXPECT_EQ(output, VVValue(probe));
    EXPECT_NE(directory().getRoot(), nullptr);
    EXPECT_FALSE(directory().getRoot()->getObject().valid());
    // Put the application back, as its manager expects to find it.
    EXPECT_EQ(kVVErrNone, app.send(kRegister, VVValue(VVSymbol("/"), app), output));
}

TEST_F(VVApplicationDirectoryTest, UnregisterRemovesTheNodeAndPrunesEmptyParents) {
    const VVObject probe = VVProbe::make("p");
    add("/x/y/z", probe);
    VVValue output;
    ASSERT_EQ(app.send(kUnregister, VVValue(VVSymbol("/x/y/z")), output), kVVErrNone);
    EXPECT_EQ(output, VVValue(probe));
    VVNode* node = nullptr;
    // Looking for "/x" rather than "/x/y" shows that pruning climbs the whole way: neither parent
    // held an object, and each lost its only child.
    EXPECT_EQ(directory().getVVNode(VVAddress("/x"), &node), kVVErrGeneric);
    EXPECT_EQ(app.send(kUnregister, VVValue(VVSymbol("/x/y/z")), output), kVVErrGeneric);
    EXPECT_EQ(app.send(kUnregister, VVValue(3), output), kVVErrGeneric);
}

TEST_F(VVApplicationDirectoryTest, RenameKeepsThePlaceAndTakesAFreeInstance) {
    const VVObject a1 = VVProbe::make("a1");
    const VVObject other = VVProbe::make("other");
    add("/x/a", other);
    EXPECT_EQ(add("/x/a", a1), "/x/a.1");
    VVValue output;
    // Rename finds the node by its object, not by an address. "b" is free beside it, so "/x/a.1"
    // becomes "/x/b" and the instance number is dropped.
    ASSERT_EQ(app.send(kRename, VVValue(a1, VVSymbol("b")), output), kVVErrNone);
    EXPECT_EQ(output, VVValue(VVSymbol("b")));
    VVNode* node = nullptr;
    ASSERT_EQ(directory().getVVNode(VVAddress("/x/b"), &node), kVVErrNone);
    EXPECT_EQ(node->getObject(), a1);

    ASSERT_EQ(app.send(kRename, VVValue(other, VVSymbol("b")), output), kVVErrNone);
    EXPECT_EQ(output, VVValue(VVSymbol("b.1")));

    // Refused in turn: two names containing a slash, since a rename cannot move a node to another
    // parent, an object that has no node, and the two arguments in the wrong order.
    const VVValue refused[] = {VVValue(a1, VVSymbol("/b")), VVValue(a1, VVSymbol("c/b")),
                               VVValue(VVProbe::make("unregistered"), VVSymbol("c")),
                               VVValue(VVSymbol("b"), a1)};
    for (const VVValue& input : refused)
        EXPECT_EQ(app.send(kRename, input, output), kVVErrGeneric);
    EXPECT_EQ(directory().getVVNode(VVAddress("/x/b"), &node), kVVErrNone);
}

TEST_F(VVApplicationDirectoryTest, RetrieveAppendsTheObjectsOfEveryMatch) {
    const VVObject a = VVProbe::make("a");
    const VVObject b = VVProbe::make("b");
    add("/m/a", a);
    add("/m/b", b);
    VVValue output(VVSymbol("first"));
    ASSERT_EQ(app.send(kRetrieve, VVValue(VVSymbol("/m/*")), output), kVVErrNone);
    ASSERT_EQ(output.size(), 3u); // appended: the first element stays
    EXPECT_EQ(output[0], VVValue(VVSymbol("first"))[0]);
    // Only the difference between the two objects is checked, so the test does not depend on the
    // order in which matches are visited.
    EXPECT_NE(output[1].object(), output[2].object());
    // "/m" itself holds no object, so it adds nothing.
    output.clear();
    EXPECT_EQ(app.send(kRetrieve, VVValue(VVSymbol("/m")), output), kVVErrNone);
    EXPECT_TRUE(output.empty());
    // An address without a node is an error, whereas the node without an object above was a
    // success that added nothing.
    EXPECT_EQ(app.send(kRetrieve, VVValue(VVSymbol("/nothing")), output), kVVErrGeneric);
}

TEST_F(VVApplicationDirectoryTest, SendReachesCommandAttributeOrMessage) {
    const VVObject gain(kVVSym_Data, VVValue(kVVSym_parameter));
    const VVObject plain = VVProbe::make("plain");
    add("/x/gain", gain);
    add("/x/plain", plain);
    auto* plainProbe = static_cast<VVProbe*>(plain.instance());
    VVValue output;
    // What the data object holds: its value (once it output one) and bounds.
    auto gainState = [&] {
        VVValue value;
        VVValue bounds;
        EXPECT_EQ(kVVErrNone, gain.instance()->getAttributeValue(kVVSym_value, value));
        EXPECT_EQ(kVVErrNone, gain.instance()->getAttributeValue(kVVSym_rangeBounds, bounds));
        return describe(value) + " | " + describe(bounds);
    };

    struct Case {
        const char* address;
        VVValue value;
        const char* event; ///< the probe message expected, or null for none
        const char* gain;  ///< the data object's state after the send
    };
    // The cases build on each other, so their order matters: the last column is the state
    // accumulated so far. An address without an attribute name sets the value, 0.5 becoming 0.25.
    // Setting the bounds leaves that value alone but stores integers, so "f0 f1" turns into "i0
    // i1".
    const Case cases[] = {
        {"/x/gain:value", VVValue(0.5), nullptr, "f0.500000 | f0.000000 f1.000000"},
        {"/x/gain", VVValue(0.25), nullptr, "f0.250000 | f0.000000 f1.000000"},
        {"/x/gain:rangeBounds", VVValue(0, 1), nullptr, "f0.250000 | i0 i1"},
        {"/x/plain:ping", VVValue(7), "plain ping", "f0.250000 | i0 i1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        probeEvents().clear();
        // The message takes one flat list, the address followed by the value's elements, for
        // example ["/x/gain:rangeBounds", 0, 1].
        VVValue input(VVSymbol(c.address));
        for (const VVElement& e : c.value)
            input.push_back(e);
        EXPECT_EQ(app.send(kSend, input, output), kVVErrNone);
        if (c.event)
            EXPECT_EQ(probeEvents(), std::vector<std::string>{c.event});
        else
            EXPECT_TRUE(probeEvents().empty());
        EXPECT_EQ(gainState(), c.gain);
    }
    // The receiver gets the value without the address that led to it.
    EXPECT_EQ(plainProbe->lastInput, VVValue(7));
    // "priority" is an attribute of the probe and not one of its messages, so the send writes the
    // member directly.
    EXPECT_EQ(kVVErrNone, app.send(kSend, VVValue(VVSymbol("/x/plain:priority"), 4), output));
    EXPECT_EQ(plainProbe->priority, 4);

    // An address without a node, an empty input, and an input whose first element is not a symbol.
    EXPECT_EQ(app.send(kSend, VVValue(VVSymbol("/x/none"), 1), output), kVVErrGeneric);
    EXPECT_EQ(app.send(kSend, VVValue(), output), kVVErrGeneric);
    EXPECT_EQ(app.send(kSend, VVValue(1, 2), output), kVVErrGeneric);
}

TEST_F(VVApplicationDirectoryTest, SendToADataObjectSetsAttributesOnlyAndStopsAtARefusal) {
    struct Typed {
        const char* address;
        const char* type;
    };
    const Typed typed[] = {
        {"/x/gain", "decimal"},
        {"/bank/a", "generic"},
        {"/bank/b", "boolean"},
        {"/bank/c", "generic"},
    };
    std::vector<VVObject> kept;
    for (const Typed& t : typed) {
        kept.emplace_back(kVVSym_Data, VVValue(kVVSym_parameter));
        ASSERT_EQ(kept.back().instance()->setAttributeValue(kVVSym_type, VVValue(VVSymbol(t.type))),
                  kVVErrNone);
        add(t.address, kept.back());
    }
    auto valueOf = [](const VVObject& data) {
        VVValue value;
        // A data object without a value answers an error and an empty value, which the checks
        // compare.
        (void)data.instance()->getAttributeValue(kVVSym_value, value);
        return describe(value);
    };
    VVValue output;
    ASSERT_EQ(app.send(kSend, VVValue(VVSymbol("/x/gain"), 1.0), output), kVVErrNone);
    // A name that is no attribute of a data object is not tried as one of
    // its messages: "Inc" and "Init" would move or reset the value.
    for (const char* address : {"/x/gain:Inc", "/x/gain:Init"}) {
        SCOPED_TRACE(address);
        // The send answers kVVErrNone although nothing happened, so only the unchanged value shows
        // that the name was ignored.
        EXPECT_EQ(app.send(kSend, VVValue(VVSymbol(address)), output), kVVErrNone);
        EXPECT_EQ(valueOf(kept[0]), "f1.000000");
    }
    // A boolean refuses two elements by its code: the walk stops at it.
    const std::string untouched = valueOf(kept[3]);
    // Object a stores both elements, b refuses them and c is never offered them. The send as a
    // whole still answers kVVErrNone, so a caller cannot learn of the refusal from the code.
    EXPECT_EQ(app.send(kSend, VVValue(VVSymbol("/bank/*"), 4, 5), output), kVVErrNone);
    EXPECT_EQ(valueOf(kept[1]), "i4 i5");
    EXPECT_EQ(valueOf(kept[3]), untouched) << "not reached after the refusal";
}

TEST_F(VVApplicationDirectoryTest, SendTakesTheLongestValueWholeAndRefusesALongerOne) {
    VVObject data(kVVSym_Data, VVValue(kVVSym_parameter));
    ASSERT_EQ(data.instance()->setAttributeValue(kVVSym_type, VVValue(VVSymbol("array"))),
              kVVErrNone);
    add("/long", data);
    struct Case {
        std::size_t values;
        VVErr expected;
        std::size_t stored;
    };
    // The address takes one element of the 65,535 a send may hold.
    for (const Case& c : {Case{65534, kVVErrNone, 65534}, Case{65535, kVVErrOutOfBounds, 65534},
                          Case{70000, kVVErrOutOfBounds, 65534}}) {
        // With the address, 65,534 values make 65,535 elements and just fit, while 65,535 values
        // make 65,536 and are refused. The accepted case must run first, because the later ones
        // expect its 65,534 stored values to be still there.
        SCOPED_TRACE(c.values);
        VVValue input{VVSymbol("/long")};
        for (std::size_t i = 0; i < c.values; ++i)
            input.append(static_cast<double>(i % 7));
        VVValue output;
        EXPECT_EQ(app.send(kSend, input, output), c.expected);
        VVValue value;
        EXPECT_EQ(kVVErrNone, data.instance()->getAttributeValue(kVVSym_value, value));
        EXPECT_EQ(value.size(), c.stored) << "a refused value leaves the old one";
    }
}

TEST_F(VVApplicationDirectoryTest, InitGoesParentsFirstInPriorityOrderAndSkipsTheApplication) {
    struct Entry {
        const char* address;
        const char* tag;
        int priority;
    };
    // Below "/m", the non-zero priorities come first in rising order (first 1, late 3), then those
    // with 0. Among these a precedes z although z is registered earlier, and child follows its
    // parent a before the walk reaches z.
    const Entry entries[] = {
        {"/m", "m", 0},   {"/m/z", "z", 0},         {"/m/late", "late", 3},
        {"/m/a", "a", 0}, {"/m/first", "first", 1}, {"/m/a/child", "child", 0},
    };
    for (const Entry& e : entries) {
        VVObject probe = VVProbe::make(e.tag);
        // Set on the member before registration, so the priority is already in place when the node
        // is created.
        static_cast<VVProbe*>(probe.instance())->priority = e.priority;
        add(e.address, probe);
    }
    add("/m/self", app); // the application at another node is not initialised either
    EXPECT_EQ(app.send(VVSymbol("Init")), kVVErrNone);
    EXPECT_EQ(probeEvents(), (std::vector<std::string>{"m Init", "first Init", "late Init",
                                                       "a Init", "child Init", "z Init"}));
    VVValue output;
    // Undoes the extra registration, so TearDown releases an application that sits only at its
    // root, as in the other tests.
    EXPECT_EQ(kVVErrNone, app.send(kUnregister, VVValue(VVSymbol("/m/self")), output));
}

TEST_F(VVApplicationDirectoryTest, ClearIsRefusedLocallyAndRerootsADistantApplication) {
    add("/kept", VVProbe::make("kept"));
    EXPECT_EQ(app.send(VVSymbol("DirectoryClear")), kVVErrGeneric);
    VVNode* node = nullptr;
    EXPECT_EQ(directory().getVVNode(VVAddress("/kept"), &node), kVVErrNone);

    VVValue output;
    ASSERT_EQ(
        manager.send(VVSymbol("ApplicationInstantiateDistant"), VVValue(VVSymbol("D")), output),
        kVVErrNone);
    const VVObject distant = static_cast<VVObject>(output[0]);
    auto* distantApp = static_cast<VVApplication*>(distant.instance());
    // Registration works on a distant application even though no protocol serves it here.
    EXPECT_EQ(kVVErrNone,
              distant.send(kRegister, VVValue(VVSymbol("/gone"), VVProbe::make("gone")), output));
    EXPECT_EQ(distant.send(VVSymbol("DirectoryClear")), kVVErrNone);
    EXPECT_EQ(distantApp->getDirectory()->getVVNode(VVAddress("/gone"), &node), kVVErrGeneric);
    // Clearing puts a new root in place that holds the application again, so "/" still leads to
    // it.
    EXPECT_EQ(distantApp->getDirectory()->getRoot()->getObject(), distant);
    // A distant application without protocol answers the lookup's code.
    EXPECT_EQ(distant.send(kSend, VVValue(VVSymbol("/gone"), 1), output), kVVErrGeneric);
}

TEST_F(VVApplicationDirectoryTest, AClearedDistantApplicationIsStillFreedOnRelease) {
    // Declared before the handles it observes. Locals are destroyed in reverse order, so the
    // recorder is still there if dropping one of those handles frees its object.
    VVRecorder freed("objectFreeing");
    VVValue output;
    ASSERT_EQ(
        manager.send(VVSymbol("ApplicationInstantiateDistant"), VVValue(VVSymbol("E")), output),
        kVVErrNone);
    VVObject distant = static_cast<VVObject>(output[0]);
    EXPECT_EQ(kVVErrNone, distant.registerObserverForNotifications(freed.object()));
    VVObject gone = VVProbe::make("gone");
    EXPECT_EQ(kVVErrNone, gone.registerObserverForNotifications(freed.object()));
    ASSERT_EQ(distant.send(kRegister, VVValue(VVSymbol("/gone"), gone), output), kVVErrNone);
    // Leaves the tree as the probe's only holder. The output is emptied too, so that no element
    // left in it can keep an object alive and upset the counts below.
    gone = VVObject();
    output.clear();

    // Cleared twice: the first clear frees the tree it drops, probe and all;
    // no old root may keep the application alive.
    ASSERT_EQ(distant.send(VVSymbol("DirectoryClear")), kVVErrNone);
    EXPECT_EQ(freed.received.size(), 1u) << "the cleared-away probe";
    // The tree holds no probe by now, so this clear must free nothing and the count stays at 1.
    ASSERT_EQ(distant.send(VVSymbol("DirectoryClear")), kVVErrNone);
    // Gives up the test's own handle. The count still has to be 1 afterwards, as the manager keeps
    // the application until "ApplicationRelease" takes it to 2.
    distant = VVObject();
    ASSERT_EQ(freed.received.size(), 1u);
    ASSERT_EQ(manager.send(VVSymbol("ApplicationRelease"), VVValue(VVSymbol("E")), output),
              kVVErrNone);
    EXPECT_EQ(freed.received.size(), 2u); // and then the application
}
