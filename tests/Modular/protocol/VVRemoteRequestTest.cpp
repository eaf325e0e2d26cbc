// Remote traffic through the entry points of a Loopback unit: sets, gets and
// discovery of the local namespace, listeners and their answers, what a
// request may not reach, and the loop mode in which B reaches A's namespace.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VVAddressTable.h"
#include "VVLogCapture.h"
#include "VVModularTestSupport.h"
#include "VVProtocolTestSupport.h"

namespace {

/// The values a data object hands its host, in order.
struct HostLog {
    // Filled by record, one entry per call that carried data. Calls with an empty value leave no
    // trace here, so the length is not the number of calls.
    std::vector<double> values;
    // Static, so that it can be installed as the data object's "function" attribute; the log it
    // writes to comes in through the baton. The first baton element must be a pointer to a living
    // HostLog, which is cast without a check. Only the first element of data is kept, and an empty
    // value is accepted as a success.
    static VVErr record(const VVValue& baton, const VVValue& data) {
        auto* log = static_cast<HostLog*>(baton[0].pointer());
        if (!data.empty())
            log->values.push_back(data[0].as<double>());
        return kVVErrNone;
    }
};

// The helpers return the error code unchecked, so that a test can expect a refusal as easily as a
// success. set enters through the unit as a peer's request would, while command, appSend and
// managerSend go straight to the local objects.
class VVRemoteRequestTest : public VVProtocolFixture {
protected:
    // The sender is fixed to B, the distant application that SetUp registered with the unit. An
    // address without an attribute stands for its "value", so "/model/gain" and
    // "/model/gain:value" reach the same place.
    VVErr set(const char* address, const VVValue& value) {
        return unit->ReceiveSetRequest(VVSymbol("B"), VVAddress(address), value);
    }
    // Changes a value from the host's side, without passing through the unit. Tests use it to
    // prepare a value or to trigger the listeners.
    VVErr command(const VVObject& data, double value) {
        VVValue out;
        return data.send(VVSymbol("Command"), VVValue(value), out);
    }
    // Drops the output value, so it suits messages of A whose error code is all that matters.
    VVErr appSend(const char* message, const VVValue& input) {
        VVValue out;
        return local->sendMessage(VVSymbol(message), input, out);
    }
    VVErr managerSend(const char* message, const VVValue& input) {
        VVValue out;
        return manager.send(VVSymbol(message), input, out);
    }
    // The cast is unchecked: pass only objects placed with the class name "Widget". A "Data"
    // object here would be undefined behaviour.
    VVWidget& widget(const VVObject& object) { return *static_cast<VVWidget*>(object.instance()); }
    // Keeps the lines that begin with "ListenAnswer". The rfind from position 0 can match at the
    // very start only, so it is a prefix test. The filter works on the copy that traffic()
    // returns, and the unit's own record stays until clearTraffic().
    std::vector<std::string> answers() const {
        std::vector<std::string> lines = traffic();
        std::erase_if(lines, [](const std::string& l) { return l.rfind("ListenAnswer", 0) != 0; });
        return lines;
    }
};

} // namespace

TEST_F(VVRemoteRequestTest, ASetOfValueReachesTheDataObjectAsACommand) {
    const VVObject gain = place("/model/gain");
    HostLog host;
    VVObjectBase* data = gain.instance();
    // The baton goes in before the function, so that record cannot be called without the pointer
    // it reads from baton[0].
    ASSERT_EQ(data->setAttributeValue(kVVSym_baton, VVValue(static_cast<void*>(&host))),
              kVVErrNone);
    ASSERT_EQ(data->setAttributeValue(kVVSym_function,
                                      VVValue(reinterpret_cast<void*>(&HostLog::record))),
              kVVErrNone);
    // With both ends clipped, the 1.5 sent below has to arrive at the host as 1.0, the upper bound
    // in force at that point.
    EXPECT_EQ(kVVErrNone, data->setAttributeValue(kVVSym_rangeClipmode, VVValue(VVSymbol("both"))));

    EXPECT_EQ(set("/model/gain", VVValue(0.5)), kVVErrNone);
    EXPECT_EQ(describe(valueAt("/model/gain")), "f0.500000");
    // The instance ".0" and the explicit ":value" name the same attribute as the bare address did,
    // so this is a second command to the same object.
    EXPECT_EQ(set("/model/gain.0:value", VVValue(1.5)), kVVErrNone);
    EXPECT_EQ(host.values, (std::vector<double>{0.5, 1.0})) << "the host sees the clipped value";
    host.values.clear();
    // Another attribute of a data object is set as it is.
    EXPECT_EQ(set("/model/gain:rangeBounds", VVValue(0.0, 2.0)), kVVErrNone);
    // Read back unchanged: rangeBounds keeps both elements and does not pass through the clipping
    // that commands get.
    EXPECT_EQ(describe(valueAt("/model/gain", "rangeBounds")), "f0.000000 f2.000000");
    // No answer goes back for a set, and a stopped unit still sets.
    EXPECT_TRUE(traffic().empty());
    EXPECT_EQ(kVVErrNone, managerSend("ProtocolStop", VVValue()));
    EXPECT_EQ(set("/model/gain", VVValue(0.25)), kVVErrNone);
    EXPECT_EQ(describe(valueAt("/model/gain")), "f0.250000");
    // No node matches, so the set fails. The unit is still stopped here, and the code comes back
    // to the caller without any traffic.
    EXPECT_EQ(set("/nowhere", VVValue(1.0)), kVVErrGeneric);
    // The log is a local of this test, whereas the object stays registered in A until TearDown.
    // Taking the function away ends the use of the pointer before the log is destroyed.
    EXPECT_EQ(kVVErrNone,
              data->setAttributeValue(kVVSym_function, VVValue(static_cast<void*>(nullptr))));
}

TEST_F(VVRemoteRequestTest, AGetIsAnsweredAtTheCompletedAddress) {
    const VVObject gain = place("/model/gain");
    EXPECT_EQ(kVVErrNone, command(gain, 0.5));
    const VVObject w = place("/w", "Widget");
    // Written straight into the member. The attribute "level" was registered with the address of
    // mLevel, so the get below reads this 3.
    widget(w).mLevel = 3;
    struct Case {
        const char* address;
        const char* answer;
    };
    // An answer line holds the application, the completed address, the error code and then the
    // value. A failed get has nothing after its code, hence the trailing space: "/nowhere" becomes
    // "/nowhere:value" with code 1, which is kVVErrGeneric.
    const Case cases[] = {
        {"/model/gain", "GetAnswer B /model/gain:value 0 0.500000"},
        {"/model/gain.0", "GetAnswer B /model/gain:value 0 0.500000"},
        {"/w:level", "GetAnswer B /w:level 0 3"},
        {"/w:nothing", "GetAnswer B /w:nothing 5 "},
        {"/nowhere", "GetAnswer B /nowhere:value 1 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Cleared per case, because the comparison is with the whole traffic and expects exactly
        // one line.
        clearTraffic();
        // The entry point succeeds even when the get fails, as for "/nowhere". The failure travels
        // in the answer's code, not in the return value.
        EXPECT_EQ(unit->ReceiveGetRequest(VVSymbol("B"), VVAddress(c.address)), kVVErrNone);
        EXPECT_EQ(traffic(), (std::vector<std::string>{c.answer}));
    }
    // A stopped unit asks nothing and answers nothing.
    EXPECT_EQ(kVVErrNone, managerSend("ProtocolStop", VVValue()));
    // Clears whatever the last case left, so that an empty traffic at the end can only mean that
    // the stopped unit sent nothing.
    clearTraffic();
    EXPECT_EQ(unit->ReceiveGetRequest(VVSymbol("B"), VVAddress("/model/gain")), kVVErrGeneric);
    EXPECT_EQ(unit->ReceiveDiscoverRequest(VVSymbol("B"), VVAddress("/model")), kVVErrGeneric);
    EXPECT_EQ(unit->ReceiveDiscoverAllRequest(VVSymbol("B"), VVAddress("/model")), kVVErrGeneric);
    EXPECT_TRUE(traffic().empty());
}

TEST_F(VVRemoteRequestTest, DiscoveryListsChildrenByPriorityNameInstanceWithoutViews) {
    const VVObject model = place("/model", "Widget");
    struct Child {
        const char* address;
        const char* className;
        std::int32_t priority;
        const char* service;
    };
    // Placed out of order on purpose. "panel" is a Container with service "view" and must be left
    // out, while "box" differs only in its service and must stay. "/model/empty" is never placed
    // itself: it comes to exist because "sub" is registered below it.
    const Child children[] = {
        {"/model/zeta", "Widget", 0, ""},        {"/model/beta", "Widget", 2, ""},
        {"/model/alpha", "Widget", 0, ""},       {"/model/gamma", "Widget", 1, ""},
        {"/model/alpha.2", "Widget", 0, ""},     {"/model/panel", "Container", 0, "view"},
        {"/model/box", "Container", 0, "model"}, {"/model/empty/sub", "Widget", 0, ""},
    };
    // Holds the handles in the order of children, so that the attributes can be set on each object
    // after it is placed.
    std::vector<VVObject> kept;
    for (const Child& c : children) {
        kept.push_back(place(c.address, c.className));
        EXPECT_EQ(kVVErrNone,
                  kept.back().instance()->setAttributeValue(kVVSym_priority, VVValue(c.priority)));
        if (*c.service) {
            EXPECT_EQ(kVVErrNone, kept.back().instance()->setAttributeValue(
                                      kVVSym_service, VVValue(VVSymbol(c.service))));
        }
    }
    VVSymbol type;
    VVValue found;
    VVValue attributes;
    // The three results come back through pointers packed into the output value, in the order
    // type, children, attributes. The variables must therefore outlive the call.
    VVValue pointers(static_cast<void*>(&type), static_cast<void*>(&found),
                     static_cast<void*>(&attributes));
    ASSERT_EQ(
        manager.send(VVSymbol("ApplicationDiscover"), VVValue(VVSymbol("/model.0")), pointers),
        kVVErrNone);
    EXPECT_EQ(type, VVSymbol("Widget"));
    // Priorities 1 and 2 come first, so gamma precedes beta. Priority 0 ranks after them, not
    // before, and its nodes are sorted by name and then by instance: alpha, alpha.2, box, empty,
    // zeta.
    EXPECT_EQ(describe(found), "sgamma sbeta salpha salpha.2 sbox sempty szeta");
    // Compares symbols, so the match is on the whole attribute name and not on a part of it.
    auto has = [&](const char* name) {
        return std::any_of(attributes.begin(), attributes.end(),
                           [&](const VVElement& e) { return e.symbol() == VVSymbol(name); });
    };
    EXPECT_TRUE(has("level"));
    EXPECT_FALSE(has("secret")) << "hidden attributes are not listed";

    // A node without object: type "none", attributes left as they were.
    VVValue untouched(VVSymbol("kept"));
    VVValue none;
    // The same type variable is handed in again. It still holds "Widget" from the call above, so
    // finding "none" afterwards proves that it was written.
    VVValue pointers2(static_cast<void*>(&type), static_cast<void*>(&none),
                      static_cast<void*>(&untouched));
    ASSERT_EQ(
        manager.send(VVSymbol("ApplicationDiscover"), VVValue(VVSymbol("/model/empty")), pointers2),
        kVVErrNone);
    EXPECT_EQ(type, kVVSym_none);
    EXPECT_EQ(describe(untouched), "skept");
    // A node without an object still lists its children, so discovery can go on through it to
    // "sub".
    EXPECT_EQ(describe(none), "ssub");

    // Through the entry point, also for an address that is not there.
    clearTraffic();
    // As with a get, the missing node makes the answer fail and not the call. After code 1 come an
    // empty type and two empty lists.
    EXPECT_EQ(unit->ReceiveDiscoverRequest(VVSymbol("B"), VVAddress("/nowhere")), kVVErrNone);
    EXPECT_EQ(traffic(), (std::vector<std::string>{"DiscoverAnswer B /nowhere 1  [] []"}));
    clearTraffic();
    // Both requests are made before the traffic is read, so the comparison also fixes the order of
    // the answers. A node that is found is named by its address, a missing one by "null" with code
    // 1.
    EXPECT_EQ(unit->ReceiveDiscoverAllRequest(VVSymbol("B"), VVAddress("/model/box")), kVVErrNone);
    EXPECT_EQ(unit->ReceiveDiscoverAllRequest(VVSymbol("B"), VVAddress("/model/none")), kVVErrNone);
    EXPECT_EQ(traffic(), (std::vector<std::string>{"DiscoverAllAnswer B /model/box 0 /model/box",
                                                   "DiscoverAllAnswer B /model/none 1 null"}));
}

TEST_F(VVRemoteRequestTest, ANameThatIsNoAttributeOfANonDataObjectIsTriedAsAMessage) {
    const VVObject w = place("/w", "Widget");
    const VVObject gain = place("/gain");
    // A known value to compare with at the end: had the refused Command of 0.9 got through, the
    // value would no longer be 0.125.
    EXPECT_EQ(kVVErrNone, command(gain, 0.125));
    EXPECT_EQ(set("/w:flash", VVValue(1.0, 2.0)), kVVErrNone);
    // "flash 2" records the size of the input, so it shows that both elements, 1.0 and 2.0,
    // arrived with the message.
    EXPECT_EQ(widget(w).received, (std::vector<std::string>{"flash 2"}));
    // "level" is a registered attribute, so it is set directly and the attempt as a message does
    // not come into play.
    EXPECT_EQ(set("/w:level", VVValue(std::int32_t{4})), kVVErrNone);
    EXPECT_EQ(widget(w).mLevel, 4);
    // Neither attribute nor message: the attribute's refusal, not a success.
    EXPECT_EQ(set("/w:nothing", VVValue(1.0)), kVVErrAttributeNotFound);
    // A data object is not sent messages by name.
    EXPECT_EQ(set("/gain:Command", VVValue(0.9)), kVVErrAttributeNotFound);
    EXPECT_EQ(describe(valueAt("/gain")), "f0.125000");
}

TEST_F(VVRemoteRequestTest, ARequestReachesNoHiddenPointerOrObjectMember) {
    const VVObject w = place("/w", "Widget");
    struct Case {
        bool isSet;
        const char* address;
    };
    // Each entry is barred for its own reason. "Reset" and "secret" were hidden in the constructor
    // of VVWidget. "owner" is visible but holds an object, and the addresses starting with "/:"
    // belong to the application at the root.
    const Case cases[] = {
        {true, "/w:Reset"},    {true, "/w:secret"},    {false, "/w:secret"},
        {true, "/w:owner"},    {false, "/w:owner"},    {false, "/:directory"},
        {true, "/:directory"}, {false, "/:monitorIn"}, {true, "/:cachedAttributes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // A new capture for each case, so that the text searched for below cannot come from the
        // case before.
        VVLogCapture log;
        clearTraffic();
        if (c.isSet) {
            // The two directions report a refusal differently. A set returns kVVErrGeneric to the
            // caller, while a get returns kVVErrNone and puts code 1 into an answer that carries
            // no value.
            EXPECT_EQ(set(c.address, VVValue(std::int32_t{1})), kVVErrGeneric);
        } else {
            EXPECT_EQ(unit->ReceiveGetRequest(VVSymbol("B"), VVAddress(c.address)), kVVErrNone);
            ASSERT_EQ(traffic().size(), 1u);
            EXPECT_EQ(traffic()[0], std::string("GetAnswer B ") + c.address + " 1 ")
                << "no address of memory in the answer";
        }
        EXPECT_NE(log.text().find("may not be reached remotely"), std::string::npos);
    }
    // The error code alone would not show that the hidden message stayed untouched. An empty
    // record proves that reset() never ran.
    EXPECT_TRUE(widget(w).received.empty());
    // An address too long to work on is refused before it is completed.
    const std::string longText = "/" + std::string(kVVProtocolAddressLimit, 'x');
    // The text is one character longer than kVVProtocolAddressLimit, because the leading slash
    // comes on top of the x's.
    const VVAddress tooLong(longText.c_str());
    // Counted after tooLong is built, since that address may take an entry of its own. An equal
    // count after both requests then shows that no completed address was added.
    const std::size_t addresses = gVVAddressTable.entryCount();
    EXPECT_EQ(unit->ReceiveSetRequest(VVSymbol("B"), tooLong, VVValue(1.0)), kVVErrGeneric);
    // Unlike the refused gets above, which return kVVErrNone and send an answer, an address over
    // the limit fails in the return value.
    EXPECT_EQ(unit->ReceiveGetRequest(VVSymbol("B"), tooLong), kVVErrGeneric);
    EXPECT_EQ(gVVAddressTable.entryCount(), addresses);
    // A peer's value never carries pointers or objects in.
    EXPECT_EQ(set("/w:level", VVValue(static_cast<void*>(w.instance()))), kVVErrInvalidType);
    EXPECT_EQ(set("/w:level", VVValue(w)), kVVErrInvalidType);
}

TEST_F(VVRemoteRequestTest, AWildcardSetGoesNodeByNodeAndStopsAtTheFirstRefusal) {
    const VVObject a = place("/bank/a", "Widget");
    const VVObject b = place("/bank/b", "Widget");
    const VVObject c = place("/bank/c", "Widget");
    VVAttribute* record = nullptr;
    ASSERT_EQ(b.instance()->findAttribute(VVSymbol("level"), &record), kVVErrNone);
    // Only b is made read-only, and it sits between a and c, so the set meets one node before the
    // refusal and one after it.
    EXPECT_EQ(kVVErrNone, record->setReadOnly(VVValue(std::int32_t{1})));
    // The code returned is that of the node that refused. a already holds 5 and keeps it, since
    // nothing is rolled back; b refuses, and c is never reached and stays at 0.
    EXPECT_EQ(set("/bank/*:level", VVValue(std::int32_t{5})), kVVErrReadOnly);
    EXPECT_EQ(widget(a).mLevel, 5);
    EXPECT_EQ(widget(b).mLevel, 0);
    EXPECT_EQ(widget(c).mLevel, 0);
}

TEST_F(VVRemoteRequestTest, AListenedValueIsAnsweredOnEveryLocalChange) {
    const VVObject gain = place("/model/gain");
    // Success answers kVVErrGeneric: peers' units rely on that code.
    EXPECT_EQ(unit->ReceiveListenRequest(VVSymbol("B"), VVAddress("/model/gain"), true),
              kVVErrGeneric);
    EXPECT_EQ(unit->ReceiveListenRequest(VVSymbol("B"), VVAddress("/model/gain"), true),
              kVVErrGeneric);
    EXPECT_TRUE(traffic().empty());
    EXPECT_EQ(kVVErrNone, command(gain, 0.75));
    // One line for one change, although listening was asked for twice.
    EXPECT_EQ(answers(), (std::vector<std::string>{"ListenAnswer B /model/gain:value 0 0.750000"}))
        << "a repeated listen request observes once";
    clearTraffic();
    // One request to stop undoes both requests to listen: they are not counted. It answers
    // kVVErrGeneric just as the start did, so the proof is the missing answer to the next command.
    EXPECT_EQ(unit->ReceiveListenRequest(VVSymbol("B"), VVAddress("/model/gain"), false),
              kVVErrGeneric);
    EXPECT_EQ(kVVErrNone, command(gain, 0.25));
    EXPECT_TRUE(answers().empty());
    // Removing a listener never added fails in the application, and while the
    // unit runs the failure goes back to the listener.
    EXPECT_EQ(appSend("RemoveAttributeListener", VVValue(VVSymbol("B"), VVSymbol("/model/gain"))),
              kVVErrGeneric);
}

TEST_F(VVRemoteRequestTest, ALifeListenerReportsCreationAndRemoval) {
    place("/model", "Widget");
    EXPECT_EQ(unit->ReceiveListenRequest(VVSymbol("B"), VVAddress("/model:life"), true),
              kVVErrGeneric);
    // The same unit, application and address that the listen request above passed on. The direct
    // message shows the duplicate's refusal, which the entry point's own code could not, being
    // kVVErrGeneric in both cases.
    const VVValue again(VVObject(unit), VVSymbol("B"), VVSymbol("/model:life"));
    EXPECT_EQ(appSend("AddDirectoryListener", again), kVVErrGeneric) << "a duplicate";
    place("/model/gain");
    remove("/model/gain");
    // The answer names the node that changed, not the address listened to. Its value is the class
    // name when a node is made and "delete" when it goes.
    EXPECT_EQ(answers(), (std::vector<std::string>{"ListenAnswer B /model/gain:life 0 Data",
                                                   "ListenAnswer B /model/gain:life 0 delete"}));
    clearTraffic();
    EXPECT_EQ(unit->ReceiveListenRequest(VVSymbol("B"), VVAddress("/model:life"), false),
              kVVErrGeneric);
    place("/model/other");
    EXPECT_TRUE(answers().empty());
    // The listener was already taken away by the listen request with false, so there is nothing
    // left to remove.
    EXPECT_EQ(appSend("RemoveDirectoryListener", VVValue(VVSymbol("B"), VVSymbol("/model:life"))),
              kVVErrGeneric);
}

TEST_F(VVRemoteRequestTest, AWildcardListenerTellsTheNodesApart) {
    const VVObject x = place("/bank/x");
    const VVObject y = place("/bank/y");
    place("/bank/w", "Widget"); // has no "value": not observed
    // The wildcard is resolved to nodes that have the attribute. The Widget at /bank/w is passed
    // over without making the request fail.
    EXPECT_EQ(unit->ReceiveListenRequest(VVSymbol("B"), VVAddress("/bank/*"), true), kVVErrGeneric);
    EXPECT_EQ(kVVErrNone, command(y, 0.5));
    EXPECT_EQ(kVVErrNone, command(x, 0.25));
    // The answers come in the order of the changes, y before x, and each carries its node's own
    // address in place of the wildcard.
    EXPECT_EQ(answers(), (std::vector<std::string>{"ListenAnswer B /bank/y:value 0 0.500000",
                                                   "ListenAnswer B /bank/x:value 0 0.250000"}));
}

TEST_F(VVRemoteRequestTest, AttributeListenersGoByTheObjectsTheyObserve) {
    const VVObject unitHandle(unit);
    // Adding names the unit as well, while removing needs only the application and the address.
    // Both must spell the address alike, as that pair finds the listener again.
    const VVValue add(unitHandle, VVSymbol("B"), VVSymbol("/pair/*:value"));
    const VVValue removal(VVSymbol("B"), VVSymbol("/pair/*:value"));
    const VVObject a = place("/pair/a");
    const VVObject b = place("/pair/b");
    ASSERT_EQ(appSend("AddAttributeListener", add), kVVErrNone);
    // A duplicate is a success here, while AddDirectoryListener refuses one with kVVErrGeneric.
    ASSERT_EQ(appSend("AddAttributeListener", add), kVVErrNone) << "a duplicate observes nothing";
    // The first node goes; removing then finds only b, yet both callbacks go.
    remove("/pair/a");
    ASSERT_EQ(appSend("RemoveAttributeListener", removal), kVVErrNone);
    // The handle keeps a alive after it was unregistered, so a callback left on it would still
    // fire and show up in the answers.
    EXPECT_EQ(kVVErrNone, command(a, 0.5));
    EXPECT_EQ(kVVErrNone, command(b, 0.5));
    EXPECT_TRUE(answers().empty()) << "no stale callback keeps reporting";

    // After every node is gone the removal fails and the listener stays.
    ASSERT_EQ(appSend("AddAttributeListener", add), kVVErrNone);
    remove("/pair/b");
    EXPECT_EQ(appSend("RemoveAttributeListener", removal), kVVErrGeneric);
    place("/pair/c");
    EXPECT_EQ(appSend("RemoveAttributeListener", removal), kVVErrNone);
    EXPECT_EQ(appSend("RemoveAttributeListener", removal), kVVErrGeneric);
    // Nothing matching: nothing cached, so a removal finds no listener.
    const VVValue lonely(unitHandle, VVSymbol("B"), VVSymbol("/lonely:value"));
    // The add succeeds even though it observes nothing, so its code does not tell whether a
    // listener exists. The failing removal below does.
    EXPECT_EQ(appSend("AddAttributeListener", lonely), kVVErrNone);
    EXPECT_EQ(appSend("RemoveAttributeListener", VVValue(VVSymbol("B"), VVSymbol("/lonely:value"))),
              kVVErrGeneric);
}

// Joined with "<>", both pairs would give the same text: "x<>/b" with "/a" and "x" with "/b<>/a"
// each become "x<>/b<>/a". A shared key would make the second add a duplicate, and the first
// removal would take away the listener of the other pair.
TEST_F(VVRemoteRequestTest, ListenerKeysDoNotMeetWhenANameHoldsTheSeparator) {
    const VVObject unitHandle(unit);
    place("/a", "Widget");
    place("/b<>/a", "Widget");
    EXPECT_EQ(
        appSend("AddDirectoryListener", VVValue(unitHandle, VVSymbol("x<>/b"), VVSymbol("/a"))),
        kVVErrNone);
    EXPECT_EQ(
        appSend("AddDirectoryListener", VVValue(unitHandle, VVSymbol("x"), VVSymbol("/b<>/a"))),
        kVVErrNone);
    EXPECT_EQ(appSend("RemoveDirectoryListener", VVValue(VVSymbol("x<>/b"), VVSymbol("/a"))),
              kVVErrNone);
    EXPECT_EQ(appSend("RemoveDirectoryListener", VVValue(VVSymbol("x"), VVSymbol("/b<>/a"))),
              kVVErrNone);
}

TEST_F(VVRemoteRequestTest, ListenTrafficIsTakenOnlyFromServedDistantApplications) {
    const VVObject gain = place("/model/gain");
    VVValue out;
    // A is now served by the unit but is the local application, and C is not registered at all.
    // The two senders thus cover both halves of the condition.
    EXPECT_EQ(kVVErrNone,
              unit->sendMessage(VVSymbol("ApplicationRegister"), VVValue(VVSymbol("A")), out));
    // Each refusal is answered to its sender while the unit runs, with the
    // error and an empty value, as a refusal of the manager is.
    for (const bool running : {true, false}) {
        // Running comes first and stopped second, so the unit is left stopped after the loop.
        EXPECT_EQ(kVVErrNone, managerSend(running ? "ProtocolRun" : "ProtocolStop", VVValue()));
        for (const std::string sender : {"A", "C", ""}) {
            SCOPED_TRACE(sender + (running ? " running" : " stopped"));
            VVLogCapture log;
            clearTraffic();
            // While running, the refusal is sent as an answer and the call counts as done, hence
            // kVVErrNone. An accepted listen request returns kVVErrGeneric, the same code as a
            // refusal while stopped, so the log and the traffic are checked as well.
            EXPECT_EQ(unit->ReceiveListenRequest(VVSymbol(sender.c_str()), VVAddress("/model/gain"),
                                                 true),
                      running ? kVVErrNone : kVVErrGeneric);
            EXPECT_EQ(
                unit->ReceiveListenAnswer(VVSymbol(sender.c_str()), VVAddress("/x"), VVValue(1.0)),
                running ? kVVErrNone : kVVErrGeneric);
            EXPECT_NE(log.text().find("is no distant application"), std::string::npos);
            // Both refused calls are answered with a ListenAnswer, the listen request included,
            // each at the completed address with code 1 and no value.
            if (running)
                EXPECT_EQ(traffic(), (std::vector<std::string>{
                                         "ListenAnswer " + sender + " /model/gain:value 1 ",
                                         "ListenAnswer " + sender + " /x:value 1 "}));
            else
                EXPECT_TRUE(traffic().empty());
        }
    }
    // The unit must run again for the next check to mean anything: a stopped one would be silent
    // even if a listener had been added.
    EXPECT_EQ(kVVErrNone, managerSend("ProtocolRun", VVValue()));
    clearTraffic();
    EXPECT_EQ(kVVErrNone, command(gain, 0.5));
    EXPECT_TRUE(traffic().empty()) << "nothing listens";
    // Nor through the manager, in the local application's name.
    VVLogCapture log;
    // The first call names the local application, the second a unit "Loopback2" that this test
    // never creates. Either one alone is enough for a refusal.
    EXPECT_EQ(managerSend("ApplicationListen", VVValue(VVSymbol("Loopback"), VVSymbol("A"),
                                                       VVSymbol("/model/gain:value"), true)),
              kVVErrGeneric);
    EXPECT_EQ(managerSend("ApplicationListen", VVValue(VVSymbol("Loopback2"), VVSymbol("B"),
                                                       VVSymbol("/model/gain:value"), true)),
              kVVErrGeneric);
    // Handed over by pointer, so it has to live until both calls are done. Its 1.0 differs from
    // the values commanded here, which would expose an answer that was taken after all.
    VVValue value(1.0);
    EXPECT_EQ(
        managerSend("ApplicationListenAnswer", VVValue(VVSymbol("A"), VVSymbol("/model/gain:value"),
                                                       static_cast<void*>(&value))),
        kVVErrGeneric);
    EXPECT_EQ(
        managerSend("ApplicationListenAnswer",
                    VVValue(VVSymbol("nobody"), VVSymbol("/x:value"), static_cast<void*>(&value))),
        kVVErrGeneric);
    EXPECT_EQ(kVVErrNone, command(gain, 0.25));
    EXPECT_TRUE(traffic().empty());
    // The last command's 0.25, not the 1.0 of the refused listen answer.
    EXPECT_EQ(describe(valueAt("/model/gain")), "f0.250000");
}

TEST_F(VVRemoteRequestTest, AListenAnswerTheManagerRefusesIsAnsweredWhileRunning) {
    VVValue out;
    // Q is registered with the unit by name, but no application of that name was made in the
    // manager. The unit's own check lets it pass, and the refusal comes one step later, from the
    // manager.
    EXPECT_EQ(kVVErrNone,
              unit->sendMessage(VVSymbol("ApplicationRegister"), VVValue(VVSymbol("Q")), out));
    EXPECT_EQ(unit->ReceiveListenAnswer(VVSymbol("Q"), VVAddress("/x"), VVValue(1.0)), kVVErrNone);
    EXPECT_EQ(traffic(), (std::vector<std::string>{"ListenAnswer Q /x:value 1 "}));
    clearTraffic();
    EXPECT_EQ(kVVErrNone, managerSend("ProtocolStop", VVValue()));
    // The same call with the unit stopped: no answer can be sent, so the failure is returned
    // instead.
    EXPECT_EQ(unit->ReceiveListenAnswer(VVSymbol("Q"), VVAddress("/x"), VVValue(1.0)),
              kVVErrGeneric);
    EXPECT_TRUE(traffic().empty());
}

TEST_F(VVRemoteRequestTest, InLoopModeBReachesTheLocalNamespace) {
    const VVObject gain = place("/model/gain");
    EXPECT_EQ(kVVErrNone, command(gain, 0.5));
    place("/model/bias");
    // In this mode, requests emitted to the loopPeer are carried out on A's own namespace. Both
    // attributes are needed, as the last check shows with a peer that is not the loopPeer.
    EXPECT_EQ(kVVErrNone, unit->setAttributeValue(VVSymbol("mode"), VVValue(VVSymbol("loop"))));
    EXPECT_EQ(kVVErrNone, unit->setAttributeValue(VVSymbol("loopPeer"), VVValue(VVSymbol("B"))));
    // The baton of the callbacks below holds the unit, the application and the node's address. The
    // attribute name comes separately, as the first element of the data.
    const VVValue baton(VVObject(unit), VVSymbol("B"), VVSymbol("/model/gain"));

    // The get callback fills this through the pointer in its data, so it must outlive the call.
    VVValue read;
    EXPECT_EQ(
        VVProtocolGetAttributeCallback(baton, VVValue(kVVSym_value, static_cast<void*>(&read))),
        kVVErrNone);
    EXPECT_EQ(describe(read), "f0.500000");
    VVValue written(0.125);
    EXPECT_EQ(
        VVProtocolSetAttributeCallback(baton, VVValue(kVVSym_value, static_cast<void*>(&written))),
        kVVErrNone);
    EXPECT_EQ(describe(valueAt("/model/gain")), "f0.125000");
    // kVVErrGeneric is also what a successful listen request gives, so the code alone says little.
    // The answer to the next command proves that listening began.
    EXPECT_EQ(VVProtocolListenAttributeCallback(baton, VVValue(kVVSym_value, true)), kVVErrGeneric);
    clearTraffic();
    EXPECT_EQ(kVVErrNone, command(gain, 0.75));
    EXPECT_EQ(answers(), (std::vector<std::string>{"ListenAnswer B /model/gain:value 0 0.750000"}));

    VVSymbol type;
    VVValue children;
    VVValue attributes;
    EXPECT_EQ(unit->EmitDiscoverRequest(VVSymbol("B"), VVAddress("/model"), type, children,
                                        attributes, 0),
              kVVErrNone);
    // Only the two nodes below "/model" were placed, so "/model" has no object and its type is
    // "none". Its children come sorted by name, bias before gain, although gain was placed first.
    EXPECT_EQ(type, kVVSym_none);
    EXPECT_EQ(describe(children), "sbias sgain");
    // A request to another peer is only recorded.
    VVValue elsewhere;
    // The call succeeds without an answer: no error is returned and the value stays empty. A
    // caller has to look at the value to tell this from a real reply.
    EXPECT_EQ(unit->EmitGetRequest(VVSymbol("C"), VVAddress("/model/gain:value"), elsewhere, 0),
              kVVErrNone);
    EXPECT_TRUE(elsewhere.empty());
}

TEST_F(VVRemoteRequestTest, CallbacksOfAStoppedUnitSendNothing) {
    EXPECT_EQ(kVVErrNone, managerSend("ProtocolStop", VVValue()));
    clearTraffic();
    const VVValue baton(VVObject(unit), VVSymbol("B"), VVSymbol("/model/gain"));
    VVValue value(1.0);
    const VVValue pointed(kVVSym_value, static_cast<void*>(&value));
    using Callback = VVErr (*)(const VVValue&, const VVValue&);
    // The callbacks share one signature, so a single baton and data value can be tried on each of
    // them. The data has the shape that get and set expect, a name and a pointer.
    for (Callback callback : {&VVProtocolGetAttributeCallback, &VVProtocolSetAttributeCallback,
                              &VVProtocolSendMessageCallback, &VVProtocolListenAttributeCallback,
                              &VVProtocolAttributeCallback, &VVProtocolDirectoryCallback})
        EXPECT_EQ(callback(baton, pointed), kVVErrGeneric);
    // A baton without any elements is refused with the same code.
    EXPECT_EQ(VVProtocolAttributeCallback(VVValue(), VVValue(1.0)), kVVErrGeneric);
    EXPECT_TRUE(traffic().empty());
}

TEST_F(VVRemoteRequestTest, TheDirectoryCallbackNamesWhatHappened) {
    const VVObject gain = place("/model/gain");
    VVNode* node = nullptr;
    ASSERT_EQ(local->getDirectory()->getVVNode("/model/gain", &node), kVVErrNone);
    // "/model" exists only because "/model/gain" was registered below it, so this node has no
    // object.
    VVNode* placeholder = nullptr;
    ASSERT_EQ(local->getDirectory()->getVVNode("/model", &placeholder), kVVErrNone);
    struct Case {
        VVNode* node;
        std::int8_t flag;
        const char* answer;
    };
    // Flag 1 reports the class name, or "none" for a node without object, and flag 0 reports
    // "delete". Any other flag, such as 2, still sends an answer, but with an empty event.
    const Case cases[] = {
        {node, 1, "ListenAnswer B /model/gain:life 0 Data"},
        {placeholder, 1, "ListenAnswer B /model/gain:life 0 none"},
        {node, 0, "ListenAnswer B /model/gain:life 0 delete"},
        {node, 2, "ListenAnswer B /model/gain:life 0 "},
    };
    // This address must not appear in any answer. The callback takes the address from its data,
    // not from the baton and not from the node: the second case passes the node of "/model" and
    // still reports "/model/gain".
    const VVValue baton(VVObject(unit), VVSymbol("B"), VVSymbol("/ignored"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        clearTraffic();
        EXPECT_EQ(VVProtocolDirectoryCallback(
                      baton, VVValue(VVSymbol("/model/gain"), static_cast<void*>(c.node), c.flag)),
                  kVVErrNone);
        EXPECT_EQ(traffic(), (std::vector<std::string>{c.answer}));
    }
}

TEST_F(VVRemoteRequestTest, ADistantApplicationSendsWhatItDoesNotHoldThroughItsProtocol) {
    VVValue out;
    // B holds no node at this address, so the message becomes a set request of its unit, with both
    // values behind the address.
    EXPECT_EQ(distant->sendMessage(VVSymbol("ObjectSend"),
                                   VVValue(VVSymbol("/mixer/level"), 0.5, 0.25), out),
              kVVErrNone);
    EXPECT_EQ(traffic(), (std::vector<std::string>{"SetRequest B /mixer/level 0.500000 0.250000"}));
    // What the local application does not hold is nobody's.
    clearTraffic();
    EXPECT_EQ(
        local->sendMessage(VVSymbol("ObjectSend"), VVValue(VVSymbol("/mixer/level"), 0.5), out),
        kVVErrGeneric);
    EXPECT_TRUE(traffic().empty());
    // The unit's own code is the answer.
    EXPECT_EQ(kVVErrNone, unit->setAttributeValue(VVSymbol("mode"), VVValue(VVSymbol("script"))));
    // In script mode an address without a scripted entry gives kVVErrValueNotFound. After
    // ScriptSet the same send gives the scripted code, which shows that the application passes the
    // unit's code on unchanged.
    EXPECT_EQ(
        distant->sendMessage(VVSymbol("ObjectSend"), VVValue(VVSymbol("/mixer/level"), 0.5), out),
        kVVErrValueNotFound);
    ASSERT_EQ(unit->sendMessage(VVSymbol("ScriptSet"),
                                VVValue(VVSymbol("/mixer/level"), std::int32_t{kVVErrInvalidValue}),
                                out),
              kVVErrNone);
    EXPECT_EQ(
        distant->sendMessage(VVSymbol("ObjectSend"), VVValue(VVSymbol("/mixer/level"), 0.5), out),
        kVVErrInvalidValue);
}

TEST_F(VVRemoteRequestTest, NoRequestSetsOrSendsToAnApplication) {
    place("/model/gain");
    place("/model/bias");
    const VVObject w = place("/w", "Widget");
    const VVObject kept(VVSymbol("Widget"));
    VVValue out;
    // Registered in B and not in A, so that the addresses starting with "B:/" have a node below
    // the root to reach.
    ASSERT_EQ(
        distant->sendMessage(VVSymbol("ObjectRegister"), VVValue(VVSymbol("/kept"), kept), out),
        kVVErrNone);
    EXPECT_EQ(kVVErrNone, local->setAttributeValue(VVSymbol("version"), VVValue(VVSymbol("1.2"))));
    // Counted after the last node is placed. A DirectoryClear that got through would lower one of
    // these numbers.
    const std::size_t localNodes = local->getDirectory()->getNodeCount();
    const std::size_t distantNodes = distant->getDirectory()->getNodeCount();
    struct Case {
        const char* address;
        VVValue value;
    };
    // In this order: a local application retyped "mirror" could be cleared.
    const Case cases[] = {
        {"/:type", VVValue(kVVSym_mirror)},
        {"/:DirectoryClear", VVValue(std::int32_t{1})},
        {"/:name", VVValue(VVSymbol("Z"))},
        {"/:debug", VVValue(true)},
        {"/:learn", VVValue(true)},
        {"/:Init", VVValue(std::int32_t{1})},
        {"B:/:DirectoryClear", VVValue(std::int32_t{1})},
        {"B:/:name", VVValue(VVSymbol("Z"))},
        {"B:/:type", VVValue(kVVSym_local)},
        {"B:/:learn", VVValue(true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        VVLogCapture log;
        // The code is the same for attributes and for messages, and for A and B alike. The log
        // line tells that the rule refused the request, and not a missing node.
        EXPECT_EQ(set(c.address, c.value), kVVErrGeneric);
        EXPECT_NE(log.text().find("may not be reached remotely"), std::string::npos);
    }
    // A peer's listen answers rewrite no attribute of the application either
    // (the entry point answers 1 whether the update was taken or not).
    for (const char* address : {"/:name", "/:learn"})
        EXPECT_EQ(
            unit->ReceiveListenAnswer(VVSymbol("B"), VVAddress(address), VVValue(VVSymbol("Z"))),
            kVVErrGeneric);
    // A failed read is reported by the expectation inside and then counts as off, so the caller's
    // check alone would not reveal it.
    auto isOn = [](VVApplication* application, const char* name) {
        bool flag = false;
        EXPECT_EQ(application->getAttributeValue(VVSymbol(name), flag), kVVErrNone);
        return flag;
    };
    EXPECT_EQ(local->getType(), kVVSym_local);
    EXPECT_EQ(local->getApplicationName(), VVSymbol("A"));
    EXPECT_FALSE(isOn(local, "debug"));
    EXPECT_FALSE(isOn(local, "learn"));
    EXPECT_EQ(local->getDirectory()->getNodeCount(), localNodes);
    EXPECT_EQ(distant->getType(), kVVSym_mirror);
    EXPECT_EQ(distant->getApplicationName(), VVSymbol("B"));
    EXPECT_FALSE(isOn(distant, "learn"));
    EXPECT_EQ(distant->getDirectory()->getNodeCount(), distantNodes);

    // What names an application can still be read, nothing else of it.
    struct Read {
        const char* address;
        const char* answer;
    };
    // Code 0 with no value and code 1 with no value mean different things: "author" may be read
    // but was never set here, while "debug" and "learn" are refused.
    const Read reads[] = {
        {"/:name", "GetAnswer B /:name 0 A"},         {"/:type", "GetAnswer B /:type 0 local"},
        {"/:version", "GetAnswer B /:version 0 1.2"}, {"/:author", "GetAnswer B /:author 0 "},
        {"B:/:name", "GetAnswer B B:/:name 0 B"},     {"/:debug", "GetAnswer B /:debug 1 "},
        {"/:learn", "GetAnswer B /:learn 1 "},        {"B:/:learn", "GetAnswer B B:/:learn 1 "},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.address);
        clearTraffic();
        EXPECT_EQ(unit->ReceiveGetRequest(VVSymbol("B"), VVAddress(r.address)), kVVErrNone);
        EXPECT_EQ(traffic(), (std::vector<std::string>{r.answer}));
    }
    // The namespace below stays reachable, locally and in B.
    EXPECT_EQ(set("/model/gain", VVValue(0.5)), kVVErrNone);
    EXPECT_EQ(describe(valueAt("/model/gain")), "f0.500000");
    EXPECT_EQ(set("/w:level", VVValue(std::int32_t{2})), kVVErrNone);
    EXPECT_EQ(widget(w).mLevel, 2);
    // The prefix "B:" leads into B's directory, where the object is reached like a local one. The
    // change shows directly in the member, without a request going out.
    EXPECT_EQ(set("B:/kept:level", VVValue(std::int32_t{3})), kVVErrNone);
    EXPECT_EQ(widget(kept).mLevel, 3);
    clearTraffic();
    EXPECT_EQ(unit->ReceiveDiscoverRequest(VVSymbol("B"), VVAddress("/")), kVVErrNone);
    ASSERT_EQ(traffic().size(), 1u);
    // Only the beginning is compared, as the list of attributes follows it. The children are those
    // of A, sorted by name; "/kept" belongs to B and does not appear.
    EXPECT_EQ(traffic()[0].rfind("DiscoverAnswer B / 0 Application [model w]", 0), 0u)
        << traffic()[0];
}

TEST_F(VVRemoteRequestTest, ARefusedCommandIsTheSetsAnswerAndStopsAWildcardSet) {
    struct Typed {
        const char* address;
        const char* type;
    };
    // The boolean sits between two generic objects, so that the wildcard set meets one object that
    // accepts, then one that refuses, then one it must not reach.
    const Typed typed[] = {
        {"/flag", "boolean"},
        {"/bank/a", "generic"},
        {"/bank/b", "boolean"},
        {"/bank/c", "generic"},
    };
    std::vector<VVObject> kept;
    for (const Typed& t : typed) {
        kept.push_back(place(t.address));
        ASSERT_EQ(kept.back().instance()->setAttributeValue(kVVSym_type, VVValue(VVSymbol(t.type))),
                  kVVErrNone);
    }
    // Index 2 is "/bank/b", as kept follows the order of typed. Giving it a value first makes an
    // unwanted change visible in the later comparison.
    EXPECT_EQ(kVVErrNone, command(kept[2], 1.0));
    const std::string before = describe(valueAt("/bank/b"));
    const std::string untouched = describe(valueAt("/bank/c"));
    // A boolean takes one element: the command refuses two by its code.
    EXPECT_EQ(set("/flag", VVValue(true, true)), kVVErrInvalidValue);
    VVValue pair(true, true);
    // The same refusal through the manager directly, where the value goes in by pointer. It shows
    // that the command's code is not replaced on the way through the unit.
    EXPECT_EQ(
        managerSend("ApplicationSet", VVValue(VVSymbol("/flag:value"), static_cast<void*>(&pair))),
        kVVErrInvalidValue);
    // The wildcard set stops at the boolean's refusal.
    EXPECT_EQ(set("/bank/*", VVValue(std::int32_t{4}, std::int32_t{5})), kVVErrInvalidValue);
    // The generic object took both integers before the refusal and keeps them: i4 i5. The boolean
    // holds what it had, since a refused command changes nothing.
    EXPECT_EQ(describe(valueAt("/bank/a")), "i4 i5");
    EXPECT_EQ(describe(valueAt("/bank/b")), before);
    EXPECT_EQ(describe(valueAt("/bank/c")), untouched) << "not reached after the refusal";
}
