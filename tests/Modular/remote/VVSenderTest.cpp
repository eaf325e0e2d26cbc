/*
 * Checks how a sender finds its targets and what it delivers to them. A typical case registers
 * objects in a directory, gives a sender an address, and compares the result of send with the
 * values read back afterwards. The sender keeps a cache of matching nodes that follows creation
 * and removal, so it may be made before or after its targets. No usable address or application
 * answers kVVErrGeneric, while an address that matches no node still answers kVVErrNone. The
 * helper structs pass themselves to callbacks as bare pointers in the baton, so they must outlive
 * the deliveries they hear.
 */
#include "VVSender.h"

#include <gtest/gtest.h>

#include "VVApplication.h"
#include "VVHash.h"
#include "VVRemoteTestSupport.h"

namespace {

class VVSenderTest : public VVRemoteTest {
protected:
    // With nullptr the sender is left without an address. The check is an EXPECT because a gtest
    // ASSERT cannot be used in a function that returns a value.
    static VVObject makeSender(const char* address = nullptr) {
        VVObject sender(kVVSym_Sender);
        if (address != nullptr) {
            EXPECT_EQ(setAddress(sender, address), kVVErrNone) << address;
        }
        return sender;
    }
};

struct AddressCase {
    const char* given;
    const char* readBack;
};
// An instance ".0" is dropped and a missing attribute becomes "value", so "/track.0/gain" reads
// back as "/track/gain:value". An attribute that was given, a wildcard and a directory prefix are
// kept.
constexpr AddressCase kAddressCases[] = {
    {"/track.0/gain", "/track/gain:value"},
    {"/track.0/gain.0", "/track/gain:value"},
    {"/gain:rangeBounds", "/gain:rangeBounds"},
    {"/a.*", "/a.*:value"},
    {"L:/gain", "L:/gain:value"},
};

TEST_F(VVSenderTest, AddressReadsBackNormalisedWithAnAttribute) {
    for (const AddressCase& c : kAddressCases) {
        SCOPED_TRACE(c.given);
        VVObject sender = makeSender(c.given);
        EXPECT_EQ(addressOf(sender), c.readBack);
    }
}

// The node is registered without ".0" and the sender is given it, so the single cache entry shows
// that both spellings lead to one node.
TEST_F(VVSenderTest, SendCommandsTheParameterAtTheNormalisedAddress) {
    VVObject gain = addParameter("/track/gain", VVValue(0.2));
    VVObject sender = makeSender("/track.0/gain");
    EXPECT_EQ(cacheSize(sender), 1u);
    EXPECT_EQ(send(sender, VVValue(0.7)), kVVErrNone);
    EXPECT_EQ(describe(valueOf(gain)), "f0.700000");
}

// Three outcomes for an attribute other than "value": it is set if the target has it, otherwise it
// is sent as a message of that name, and a target that knows neither is passed over.
TEST_F(VVSenderTest, OtherAttributesAreSetAndOtherwiseMessagesSent) {
    VVObject gain = addParameter("/gain", VVValue(0.2));
    VVObject probe = VVProbe::make("p");
    registerAt("/probe", probe);
    auto* standIn = dynamic_cast<VVProbe*>(probe.instance());

    VVObject range = makeSender("/gain:rangeBounds");
    EXPECT_EQ(send(range, VVValue(0.0, 10.0)), kVVErrNone);
    EXPECT_EQ(describe(valueOf(gain, kVVSym_rangeBounds)), "f0.000000 f10.000000");

    VVObject attribute = makeSender("/probe:rangeBounds");
    EXPECT_EQ(send(attribute, VVValue(3)), kVVErrNone);
    EXPECT_EQ(describe(standIn->rangeBounds), "i3");

    // Emptied here so that the count of one below belongs to the ping alone.
    probeEvents().clear();
    VVObject message = makeSender("/probe:ping");
    EXPECT_EQ(send(message, VVValue(4)), kVVErrNone);
    ASSERT_EQ(probeEvents().size(), 1u);
    EXPECT_EQ(probeEvents()[0], "p ping");
    EXPECT_EQ(describe(standIn->lastInput), "i4");

    // Neither attribute nor message: skipped, no error.
    VVObject neither = makeSender("/probe:nothing");
    EXPECT_EQ(send(neither, VVValue(5)), kVVErrNone);
    // The count is still the one from the ping, so the skipped send reached no message of the
    // probe.
    EXPECT_EQ(probeEvents().size(), 1u);
}

TEST_F(VVSenderTest, AttributeNamesOfTheApplicationAreTranslatedBeforeTheRoadIsChosen) {
    auto* local = static_cast<VVApplication*>(application.instance());
    ASSERT_EQ(local->getAppNameTable().append(VVSymbol("level"), VVValue(kVVSym_value)),
              kVVErrNone);
    ASSERT_EQ(local->getAppNameTable().append(VVSymbol("range"), VVValue(kVVSym_rangeBounds)),
              kVVErrNone);
    VVObject gain = addParameter("/gain", VVValue(0.2));
    VVObject level = makeSender("/gain:level");
    EXPECT_EQ(send(level, VVValue(0.7)), kVVErrNone);
    EXPECT_EQ(describe(valueOf(gain)), "f0.700000") << "a data object's value: its Command";
    VVObject range = makeSender("/gain:range");
    EXPECT_EQ(send(range, VVValue(0.0, 10.0)), kVVErrNone);
    EXPECT_EQ(describe(valueOf(gain, kVVSym_rangeBounds)), "f0.000000 f10.000000");
    // The send to "range" went to the bounds alone; the value is still the 0.7 sent through
    // "level".
    EXPECT_EQ(describe(valueOf(gain)), "f0.700000");
    // A name the table does not hold stays as it is.
    VVObject value = makeSender("/gain");
    EXPECT_EQ(send(value, VVValue(0.3)), kVVErrNone);
    EXPECT_EQ(describe(valueOf(gain)), "f0.300000");
}

// A container expects a relative address in front of the value. "/model" with [sub.0/gain, 0.5]
// therefore ends at "/model/sub/gain", again with ".0" dropped.
TEST_F(VVSenderTest, AContainerReceivesARelativeSendAndABadInputSkipsOnlyIt) {
    int patch = 0;
    VVObject model(kVVSym_Container);
    VVNode* created = nullptr;
    bool renamed = false;
    ASSERT_EQ(directory().VVNodeCreate(VVAddress("/model"), model, &patch, &created, &renamed),
              kVVErrNone);
    VVObject inner(kVVSym_Data, VVValue(kVVSym_parameter));
    ASSERT_EQ(directory().VVNodeCreate(VVAddress("/model/sub/gain"), inner, &patch, &created,
                                       &renamed),
              kVVErrNone);
    // The container is told its own address, the base to which the relative part of a send is
    // joined.
    ASSERT_EQ(setAddress(model, "/model"), kVVErrNone);
    VVObject other = addParameter("/other", VVValue(0.1));

    VVObject toModel = makeSender("/model");
    EXPECT_EQ(send(toModel, VVValue(VVSymbol("sub.0/gain"), 0.5)), kVVErrNone);
    EXPECT_EQ(describe(valueOf(inner)), "f0.500000");

    VVObject toAll = makeSender("/*");
    EXPECT_EQ(send(toAll, VVValue(0.25)), kVVErrGeneric) << "the container refused";
    EXPECT_EQ(describe(valueOf(other)), "f0.250000") << "the others still receive it";
    EXPECT_EQ(describe(valueOf(inner)), "f0.500000");
}

// "signal" is delivered to a control input and an audio input alike; each recorder hears the value
// once through the callback its input was made with.
TEST_F(VVSenderTest, SignalReachesBothInputClasses) {
    VVRecorder control;
    VVRecorder audio;
    VVObject in1(kVVSym_Input, VVValue(control.object()));
    VVObject in2(kVVSym_InputAudio, VVValue(audio.object()));
    registerAt("/in.1", in1);
    registerAt("/in.2", in2);
    VVObject sender = makeSender("/in.*:signal");
    EXPECT_EQ(cacheSize(sender), 2u);
    EXPECT_EQ(send(sender, VVValue(0.5)), kVVErrNone);
    ASSERT_EQ(control.received.size(), 1u);
    EXPECT_EQ(describe(control.received[0]), "f0.500000");
    EXPECT_EQ(audio.received.size(), 1u);
}

// A sender without an address refuses to send, and it returns to that state when a bad address is
// set after a good one.
TEST_F(VVSenderTest, WithoutAddressNothingIsSent) {
    VVObject sender = makeSender();
    EXPECT_EQ(send(sender, VVValue(0.5)), kVVErrGeneric);
    VVObject gain = addParameter("/gain", VVValue(0.2));
    ASSERT_EQ(setAddress(sender, "/gain"), kVVErrNone);
    // An integer is not an address. The refusal also clears the old address and the cache, so the
    // next send cannot reach "/gain" by the earlier binding.
    EXPECT_EQ(sender.instance()->setAttributeValue(kVVSym_address, VVValue(3)), kVVErrGeneric);
    EXPECT_EQ(addressOf(sender), "");
    EXPECT_EQ(cacheSize(sender), 0u);
    EXPECT_EQ(send(sender, VVValue(0.5)), kVVErrGeneric);
    EXPECT_EQ(describe(valueOf(gain)), "f0.200000");
}

// The sender is made before any match exists, so its cache can fill only through notifications
// from the directory.
TEST_F(VVSenderTest, FollowsNodesThatComeAndGo) {
    VVObject sender = makeSender("/a.*");
    VVObject a2 = addParameter("/a.2", VVValue(0.0));
    VVObject below = addParameter("/a/b", VVValue(0.0));
    EXPECT_EQ(cacheSize(sender), 1u) << "/a.* hears /a.2 but not /a/b";
    EXPECT_EQ(send(sender, VVValue(0.3)), kVVErrNone);
    EXPECT_EQ(describe(valueOf(a2)), "f0.300000");
    EXPECT_EQ(describe(valueOf(below)), "f0.000000");

    ASSERT_EQ(directory().VVNodeRemove(VVAddress("/a.2")), kVVErrNone);
    EXPECT_EQ(cacheSize(sender), 0u);
    // No target left is not an error as long as the application exists. The test still holds a2,
    // so it can read that 0.4 did not arrive.
    EXPECT_EQ(send(sender, VVValue(0.4)), kVVErrNone);
    EXPECT_EQ(describe(valueOf(a2)), "f0.300000");
}

TEST_F(VVSenderTest, ANewAddressDropsTheOldObservers) {
    VVObject sender = makeSender("/old");
    ASSERT_EQ(setAddress(sender, "/new"), kVVErrNone);
    VVObject old = addParameter("/old", VVValue(0.0));
    EXPECT_EQ(cacheSize(sender), 0u);
    VVNode* node = nullptr;
    ASSERT_EQ(directory().getVVNode(VVAddress("/old"), &node), kVVErrNone);
    // notifyObservers answers kVVErrGeneric when no observer is registered for the address, which
    // is how the test sees that the sender removed its own.
    EXPECT_EQ(directory().notifyObservers(VVAddress("/old"), node, kVVAddressCreated),
              kVVErrGeneric)
        << "nobody observes the old address";
}

// While the application is absent a send fails, unlike a send that merely matches no node. The
// second round shows that after a release the sender waits again and binds to the next application
// named D.
TEST_F(VVSenderTest, WaitsForItsApplicationAndStopsWhenItGoes) {
    VVObject sender = makeSender("D:/gain:ping");
    EXPECT_EQ(send(sender, VVValue(0.5)), kVVErrGeneric) << "D is not registered";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(instantiateDistant("D"), kVVErrNone);
        VVObject probe = VVProbe::make("d");
        registerAt(*directoryOf("D"), "/gain", probe);
        EXPECT_EQ(cacheSize(sender), 1u);
        probeEvents().clear();
        EXPECT_EQ(send(sender, VVValue(0.5)), kVVErrNone);
        EXPECT_EQ(probeEvents(), std::vector<std::string>{"d ping"});
        ASSERT_EQ(release("D"), kVVErrNone);
        EXPECT_EQ(cacheSize(sender), 0u);
        EXPECT_EQ(send(sender, VVValue(0.5)), kVVErrGeneric);
    }
}

/// A "value" observer that sends through a sender when told.
struct Feedback {
    VVObject sender;
    VVValue value;
    // Starts as an error, so kVVErrNone afterwards proves that the inner send ran and returned it.
    VVErr answer = kVVErrGeneric;
    int calls = 0;
    static VVErr notified(const VVValue& baton, const VVValue&) {
        auto* self = static_cast<Feedback*>(baton[0].pointer());
        ++self->calls;
        self->answer = send(self->sender, self->value);
        return kVVErrNone;
    }
};

// The observer sends 0.9 while 0.4 is being delivered. The inner send reports success but delivers
// nothing, so there is one call and the value stays at 0.4; without the drop the two would call
// each other again.
TEST_F(VVSenderTest, ASendFromInsideItsOwnDeliveryIsDropped) {
    VVObject gain = addParameter("/gain", VVValue(0.0));
    Feedback feedback{makeSender("/gain"), VVValue(0.9)};
    VVObject observer = makeCallback(&Feedback::notified, &feedback);
    observe(gain, kVVSym_value, observer);
    EXPECT_EQ(send(feedback.sender, VVValue(0.4)), kVVErrNone);
    EXPECT_EQ(feedback.calls, 1);
    EXPECT_EQ(feedback.answer, kVVErrNone);
    EXPECT_EQ(describe(valueOf(gain)), "f0.400000");
}

/// A "value" observer that removes one node and registers another.
struct Reshape {
    VVRemoteTest* test;
    VVNodeDirectory* directory;
    VVObject added;
    static VVErr notified(const VVValue& baton, const VVValue&) {
        auto* self = static_cast<Reshape*>(baton[0].pointer());
        // Acts on the first notification only; a second run would try to remove "/t.2" again and
        // fail.
        if (self->added.instance() != nullptr)
            return kVVErrNone;
        EXPECT_EQ(self->directory->VVNodeRemove(VVAddress("/t.2")), kVVErrNone);
        self->added = VVObject(kVVSym_Data, VVValue(kVVSym_parameter));
        VVNode* created = nullptr;
        bool renamed = false;
        EXPECT_EQ(self->directory->VVNodeCreate(VVAddress("/t.3"), self->added, nullptr,
                                                &created, &renamed),
                  kVVErrNone);
        return kVVErrNone;
    }
};

// During the delivery to "/t.1" the observer removes "/t.2" and adds "/t.3". The walk must not use
// the removed entry and must still reach the new one, which leaves "/t.1" and "/t.3" in the cache.
TEST_F(VVSenderTest, TargetsThatComeOrGoDuringADeliveryAreFollowed) {
    VVObject t1 = addParameter("/t.1", VVValue(0.0));
    VVObject t2 = addParameter("/t.2", VVValue(0.0));
    VVObject sender = makeSender("/t.*");
    ASSERT_EQ(cacheSize(sender), 2u);
    Reshape reshape{this, &directory(), VVObject()};
    VVObject observer = makeCallback(&Reshape::notified, &reshape);
    observe(t1, kVVSym_value, observer);

    EXPECT_EQ(send(sender, VVValue(0.6)), kVVErrNone);
    EXPECT_EQ(describe(valueOf(t2)), "f0.000000") << "removed before its turn";
    ASSERT_TRUE(reshape.added.valid());
    EXPECT_EQ(describe(valueOf(reshape.added)), "f0.600000") << "added during the walk";
    EXPECT_EQ(cacheSize(sender), 2u);
}

// One sender observes an existing directory and the other waits for an application. Both are gone
// before nodes are added and removed and D comes and goes, so an observer left behind would be
// called for a sender that no longer exists.
TEST_F(VVSenderTest, AReleasedSenderHearsNothingMore) {
    VVObject gain = addParameter("/g.1", VVValue(0.0));
    {
        VVObject sender = makeSender("/g.*");
        VVObject waiting = makeSender("D:/g");
    }
    VVObject more = addParameter("/g.2", VVValue(0.0));
    EXPECT_EQ(directory().VVNodeRemove(VVAddress("/g.1")), kVVErrNone);
    ASSERT_EQ(instantiateDistant("D"), kVVErrNone);
    EXPECT_EQ(release("D"), kVVErrNone);
}

// The sender registered its observer while the directory was named D. On release it has to find
// the same directory under its new name E, or the observer would stay there.
TEST_F(VVSenderTest, LeavesNoObserverInARenamedDirectory) {
    ASSERT_EQ(instantiateDistant("D"), kVVErrNone);
    VVObject probe = VVProbe::make("d");
    registerAt(*directoryOf("D"), "/gain", probe);
    {
        VVObject sender = makeSender("D:/gain:ping");
        VVValue output;
        ASSERT_EQ(manager().send(VVSymbol("ApplicationRename"),
                                 VVValue(VVSymbol("D"), VVSymbol("E")), output),
                  kVVErrNone);
    }
    VVNodeDirectory* renamed = directoryOf("E");
    ASSERT_NE(renamed, nullptr);
    VVNode* node = nullptr;
    ASSERT_EQ(renamed->getVVNode(VVAddress("/gain"), &node), kVVErrNone);
    EXPECT_EQ(renamed->notifyObservers(VVAddress("/gain"), node, kVVAddressCreated),
              kVVErrGeneric)
        << "the released sender's observer went with it";
    EXPECT_EQ(release("E"), kVVErrNone);
}

} // namespace

namespace {

/// The set requests of a mirror: "name value".
struct SetLog {
    // The callback keeps the address of this object as its baton, so a SetLog must not be copied
    // or moved while the callback is in use.
    SetLog() : callback(makeCallback(&SetLog::record, this)) {}
    static VVErr record(const VVValue& baton, const VVValue& data) {
        auto* self = static_cast<SetLog*>(baton[0].pointer());
        // data[0] is the attribute name and data[1] a pointer to the value, read here during the
        // call.
        const auto* value = static_cast<const VVValue*>(data[1].pointer());
        self->seen.push_back(std::string(data[0].symbol().c_str()) + " " + describe(*value));
        return kVVErrNone;
    }
    VVObject callback;
    std::vector<std::string> seen;
};

// The third argument of the mirror is the callback for set requests. The logged "value" shows that
// a mirror gets its value set as an attribute, where a data object would get a Command.
TEST_F(VVSenderTest, AMirrorIsReachedByItsAttribute) {
    ASSERT_EQ(instantiateDistant("D"), kVVErrNone);
    SetLog set;
    VVObject mirror(kVVSym_Mirror, VVValue(VVSymbol("Data"), VVObject(), set.callback));
    registerAt(*directoryOf("D"), "/gain", mirror);
    VVObject sender(kVVSym_Sender);
    ASSERT_EQ(setAddress(sender, "D:/gain"), kVVErrNone);
    EXPECT_EQ(send(sender, VVValue(0.3)), kVVErrNone);
    EXPECT_EQ(set.seen, std::vector<std::string>{"value f0.300000"});
    EXPECT_EQ(release("D"), kVVErrNone);
}

} // namespace

namespace {

// The sender is not told that L was released, so it must notice at the next send that the name now
// stands for another application. The old parameter is kept alive to show that it gets nothing.
TEST_F(VVSenderTest, AReplacedApplicationIsReachedInsteadOfTheOldOne) {
    VVObject old = addParameter("/gain", VVValue(0.1));
    VVObject sender(kVVSym_Sender);
    ASSERT_EQ(setAddress(sender, "/gain"), kVVErrNone);
    ASSERT_EQ(release("L"), kVVErrNone); // no observer of the sender hears it
    application = VVObject();
    VVValue output;
    ASSERT_EQ(manager().send(VVSymbol("ApplicationInstantiateLocal"), VVValue(VVSymbol("L")),
                             output),
              kVVErrNone);
    // The fixture's member is replaced too, so that the rest of the test and the fixture work with
    // the new application.
    application = static_cast<VVObject>(output[0]);
    VVObject fresh = addParameter("/gain", VVValue(0.2));
    EXPECT_EQ(send(sender, VVValue(0.7)), kVVErrNone);
    EXPECT_EQ(describe(valueOf(fresh)), "f0.700000");
    EXPECT_EQ(describe(valueOf(old)), "f0.100000") << "the released application's parameter";
}

} // namespace
