// A distant application built from this process's own namespace through the
// Loopback unit in loop mode: "B" mirrors the local application "A".
#include <gtest/gtest.h>

#include "VVCallback.h"
#include "VVDistantTestSupport.h"

namespace {

/// A "callback" observer keeping every value it is notified with.
class Observer {
public:
    // The baton is the address of this object, so an Observer must not be copied or moved once
    // built; the callback object would go on reporting to the old address.
    Observer() : mCallback(VVSymbol("callback")) {
        EXPECT_EQ(kVVErrNone, mCallback.instance()->setAttributeValue(
                                  kVVSym_function, VVValue(reinterpret_cast<void*>(&record))));
        EXPECT_EQ(kVVErrNone, mCallback.instance()->setAttributeValue(
                                  kVVSym_baton, VVValue(static_cast<void*>(this))));
    }
    // The same handle serves to register and to unregister, so the attribute can find the observer
    // again.
    const VVObject& object() const { return mCallback; }
    std::vector<VVValue> received;

private:
    // The function has to be static because it is passed on as a plain pointer; the baton leads
    // back to the object. Each value is copied, so it can be checked after the notification has
    // ended.
    static VVErr record(const VVValue& baton, const VVValue& data) {
        static_cast<Observer*>(baton[0].pointer())->received.push_back(data);
        return kVVErrNone;
    }
    VVObject mCallback;
};

class VVDistantLoopTest : public VVDistantFixture {
protected:
    // The base fixture comes first, as loop and place work on what it has set up. The gain object
    // is placed before any test sends "DirectoryBuild", so each build finds it in the local
    // namespace.
    void SetUp() override {
        VVDistantFixture::SetUp();
        loop();
        gain = place("/model/gain");
    }
    // The cast gives null when the object there is no VVMirror or there is no instance, so callers
    // assert the result before using it.
    VVMirror* mirrorAt(const char* address) {
        return dynamic_cast<VVMirror*>(objectAt(distant, address).instance());
    }
    VVObject gain;
};

} // namespace

TEST_F(VVDistantLoopTest, BuildMirrorsTheLocalModelWithItsAttributesAndMessages) {
    ASSERT_EQ(distant->getType(), kVVSym_mirror);
    ASSERT_EQ(send(distant, "DirectoryBuild"), kVVErrNone);
    EXPECT_EQ(addresses(distant), addresses(local));
    EXPECT_FALSE(objectAt(distant, "/model").valid()) << "a placeholder stays without object";
    VVMirror* mirror = mirrorAt("/model/gain");
    ASSERT_NE(mirror, nullptr);
    // The mirror reports the class of the object it stands for, while the handle checked next
    // names the class of the mirror itself. Code that asks for the type has to choose between the
    // two.
    EXPECT_EQ(mirror->getName(), kVVSym_Data);
    EXPECT_EQ(objectAt(distant, "/model/gain").name(), kVVSym_Mirror);

    // Every visible attribute and message of the data object is mirrored;
    // what the process alone uses (hidden, pointers) is not.
    VVValue dataAttributes;
    EXPECT_EQ(kVVErrNone, gain.attributes(dataAttributes));
    for (const VVElement& name : dataAttributes) {
        VVAttribute* record = nullptr;
        ASSERT_EQ(gain.instance()->findAttribute(name.symbol(), &record), kVVErrNone);
        const bool internal = record->isHidden() || record->getType() == kVVDataTypePointer;
        // Comparing the two truth values checks both directions at once: a visible attribute must
        // be found on the mirror, and a hidden or pointer one must be absent.
        EXPECT_EQ(mirror->findAttribute(name.symbol(), nullptr) == kVVErrNone, !internal)
            << name.symbol().c_str();
    }
    // These two are also tested by name, so they are checked even if the list of attributes above
    // does not contain them.
    for (const char* internal : {"function", "baton"})
        EXPECT_NE(mirror->findAttribute(VVSymbol(internal), nullptr), kVVErrNone) << internal;
    VVValue dataMessages;
    EXPECT_EQ(kVVErrNone, gain.messages(dataMessages));
    // An empty list would let the loop below pass without having checked anything.
    ASSERT_FALSE(dataMessages.empty());
    for (const VVElement& name : dataMessages)
        EXPECT_EQ(mirror->findMessage(name.symbol(), nullptr), kVVErrNone) << name.symbol().c_str();
}

TEST_F(VVDistantLoopTest, MirrorReadsAndSetsReachTheLocalDataObject) {
    ASSERT_EQ(send(distant, "DirectoryBuild"), kVVErrNone);
    VVMirror* mirror = mirrorAt("/model/gain");
    ASSERT_NE(mirror, nullptr);
    // The set is made on the mirror but read back from the local object, so the number must have
    // crossed the loop. 0.25 is exact in binary, which allows a plain comparison.
    ASSERT_EQ(mirror->setAttributeValue(kVVSym_value, VVValue(0.25)), kVVErrNone);
    VVValue value;
    ASSERT_EQ(gain.instance()->getAttributeValue(kVVSym_value, value), kVVErrNone);
    EXPECT_EQ(value, VVValue(0.25));
    // The traffic line writes the float with six decimals, so the expected text has to be 0.250000
    // and not 0.25.
    EXPECT_TRUE(trafficHas("SetRequest B /model/gain:value 0.250000"));

    // The local object is changed behind the mirror's back, with no listening switched on. A
    // mirror that answered from the 0.25 it had sent before would fail the next check.
    EXPECT_EQ(kVVErrNone, gain.instance()->sendMessage(kVVSym_Command, VVValue(0.75), value));
    VVValue read;
    ASSERT_EQ(mirror->getAttributeValue(kVVSym_value, read), kVVErrNone);
    EXPECT_EQ(read, VVValue(0.75)) << "a live read asks the local data object";
}

TEST_F(VVDistantLoopTest, ListenedMirrorAttributeFollowsTheLocalChanges) {
    ASSERT_EQ(send(distant, "DirectoryBuild"), kVVErrNone);
    VVMirror* mirror = mirrorAt("/model/gain");
    ASSERT_NE(mirror, nullptr);
    VVAttribute* record = nullptr;
    ASSERT_EQ(mirror->findAttribute(kVVSym_value, &record), kVVErrNone);
    Observer observer;
    // Two steps are needed to hear a change: the observer is attached to the mirror's own
    // attribute, and enableListening then asks the other side to send reports.
    EXPECT_EQ(kVVErrNone, record->registerObserverForNotifications(observer.object()));
    // In loop mode a granted listen request answers the entry point's code,
    // kVVErrGeneric; what counts is that the request went and reports come.
    (void)mirror->enableListening(*record, true);
    EXPECT_TRUE(trafficHas("ListenRequest B /model/gain:value 1"));

    VVValue unused;
    EXPECT_EQ(kVVErrNone, gain.instance()->sendMessage(kVVSym_Command, VVValue(0.5), unused));
    // This must be a fatal check, since back on an empty vector is undefined. The last value is
    // the one compared, so further notifications before it do no harm.
    ASSERT_FALSE(observer.received.empty());
    EXPECT_EQ(observer.received.back(), VVValue(0.5));

    EXPECT_EQ(kVVErrNone, record->unregisterObserverForNotifications(observer.object()));
    (void)mirror->enableListening(*record, false);
    EXPECT_TRUE(trafficHas("ListenRequest B /model/gain:value 0"));
    const std::size_t heard = observer.received.size();
    EXPECT_EQ(kVVErrNone, gain.instance()->sendMessage(kVVSym_Command, VVValue(0.125), unused));
    EXPECT_EQ(observer.received.size(), heard) << "no report once listening stopped";
}

TEST_F(VVDistantLoopTest, ObservedDirectoryFollowsCreationsAndRemovals) {
    ASSERT_EQ(send(distant, "DirectoryBuild"), kVVErrNone);
    (void)send(distant, "DirectoryObserve", VVValue(true)); // granted: see above
    EXPECT_TRUE(trafficHas("ListenRequest B /:life 1"));

    // The object is placed after the build and no second build follows, so the mirror below can
    // only have come from the directory report.
    place("/model/freq");
    VVMirror* mirror = mirrorAt("/model/freq");
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->getName(), kVVSym_Data);

    VVValue out;
    ASSERT_EQ(
        local->sendMessage(VVSymbol("ObjectUnregister"), VVValue(VVSymbol("/model/freq")), out),
        kVVErrNone);
    EXPECT_FALSE(hasNode(distant, "/model/freq"));
    // The sibling under the same parent is still there, so a removal takes away the reported node
    // and not the whole branch.
    EXPECT_TRUE(hasNode(distant, "/model/gain"));
}

TEST_F(VVDistantLoopTest, ProxyDataOutputTravelsAsASetOfValue) {
    VVValue out;
    // A second unit with its own traffic list is used, so the application "P" does not mix with
    // the mirror "B" of the fixture.
    ASSERT_EQ(send(manager, "ProtocolInstantiate", VVValue(VVSymbol("Loopback2")), out),
              kVVErrNone);
    VVObjectBase* second = out[0].object();
    ASSERT_EQ(send(second, "SetCapabilities", VVValue(true, true, true, false, false)), kVVErrNone);
    ASSERT_EQ(send(manager, "ApplicationInstantiateDistant", VVValue(VVSymbol("P")), out),
              kVVErrNone);
    auto* proxy = dynamic_cast<VVApplication*>(out[0].object());
    // The application has to exist before the unit can register it by name, and both are done
    // before "ProtocolRun" starts the units.
    ASSERT_EQ(send(second, "ApplicationRegister", VVValue(VVSymbol("P"))), kVVErrNone);
    ASSERT_EQ(proxy->getType(), kVVSym_proxy);
    ASSERT_EQ(send(manager, "ProtocolRun", VVValue(), out), kVVErrNone);

    ASSERT_EQ(proxy->sendMessage(VVSymbol("ProxyDataInstantiate"),
                                 VVValue(VVSymbol("/filter/cutoff"), kVVSym_parameter), out),
              kVVErrNone);
    const VVObject data = static_cast<VVObject>(out[0]);
    ASSERT_EQ(data.name(), kVVSym_Data);
    // The returned object and the one in the proxy's directory are the same, so commands to either
    // reach the same data.
    EXPECT_EQ(objectAt(proxy, "/filter/cutoff"), data);
    VVValue unused;
    // An integer is sent here, so the traffic line below ends in 440 with no decimals, unlike the
    // float in the mirror test.
    ASSERT_EQ(data.instance()->sendMessage(kVVSym_Command, VVValue(440), unused), kVVErrNone);
    VVValue lines;
    EXPECT_EQ(kVVErrNone, second->getAttributeValue(VVSymbol("traffic"), lines));
    bool sent = false;
    for (const VVElement& line : lines)
        sent =
            sent || std::string(line.symbol().c_str()) == "SetRequest P /filter/cutoff:value 440";
    EXPECT_TRUE(sent);
    // Learning: a report for an address the proxy does not hold makes a
    // data object of service "parameter" holding the reported value.
    EXPECT_EQ(kVVErrNone, proxy->setAttributeValue(VVSymbol("learn"), VVValue(true)));
    // The report carries only the address of this value, so it must stay alive until the message
    // has returned.
    VVValue reported(0.25);
    ASSERT_EQ(proxy->sendMessage(
                  VVSymbol("UpdateAttribute"),
                  VVValue(VVSymbol("/filter/q:value"), static_cast<void*>(&reported)), out),
              kVVErrNone);
    const VVObject learnt = objectAt(proxy, "/filter/q");
    ASSERT_EQ(learnt.name(), kVVSym_Data);
    VVValue service;
    // The service is read as well as the value: the learnt object is set up like the one made by
    // hand above, and is not a bare holder of the number.
    EXPECT_EQ(kVVErrNone, learnt.instance()->getAttributeValue(kVVSym_service, service));
    EXPECT_EQ(service, VVValue(kVVSym_parameter));
    VVValue value;
    EXPECT_EQ(kVVErrNone, learnt.instance()->getAttributeValue(kVVSym_value, value));
    EXPECT_EQ(value, VVValue(0.25));
    // The other instantiation belongs to mirror applications only.
    EXPECT_EQ(proxy->sendMessage(VVSymbol("MirrorObjectInstantiate"),
                                 VVValue(VVSymbol("/x"), kVVSym_Data), out),
              kVVErrGeneric);
    // This test made "P" itself and gives it back by name. It comes last because proxy is a plain
    // pointer that is used up to this point.
    EXPECT_EQ(kVVErrNone, send(manager, "ApplicationRelease", VVValue(VVSymbol("P")), out));
}
