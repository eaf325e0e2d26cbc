// The protocol units as the manager keeps them: creation by class name,
// running and stopping with the notifications to the distant applications,
// release, activity reports, and the base's registered applications with
// their parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VVLogCapture.h"
#include "VVModularTestSupport.h"
#include "VVProtocolTestSupport.h"

namespace {

// Drives the application manager and its Loopback unit through messages, then checks them through
// attributes, recorders, captured log text and the unit's own list of calls. The tests rely on the
// fixture's state: A is the local application, and B is a distant one already registered with the
// unit. Manager messages and unit messages have separate helpers, which return the status and drop
// the output. Application parameters are read through the unit's current selection, so selecting
// must come before reading or writing them. Distant applications that a test adds are released
// again at its end.
class VVProtocolManagerTest : public VVProtocolFixture {
protected:
    VVErr send(const char* message, const VVValue& input) {
        VVValue out;
        return manager.send(VVSymbol(message), input, out);
    }
    VVErr unitSend(const char* message, const VVValue& input) {
        VVValue out;
        return unit->sendMessage(VVSymbol(message), input, out);
    }
    // Reads the unit's "calls" attribute as plain strings in recorded order, so tests can compare
    // the last entry, count entries or match the whole list.
    std::vector<std::string> calls() const {
        VVValue lines;
        EXPECT_EQ(kVVErrNone, unit->getAttributeValue(VVSymbol("calls"), lines));
        std::vector<std::string> text;
        for (const VVElement& line : lines)
            text.emplace_back(line.symbol().c_str());
        return text;
    }
    // The manager must hold the application: a failed find is only reported by EXPECT, and out[0]
    // is read regardless.
    VVSymbol typeOf(const char* application) {
        VVValue out;
        EXPECT_EQ(kVVErrNone,
                  manager.send(VVSymbol("ApplicationFind"), VVValue(VVSymbol(application)), out));
        VVValue type;
        EXPECT_EQ(kVVErrNone, out[0].object()->getAttributeValue(kVVSym_type, type));
        return type[0].symbol();
    }
    // Selects the application first, because the unit's attribute read answers for the selected
    // one. The selection stays in place afterwards, so later attribute calls on the unit go to
    // this application too.
    VVValue parameter(const char* application, const char* name) {
        EXPECT_EQ(kVVErrNone, unitSend("ApplicationSelect", VVValue(VVSymbol(application))));
        VVValue value;
        EXPECT_EQ(kVVErrNone, unit->getAttributeValue(VVSymbol(name), value));
        return value;
    }
};

// Takes the third element of each four-element notification. Any other size gives -1, so a
// notification of the wrong shape shows up as a mismatch instead of an out-of-range read.
std::vector<int> flagsOf(const VVRecorder& recorder) {
    std::vector<int> flags;
    for (const VVValue& v : recorder.received)
        flags.push_back(v.size() == 4 ? v[2].as<int>() : -1);
    return flags;
}

} // namespace

TEST_F(VVProtocolManagerTest, RefusesWhatIsNoNewProtocolUnit) {
    struct Case {
        VVValue input;
        const char* logLine; ///< null: refused silently
    };
    // The first three inputs are single names, and each is refused with a logged reason. The last
    // two are malformed, one a number and one with a second element, and must leave the log empty.
    const Case cases[] = {
        {VVValue(VVSymbol("Widget")), "Widget is not an existing protocol\n"},
        {VVValue(VVSymbol("NoSuchClass")), "NoSuchClass is not an existing protocol\n"},
        {VVValue(VVSymbol("Loopback")), "Loopback protocol already exists\n"},
        {VVValue(std::int32_t{3}), nullptr},
        {VVValue(VVSymbol("Loopback2"), VVSymbol("x")), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logLine ? c.logLine : "malformed");
        // A new capture for each case keeps the text logged by one case out of the check of the
        // next, which matters for the silent ones.
        VVLogCapture log;
        VVValue out;
        EXPECT_EQ(manager.send(VVSymbol("ProtocolInstantiate"), c.input, out), kVVErrGeneric);
        EXPECT_TRUE(out.empty());
        if (c.logLine)
            EXPECT_NE(log.text().find(c.logLine), std::string::npos) << log.text();
        else
            EXPECT_EQ(log.text(), "");
    }
    // The unit made by the fixture is still the only one, so no refused request left a unit
    // behind. describe puts "s" before a symbol, hence "sLoopback".
    VVValue names;
    EXPECT_EQ(kVVErrNone, manager.instance()->getAttributeValue(VVSymbol("protocolNames"), names));
    EXPECT_EQ(describe(names), "sLoopback");
}

TEST_F(VVProtocolManagerTest, RunAndStopTellOnlyTheDistantApplicationsTheUnitServes) {
    VVValue out;
    ASSERT_EQ(send("ApplicationInstantiateDistant", VVValue(VVSymbol("C"))), kVVErrNone);
    ASSERT_EQ(send("ApplicationInstantiateDistant", VVValue(VVSymbol("D"))), kVVErrNone);
    // Registering C and the local A but not D gives each reason for silence its own observer: A is
    // registered but local, D is distant but not registered.
    ASSERT_EQ(unitSend("ApplicationRegister", VVValue(VVSymbol("C"))), kVVErrNone);
    ASSERT_EQ(unitSend("ApplicationRegister", VVValue(VVSymbol("A"))), kVVErrNone);
    VVRecorder a, b, c, d;
    const std::pair<const char*, VVRecorder*> observers[] = {
        {"A", &a}, {"B", &b}, {"C", &c}, {"D", &d}};
    for (const auto& [name, recorder] : observers)
        EXPECT_EQ(kVVErrNone,
                  VVApplicationManagerAddApplicationObserver(VVSymbol(name), recorder->object()));

    // The stop carries no name and the run below names the unit; both forms must reach Loopback.
    EXPECT_EQ(send("ProtocolStop", VVValue()), kVVErrNone);
    EXPECT_FALSE(unit->isRunning());
    EXPECT_EQ(send("ProtocolRun", VVValue(VVSymbol("Loopback"))), kVVErrNone);
    EXPECT_TRUE(unit->isRunning());
    // An unknown name is no error here. It also notifies nobody, or the lists below would have a
    // third entry.
    EXPECT_EQ(send("ProtocolRun", VVValue(VVSymbol("NotThere"))), kVVErrNone);

    // One entry for the stop and one for the run, in that order.
    EXPECT_EQ(flagsOf(b), (std::vector<int>{3, 2}));
    EXPECT_EQ(flagsOf(c), (std::vector<int>{3, 2}));
    EXPECT_TRUE(a.received.empty()) << "the local application is never told";
    EXPECT_TRUE(d.received.empty()) << "D is not registered with the unit";
    // The recorders are locals of this test, so they are taken off the applications before they go
    // out of scope.
    for (const auto& [name, recorder] : observers)
        EXPECT_EQ(kVVErrNone, VVApplicationManagerRemoveApplicationObserver(VVSymbol(name),
                                                                            recorder->object()));
    EXPECT_EQ(kVVErrNone, send("ApplicationRelease", VVValue(VVSymbol("C"))));
    EXPECT_EQ(kVVErrNone, send("ApplicationRelease", VVValue(VVSymbol("D"))));
}

TEST_F(VVProtocolManagerTest, AFailingRunTellsNobody) {
    // The stop comes before the observer is added, so its own notification cannot be mistaken for
    // one from the failing run.
    ASSERT_EQ(send("ProtocolStop", VVValue()), kVVErrNone);
    EXPECT_EQ(kVVErrNone, unit->setAttributeValue(VVSymbol("failRun"), VVValue(true)));
    VVRecorder b;
    EXPECT_EQ(kVVErrNone, VVApplicationManagerAddApplicationObserver(VVSymbol("B"), b.object()));
    // The message reports success even though the unit did not start, so a caller has to ask
    // isRunning for the outcome.
    EXPECT_EQ(send("ProtocolRun", VVValue()), kVVErrNone);
    EXPECT_FALSE(unit->isRunning());
    EXPECT_TRUE(b.received.empty());
    EXPECT_EQ(kVVErrNone, VVApplicationManagerRemoveApplicationObserver(VVSymbol("B"), b.object()));
}

TEST_F(VVProtocolManagerTest, ReleaseStopsTheUnitTellsNobodyAndLetsGoOfTheManager) {
    // Holds a reference of its own, so the unit can still be examined after the manager has let go
    // of it.
    const VVObject held(unit);
    // Counted while the unit is still with the manager. After the release the count must be
    // exactly one lower, which shows that the unit gave back its reference.
    const std::uint32_t managerReferences = manager.instance()->getReferenceCount();
    VVRecorder b;
    EXPECT_EQ(kVVErrNone, VVApplicationManagerAddApplicationObserver(VVSymbol("B"), b.object()));
    {
        // The inner scope ends this capture before the second one opens for the failing release
        // below.
        VVLogCapture released;
        EXPECT_EQ(send("ProtocolRelease", VVValue(VVSymbol("Loopback"))), kVVErrNone);
        EXPECT_NE(released.text().find("Loopback protocol released\n"), std::string::npos)
            << released.text();
    }
    EXPECT_FALSE(unit->isRunning());
    // Release stops a running unit by itself; no ProtocolStop was sent. Unlike that message, it
    // sends B no notification.
    EXPECT_EQ(calls().back(), "Stop");
    EXPECT_TRUE(b.received.empty());
    EXPECT_EQ(manager.instance()->getReferenceCount(), managerReferences - 1);
    // A released unit reaches no manager any more.
    EXPECT_EQ(unit->ReceiveSetRequest(VVSymbol("B"), VVAddress("/x"), VVValue(1.0)), kVVErrGeneric);
    VVValue out;
    EXPECT_EQ(manager.send(VVSymbol("ProtocolFind"), VVValue(VVSymbol("Loopback")), out),
              kVVErrValueNotFound);
    VVLogCapture log;
    // A name that is no longer held gives kVVErrValueNotFound and a log line, while an input that
    // is not a name gives kVVErrGeneric below.
    EXPECT_EQ(send("ProtocolRelease", VVValue(VVSymbol("Loopback"))), kVVErrValueNotFound);
    EXPECT_NE(log.text().find("Loopback protocol doesn't exist\n"), std::string::npos);
    EXPECT_EQ(send("ProtocolRelease", VVValue(1.0)), kVVErrGeneric);
    EXPECT_EQ(kVVErrNone, VVApplicationManagerRemoveApplicationObserver(VVSymbol("B"), b.object()));
}

TEST_F(VVProtocolManagerTest, ActivityReportsReachTheLocalApplicationsMonitors) {
    for (const char* attribute : {"monitorIn", "monitorOut"}) {
        SCOPED_TRACE(attribute);
        VVRecorder recorder;
        VVAttribute* record = nullptr;
        // The observer goes on the attribute's own record, so it hears this one attribute and not
        // the application as a whole.
        ASSERT_EQ(local->findAttribute(VVSymbol(attribute), &record), kVVErrNone);
        EXPECT_EQ(kVVErrNone, record->registerObserverForNotifications(recorder.object()));
        const VVValue data(std::int32_t{7}, VVSymbol("d2"));
        const bool in = std::string(attribute) == "monitorIn";
        EXPECT_EQ(in ? unit->MonitorInMessage(data) : unit->MonitorOutMessage(data), kVVErrNone);
        ASSERT_EQ(recorder.received.size(), 1u);
        // The unit's name is put in front of the reported data: {7, d2} arrives as Loopback, 7,
        // d2.
        EXPECT_EQ(describe(recorder.received[0]), "sLoopback i7 sd2");
        EXPECT_EQ(kVVErrNone, record->unregisterObserverForNotifications(recorder.object()));
    }
    // The unit reports its own emissions while "monitor" is on.
    VVRecorder out;
    VVAttribute* record = nullptr;
    ASSERT_EQ(local->findAttribute(VVSymbol("monitorOut"), &record), kVVErrNone);
    EXPECT_EQ(kVVErrNone, record->registerObserverForNotifications(out.object()));
    // From here a request sent by the unit produces a report without any call to MonitorOutMessage
    // from the test.
    EXPECT_EQ(kVVErrNone, unit->setAttributeValue(VVSymbol("monitor"), VVValue(true)));
    EXPECT_EQ(kVVErrNone, unit->EmitGetRequest(VVSymbol("B"), VVAddress("/x:value"),
                                               *std::make_unique<VVValue>(), 0));
    ASSERT_EQ(out.received.size(), 1u);
    EXPECT_EQ(describe(out.received[0]), "sLoopback sGetRequest B /x:value");
    // The record was obtained from the local application, so the observer is removed before that
    // application is released below.
    EXPECT_EQ(kVVErrNone, record->unregisterObserverForNotifications(out.object()));

    // Without a local application a report does nothing.
    ASSERT_EQ(send("ApplicationRelease", VVValue(VVSymbol("A"))), kVVErrNone);
    EXPECT_EQ(unit->MonitorInMessage(VVValue(1.0)), kVVErrGeneric);
}

TEST_F(VVProtocolManagerTest, FindsTheProtocolsServingAnApplication) {
    VVValue out;
    ASSERT_EQ(manager.send(VVSymbol("ProtocolInstantiate"), VVValue(VVSymbol("Loopback2")), out),
              kVVErrNone);
    // A plain pointer that takes no reference; it is used only while the manager keeps the unit.
    auto* second = dynamic_cast<VVProtocol*>(out[0].object());
    ASSERT_NE(second, nullptr);
    auto& m = *static_cast<VVApplicationManager*>(manager.instance());
    // The second unit exists by now but serves nobody until B is registered with it, so only the
    // first is listed.
    EXPECT_EQ(describe(m.getApplicationProtocolNames(VVSymbol("B"))), "sLoopback");
    ASSERT_EQ(second->sendMessage(VVSymbol("ApplicationRegister"), VVValue(VVSymbol("B")), out),
              kVVErrNone);
    const std::string both = describe(m.getApplicationProtocolNames(VVSymbol("B")));
    // Either order of the two names is accepted, so the test does not depend on how the manager
    // orders its units.
    EXPECT_TRUE(both == "sLoopback sLoopback2" || both == "sLoopback2 sLoopback") << both;
    // A exists in the manager but is registered with neither unit, which gives an empty list and
    // not an error.
    EXPECT_EQ(describe(m.getApplicationProtocolNames(VVSymbol("A"))), "");

    // The application's monitor switch goes to the units serving it.
    EXPECT_EQ(kVVErrNone, distant->setAttributeValue(VVSymbol("monitor"), VVValue(true)));
    // Nothing sets "monitor" on the second unit directly, so a true read here must have come
    // through B.
    bool monitor = false;
    EXPECT_EQ(kVVErrNone, second->getAttributeValue(VVSymbol("monitor"), monitor));
    EXPECT_TRUE(monitor);

    VVLogCapture log;
    // An unknown name gives a null pointer as well as a log line, so the result has to be checked
    // before use.
    EXPECT_EQ(m.findProtocol(VVSymbol("Loopback3")), nullptr);
    EXPECT_NE(log.text().find("VVApplicationManager::findProtocol : wrong protocol name\n"),
              std::string::npos);
    EXPECT_EQ(m.findProtocol(VVSymbol("Loopback2")), second);
}

TEST_F(VVProtocolManagerTest, ScanReachesEveryUnitOrTheNamedOne) {
    EXPECT_EQ(send("ProtocolScan", VVValue()), kVVErrNone);
    EXPECT_EQ(send("ProtocolScan", VVValue(VVSymbol("Loopback"))), kVVErrNone);
    EXPECT_EQ(send("ProtocolScan", VVValue(VVSymbol("Elsewhere"))), kVVErrNone);
    EXPECT_EQ(send("ProtocolScan", VVValue(2.0)), kVVErrNone);
    const std::vector<std::string> seen = calls();
    // The message without a name reaches the only unit once and the one naming Loopback reaches it
    // once more. "Elsewhere" and the number add nothing though both return kVVErrNone, so 1 + 1 +
    // 0 + 0 = 2.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "Scan"), 2);
}

//==============================================================================
// The base's registered applications and their parameters.

TEST_F(VVProtocolManagerTest, RegistrationGivesDistantApplicationsTheirType) {
    ASSERT_EQ(send("ApplicationInstantiateDistant", VVValue(VVSymbol("C"))), kVVErrNone);
    ASSERT_EQ(send("ApplicationInstantiateDistant", VVValue(VVSymbol("P"))), kVVErrNone);
    ASSERT_EQ(unitSend("ApplicationRegister", VVValue(VVSymbol("C"))), kVVErrNone);
    EXPECT_EQ(typeOf("C"), kVVSym_mirror);
    // Only the capabilities change between registering C and registering P. The type is therefore
    // settled by what the unit can do at the time of registration: mirror before this message,
    // proxy after it.
    ASSERT_EQ(unitSend("SetCapabilities", VVValue(true, true, true, false, false)), kVVErrNone);
    ASSERT_EQ(unitSend("ApplicationRegister", VVValue(VVSymbol("P"))), kVVErrNone);
    EXPECT_EQ(typeOf("P"), kVVSym_proxy);
    // Registration leaves the local application's type alone, whatever the capabilities are.
    ASSERT_EQ(unitSend("ApplicationRegister", VVValue(VVSymbol("A"))), kVVErrNone);
    EXPECT_EQ(typeOf("A"), kVVSym_local);
    // A name the manager does not hold registers all the same.
    EXPECT_EQ(unitSend("ApplicationRegister", VVValue(VVSymbol("Z"))), kVVErrNone);
    VVValue names;
    EXPECT_EQ(kVVErrNone, unit->getAttributeValue(VVSymbol("applicationNames"), names));
    // B from the fixture plus C, P, A and Z make five.
    EXPECT_EQ(names.size(), 5u);
    // Z was only a name known to the unit, so the manager has just C and P to release.
    EXPECT_EQ(kVVErrNone, send("ApplicationRelease", VVValue(VVSymbol("C"))));
    EXPECT_EQ(kVVErrNone, send("ApplicationRelease", VVValue(VVSymbol("P"))));
}

TEST_F(VVProtocolManagerTest, ParametersBelongToTheSelectedRegisteredApplication) {
    EXPECT_EQ(kVVErrNone, unitSend("ApplicationSelect", VVValue(VVSymbol("B"))));
    EXPECT_EQ(unit->setAttributeValue(VVSymbol("host"), VVValue(VVSymbol("h1"))), kVVErrNone);
    // The port is kept as an integer and the fraction is cut off, not rounded: 9.7 reads back as
    // 9. The label below keeps both of its elements with their types.
    EXPECT_EQ(unit->setAttributeValue(VVSymbol("port"), VVValue(9.7)), kVVErrNone);
    EXPECT_EQ(unit->setAttributeValue(VVSymbol("label"), VVValue(1.0, VVSymbol("x"))), kVVErrNone);
    EXPECT_EQ(describe(parameter("B", "host")), "sh1");
    EXPECT_EQ(describe(parameter("B", "port")), "i9");
    EXPECT_EQ(describe(parameter("B", "label")), "f1.000000 sx");

    // A second registration fails and keeps the values.
    EXPECT_EQ(unitSend("ApplicationRegister", VVValue(VVSymbol("B"))), kVVErrGeneric);
    EXPECT_EQ(describe(parameter("B", "host")), "sh1");
    // Only the names given at registration exist.
    EXPECT_EQ(unit->setApplicationParameters(VVSymbol("colour"), VVValue(1.0)), kVVErrGeneric);
    // An application not registered has none.
    EXPECT_EQ(kVVErrNone, unitSend("ApplicationSelect", VVValue(VVSymbol("nobody"))));
    VVValue kept(VVSymbol("kept"));
    // A failed read must leave the caller's value as it was, which is why it starts out with
    // recognisable content.
    EXPECT_EQ(unit->getApplicationParameters(VVSymbol("host"), kept), kVVErrGeneric);
    EXPECT_EQ(describe(kept), "skept");
    EXPECT_EQ(unit->setApplicationParameters(VVSymbol("host"), VVValue(1.0)), kVVErrGeneric);
    // The local application's table is there only once registered.
    EXPECT_EQ(unit->sendMessage(VVSymbol("ApplicationSelectLocal")), kVVErrNone);
    // Selecting succeeds even though A is not registered with the unit; the missing table shows
    // only when a parameter is set.
    EXPECT_EQ(unit->getSelectedApplication(), VVSymbol("A"));
    EXPECT_EQ(unit->setApplicationParameters(VVSymbol("host"), VVValue(1.0)), kVVErrGeneric);
}

TEST_F(VVProtocolManagerTest, RenameAndUnregisterKeepTheTablesRight) {
    EXPECT_EQ(kVVErrNone, unitSend("ApplicationSelect", VVValue(VVSymbol("B"))));
    EXPECT_EQ(kVVErrNone, unit->setAttributeValue(VVSymbol("host"), VVValue(VVSymbol("h1"))));
    // Neither an unknown old name nor a missing new name is accepted, and B must still be there
    // for the valid rename that follows.
    EXPECT_EQ(unitSend("ApplicationRename", VVValue(VVSymbol("nobody"), VVSymbol("x"))),
              kVVErrGeneric);
    EXPECT_EQ(unitSend("ApplicationRename", VVValue(VVSymbol("B"))), kVVErrGeneric);
    EXPECT_EQ(unitSend("ApplicationRename", VVValue(VVSymbol("B"), VVSymbol("B2"))), kVVErrNone);
    // The parameter table moves with the name: the host set under B is found under B2.
    EXPECT_EQ(describe(parameter("B2", "host")), "sh1");
    VVValue registered;
    EXPECT_EQ(kVVErrNone, unitSend("isRegistered", VVValue(VVSymbol("B"))));
    // The answer is in the output value, not in the status: asking about an unregistered name
    // still returns kVVErrNone, with false as the result.
    EXPECT_EQ(kVVErrNone,
              unit->sendMessage(VVSymbol("isRegistered"), VVValue(VVSymbol("B")), registered));
    EXPECT_EQ(registered[0].type(), kVVDataTypeBoolean);
    EXPECT_FALSE(static_cast<bool>(registered[0]));

    // Empties the recorded calls, so the checks below see only what the unregister messages cause.
    clearTraffic();
    EXPECT_EQ(unitSend("ApplicationUnregister", VVValue(VVSymbol("nobody"))), kVVErrGeneric);
    EXPECT_TRUE(calls().empty()) << "no Stop for a name not registered";
    EXPECT_EQ(unitSend("ApplicationUnregister", VVValue(VVSymbol("B2"))), kVVErrNone);
    // Unregistering stops the unit for that one application, recorded with its name, unlike the
    // bare "Stop" that a release records.
    EXPECT_EQ(calls(), (std::vector<std::string>{"Stop B2"}));
    EXPECT_TRUE(unit->isRunning()) << "Stop [name] does not stop the unit";
    EXPECT_FALSE(unit->isApplicationRegistered(VVSymbol("B2")));
}

TEST_F(VVProtocolManagerTest, TheScriptModeAnswersRequestsFromItsTables) {
    EXPECT_EQ(kVVErrNone, unit->setAttributeValue(VVSymbol("mode"), VVValue(VVSymbol("script"))));
    // A row holds the address, the class, the number of children, then the children and after them
    // the attributes. With the count 3, child, 7 and other.2 are children and the remaining colour
    // is an attribute. The row is written for "/tree.0" and must also answer a request for
    // "/tree".
    VVValue row(VVSymbol("/tree.0"), VVSymbol("Gadget"), std::int32_t{3});
    for (const VVElement& e : {VVElement(VVSymbol("child")), VVElement(std::int32_t{7}),
                               VVElement(VVSymbol("other.2")), VVElement(VVSymbol("colour"))})
        row.push_back(e);
    ASSERT_EQ(unitSend("ScriptDiscover", row), kVVErrNone);
    // A get row pairs a full address, attribute included, with the value to answer.
    ASSERT_EQ(unitSend("ScriptGet", VVValue(VVSymbol("/tree/child:service"), VVSymbol("model"))),
              kVVErrNone);
    VVSymbol type;
    VVValue children;
    VVValue attributes;
    EXPECT_EQ(
        unit->EmitDiscoverRequest(VVSymbol("B"), VVAddress("/tree"), type, children, attributes, 0),
        kVVErrNone);
    EXPECT_EQ(type, VVSymbol("Gadget")) << "a class this process does not know";
    EXPECT_EQ(describe(children), "schild i7 sother.2") << "children as scripted, numbers too";
    EXPECT_EQ(describe(attributes), "scolour");
    VVValue service;
    EXPECT_EQ(unit->EmitGetRequest(VVSymbol("B"), VVAddress("/tree/child:service"), service, 0),
              kVVErrNone);
    EXPECT_EQ(describe(service), "smodel");
    VVValue missing;
    // An address without a row fails with kVVErrValueNotFound; the script mode makes up no
    // default.
    EXPECT_EQ(unit->EmitGetRequest(VVSymbol("B"), VVAddress("/elsewhere:value"), missing, 0),
              kVVErrValueNotFound);
    // The listen on /tree:life succeeds because of this row, while the set on /tree:x has no row
    // and fails.
    ASSERT_EQ(unitSend("ScriptListen", VVValue(VVSymbol("/tree:life"), std::int32_t{0})),
              kVVErrNone);
    EXPECT_EQ(unit->EmitListenRequest(VVSymbol("B"), VVAddress("/tree:life"), true, 0), kVVErrNone);
    EXPECT_EQ(unit->EmitSetRequest(VVSymbol("B"), VVAddress("/tree:x"), VVValue(1.0), 0),
              kVVErrValueNotFound);
    ASSERT_EQ(unit->sendMessage(VVSymbol("ScriptClear")), kVVErrNone);
    // The same request answered "model" before the clear, so the failure shows that the rows are
    // gone.
    EXPECT_EQ(unit->EmitGetRequest(VVSymbol("B"), VVAddress("/tree/child:service"), service, 0),
              kVVErrValueNotFound);
    // One discover, three gets, one listen and one set make six. The failed requests count too,
    // but the Script messages that fill the tables do not.
    EXPECT_EQ(traffic().size(), 6u) << "every request is recorded";
}
