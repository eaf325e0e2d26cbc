/*
 * Checks how a subscriber puts an object into the address directory, first settling on a node for
 * its context and then on one for the object below it, and how it takes them away again. Many
 * tests go through subscribe(), which sends Subscribe and hands back the subscriber; the
 * assertions then compare the subscriber's attributes with the nodes the directory holds. Later
 * tests expose attributes and messages of the object as further nodes beneath it and follow these
 * through renaming, unsubscribing and release. Handles matter throughout: dropping the last handle
 * to a subscriber removes what it registered, so a test keeps the returned object for as long as
 * its node must exist.
 */
#include "VVSubscriber.h"

#include <gtest/gtest.h>

#include "VVModelTestSupport.h"

namespace {

class VVSubscriberTest : public VVModelTest {
protected:
    /// Subscribes object at relative in the contexts; answers the subscriber.
    VVObject subscribe(const VVObject& object, const char* relative, VVContextList& contexts,
                       VVErr expected = kVVErrNone) {
        VVObject subscriber = makeSubscriber(object, relative);
        VVValue output;
        // A wrong answer is only recorded, so the caller gets its subscriber back and the test
        // goes on.
        EXPECT_EQ(subscriber.send(kVVSym_Subscribe, contexts.asInput(), output), expected);
        return subscriber;
    }
    // Reaches the C++ object behind a handle, for the expose calls made directly rather than by
    // message. The cast is unchecked, so pass only handles that makeSubscriber() or subscribe()
    // returned, and keep the handle: the reference does not hold the subscriber.
    static VVSubscriber& of(const VVObject& subscriber) {
        return *static_cast<VVSubscriber*>(subscriber.instance());
    }
    // Only the addresses of these three matter. They serve as distinct context pointers, which
    // tell contexts of the same name apart.
    int patch = 0;
    int otherPatch = 0;
    int thirdPatch = 0;
};

} // namespace

// Three objects ask for the same relative address foo in one context. The first gets it as asked,
// the next two get foo.1 and foo.2, and newInstanceCreated reports that a number had to be added.
TEST_F(VVSubscriberTest, NumbersInstancesWithinOneContext) {
    struct Case {
        const char* relative;
        const char* node;
        bool renamed;
    };
    const Case cases[] = {{"foo", "/patch/foo", false},
                          {"foo.1", "/patch/foo.1", true},
                          {"foo.2", "/patch/foo.2", true}};
    VVContextList contexts;
    contexts.add("patch", &patch);
    // Holds the subscribers beyond their turn of the loop. Without it each would be released at
    // the end of its turn, its node would go, and the next object would find foo free again.
    std::vector<VVObject> kept;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        VVObject subscriber = subscribe(VVProbe::make(c.relative), "foo", contexts);
        EXPECT_EQ(textOf(subscriber, "relativeAddress"), c.relative);
        EXPECT_EQ(textOf(subscriber, "nodeAddress"), c.node);
        EXPECT_EQ(textOf(subscriber, "contextAddress"), "/patch");
        EXPECT_EQ(flagOf(subscriber, "newInstanceCreated"), c.renamed);
        EXPECT_TRUE(flagOf(subscriber, "subscribed"));
        kept.push_back(subscriber);
    }
    VVValue output;
    VVObject fourth = makeSubscriber(VVProbe::make("x"), "bar");
    ASSERT_EQ(fourth.send(kVVSym_Subscribe, contexts.asInput(), output), kVVErrNone);
    // A successful Subscribe answers two pointers: first the object's node, then the node of its
    // context.
    ASSERT_EQ(output.size(), 2u);
    EXPECT_EQ(output[0].pointer(), node("/patch/bar"));
    EXPECT_EQ(output[1].pointer(), node("/patch"));
}

// The three lists carry one name but different pointers. Which node a context gets depends on
// whether /patch already holds an object at that moment, so the order of the subscriptions is part
// of the test.
TEST_F(VVSubscriberTest, ContextsOfOneNameShareAPlaceholderThenGetTheirOwnNode) {
    VVContextList first, second, third;
    first.add("patch", &patch);
    second.add("patch", &otherPatch);
    third.add("patch", &thirdPatch);

    VVObject a = subscribe(VVProbe::make("a"), "a", first);
    // /patch is still a placeholder: the second context reuses it.
    VVObject b = subscribe(VVProbe::make("b"), "b", second);
    EXPECT_EQ(textOf(b, "contextAddress"), "/patch");
    EXPECT_FALSE(flagOf(b, "newContextInstanceCreated"));

    // The patcher's own object fills /patch; the next context of that name
    // must get a node of its own.
    VVObject owner = subscribe(VVProbe::make("owner"), "", first);
    EXPECT_EQ(textOf(owner, "nodeAddress"), "/patch");
    EXPECT_EQ(objectAt("/patch").instance(), of(owner).getObject().instance());
    VVObject c = subscribe(VVProbe::make("c"), "c", third);
    EXPECT_EQ(textOf(c, "contextAddress"), "/patch.1");
    // The flag concerns the context's node, not the object's: /patch.1 had to be made, while c got
    // the name it asked for.
    EXPECT_TRUE(flagOf(c, "newContextInstanceCreated"));
    EXPECT_EQ(textOf(c, "nodeAddress"), "/patch.1/c");

    // Each context finds its own node again by its pointer.
    VVObject later = subscribe(VVProbe::make("later"), "later", third);
    EXPECT_EQ(textOf(later, "contextAddress"), "/patch.1");
    EXPECT_FALSE(flagOf(later, "newContextInstanceCreated"));
    VVObject again = subscribe(VVProbe::make("again"), "again", first);
    EXPECT_EQ(textOf(again, "contextAddress"), "/patch");
}

// An empty context list means the root. A context named / leads there too, but its pointer is not
// taken over: the root goes on answering the directory itself as its context.
TEST_F(VVSubscriberTest, RootContexts) {
    VVContextList none;
    VVObject top = subscribe(VVProbe::make("top"), "top", none);
    EXPECT_EQ(textOf(top, "contextAddress"), "/");
    EXPECT_EQ(textOf(top, "nodeAddress"), "/top");

    VVContextList slash;
    slash.add("/", &patch);
    VVObject below = subscribe(VVProbe::make("below"), "below", slash);
    EXPECT_EQ(textOf(below, "contextAddress"), "/");
    EXPECT_EQ(directory().getRoot()->getContext(), static_cast<void*>(&directory()))
        << "the root keeps the context it has";
}

TEST_F(VVSubscriberTest, FillsAPlaceholderAndTellsTheObserversOfACreation) {
    VVContextList none;
    // Subscribing a/b with nothing at /a makes /a on the way, as a node without an object.
    VVObject child = subscribe(VVProbe::make("child"), "a/b", none);
    ASSERT_NE(node("/a"), nullptr);
    EXPECT_FALSE(node("/a")->getObject().valid());

    VVRecorder observer;
    EXPECT_EQ(kVVErrNone,
              directory().addObserverForNotifications(VVAddress("/a"), observer.object(), 0));
    const VVObject parentObject = VVProbe::make("parent");
    VVObject parent = subscribe(parentObject, "a", none);
    EXPECT_EQ(textOf(parent, "relativeAddress"), "a");
    // No a.1 here: a node that holds no object does not count as taken, so the parent moves into
    // it under the name it asked for.
    EXPECT_FALSE(flagOf(parent, "newInstanceCreated"));
    EXPECT_EQ(objectAt("/a"), parentObject);
    // Observers hear of a creation when the object arrives, even though the node itself was there
    // before. The notification holds the address, the node and the kind of event, in that order.
    ASSERT_EQ(observer.received.size(), 1u);
    EXPECT_EQ(observer.received[0][0].symbol(), VVSymbol("/a"));
    EXPECT_EQ(observer.received[0][1].pointer(), node("/a"));
    EXPECT_EQ(observer.received[0][2].as<int>(), kVVAddressCreated);
    EXPECT_EQ(kVVErrNone,
              directory().removeObserverForNotifications(VVAddress("/a"), observer.object()));
}

// The node must outlive its object here because /a/b still hangs below it. Removing it would cut
// the child off from the directory.
TEST_F(VVSubscriberTest, UnsubscribeLeavesAPlaceholderForChildren) {
    VVContextList none;
    VVObject parent = subscribe(VVProbe::make("parent"), "a", none);
    VVObject child = subscribe(VVProbe::make("child"), "a/b", none);
    VVRecorder observer;
    EXPECT_EQ(kVVErrNone,
              directory().addObserverForNotifications(VVAddress("/a"), observer.object(), 0));

    EXPECT_EQ(parent.send(VVSymbol("Unsubscribe")), kVVErrNone);
    ASSERT_NE(node("/a"), nullptr);
    EXPECT_FALSE(node("/a")->getObject().valid());
    // The observer was added after both subscriptions, so the one notification it has is that of
    // the removal. It is sent although the node stays behind as a placeholder.
    ASSERT_EQ(observer.received.size(), 1u);
    EXPECT_EQ(observer.received[0][2].as<int>(), kVVAddressDestroyed);
    EXPECT_TRUE(flagOf(parent, "subscribed")) << "the flag is never cleared";

    // The last child takes the emptied parent with it.
    EXPECT_EQ(child.send(VVSymbol("Unsubscribe")), kVVErrNone);
    EXPECT_EQ(node("/a/b"), nullptr);
    EXPECT_EQ(node("/a"), nullptr);
    EXPECT_EQ(kVVErrNone,
              directory().removeObserverForNotifications(VVAddress("/a"), observer.object()));
}

TEST_F(VVSubscriberTest, RefusesWhatCannotBeSubscribed) {
    int noContext = 0;
    VVContextList good, nameless, contextless;
    good.add("patch", &patch);
    // The pointer is a valid one, so the empty name alone is the reason for the refusal.
    nameless.add("", &noContext);
    // Appended straight to the list to give an entry with a name but the number 1 where the
    // context pointer belongs.
    EXPECT_EQ(kVVErrNone, contextless.list.append(VVValue(VVSymbol("patch"), 1)));

    VVObject twice = subscribe(VVProbe::make("twice"), "twice", good);
    // Starts at 7 so that an output left alone can be told from one that was emptied.
    VVValue output(7);
    EXPECT_EQ(twice.send(kVVSym_Subscribe, good.asInput(), output), kVVErrGeneric);
    EXPECT_EQ(output, VVValue(7)) << "a refusal leaves the output alone";

    struct Case {
        const char* name;
        const char* relative;
        VVValue input;
    };
    // Only the first row has a good context list, so its refusal comes from the leading slash of
    // the relative address. The others ask for a plain x and fail on the input: a null pointer, a
    // number, or a list with a faulty entry.
    const Case cases[] = {
        {"absolute address", "/abs", good.asInput()},
        {"no list", "x", VVValue(static_cast<void*>(nullptr))},
        {"not a pointer", "x", VVValue(3)},
        {"nameless context", "x", nameless.asInput()},
        {"context without pointer", "x", contextless.asInput()},
    };
    // Each row gets a new subscriber, so no refusal can come from an earlier subscription as it
    // does for twice above.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VVObject subscriber = makeSubscriber(VVProbe::make("x"), c.relative);
        VVValue out;
        EXPECT_EQ(subscriber.send(kVVSym_Subscribe, c.input, out), kVVErrGeneric);
        EXPECT_FALSE(flagOf(subscriber, "subscribed"));
        EXPECT_EQ(textOf(subscriber, "nodeAddress"), "");
    }
}

TEST_F(VVSubscriberTest, OnlyTheContextInstanceFlagCanBeSetFromOutside) {
    VVObject subscriber = makeSubscriber(VVProbe::make("x"), "x");
    EXPECT_EQ(subscriber.instance()->setAttributeValue(VVSymbol("newContextInstanceCreated"),
                                                       VVValue(true)),
              kVVErrNone);
    EXPECT_TRUE(flagOf(subscriber, "newContextInstanceCreated"));
    // The two flags in this list are given a symbol as well; the answer must still be that they
    // are read-only.
    for (const char* name :
         {"relativeAddress", "nodeAddress", "contextAddress", "newInstanceCreated", "subscribed"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(subscriber.instance()->setAttributeValue(VVSymbol(name), VVValue(VVSymbol("/z"))),
                  kVVErrReadOnly);
    }
}

TEST_F(VVSubscriberTest, ExposesAnAttributeAtItsAddressForm) {
    VVContextList none;
    // Gives /model an object of its own, so that it is no mere placeholder when foo is subscribed
    // below it.
    VVObject model = subscribe(VVProbe::make("model"), "model", none);
    const VVObject object = VVProbe::make("foo");
    VVObject subscriber = subscribe(object, "model/foo", none);
    VVObject data;
    ASSERT_EQ(of(subscriber).exposeAttribute(object, VVSymbol("rampDrive"), kVVSym_parameter, data),
              kVVErrNone);
    // The capital in rampDrive splits the name into two levels, so the data object sits at
    // ramp/drive below the node of the subscribed object.
    EXPECT_EQ(objectAt("/model/foo/ramp/drive"), data);
    EXPECT_EQ(of(subscriber).unexposeAttribute(VVSymbol("rampDrive")), kVVErrNone);
    // The test still holds data, so it is the unexposing that removed the node and not the end of
    // the data object.
    EXPECT_EQ(node("/model/foo/ramp/drive"), nullptr);
    // The first call forgot the name, so a second one finds nothing to take back.
    EXPECT_EQ(of(subscriber).unexposeAttribute(VVSymbol("rampDrive")), kVVErrGeneric);

    // A probe's priority can be exposed as a parameter, as a later test does, so what is refused
    // here is the service kVVSym_message. The node count shows that the refusal left nothing
    // behind in the directory.
    const std::size_t nodes = directory().getNodeCount();
    VVObject refused;
    EXPECT_EQ(of(subscriber).exposeAttribute(object, VVSymbol("priority"), kVVSym_message, refused),
              kVVErrGeneric);
    EXPECT_EQ(refused.instance(), nullptr);
    EXPECT_EQ(directory().getNodeCount(), nodes);

    VVObject message;
    ASSERT_EQ(of(subscriber).exposeMessage(object, VVSymbol("ping"), message), kVVErrNone);
    EXPECT_EQ(objectAt("/model/foo/ping"), message);
    EXPECT_EQ(of(subscriber).unexposeMessage(VVSymbol("ping")), kVVErrNone);
    EXPECT_EQ(node("/model/foo/ping"), nullptr);

    // Exposed nodes hang below the subscriber's own node. Before Subscribe there is none, so
    // exposing is refused even for an object that is registered elsewhere.
    VVObject unsubscribed = makeSubscriber(VVProbe::make("y"), "y");
    VVObject none2;
    EXPECT_EQ(of(unsubscribed).exposeMessage(object, VVSymbol("ping"), none2), kVVErrGeneric);
}

TEST_F(VVSubscriberTest, RemovesWhatItRegisteredWhereItReallyIsAfterARename) {
    VVContextList none;
    const VVObject object = VVProbe::make("foo");
    VVObject subscriber = subscribe(object, "model/foo", none);
    VVObject data;
    ASSERT_EQ(of(subscriber).exposeAttribute(object, VVSymbol("rampDrive"), kVVSym_parameter, data),
              kVVErrNone);
    VVValue output;
    // The rename moves the object's node together with what is below it: /model/foo/ramp/drive
    // becomes /model/bar/ramp/drive, without the subscriber being called by the test.
    ASSERT_EQ(application.send(VVSymbol("ObjectRename"), VVValue(object, VVSymbol("bar")), output),
              kVVErrNone);
    ASSERT_EQ(objectAt("/model/bar/ramp/drive"), data);

    // Another object now lives where the exposed one used to be.
    const VVObject stranger = VVProbe::make("stranger");
    registerAt("/model/foo/ramp/drive", stranger);

    // Unsubscribing by the address noted at exposure would take the stranger away and leave the
    // moved node in place. It has to go by where the data object is now.
    EXPECT_EQ(subscriber.send(VVSymbol("Unsubscribe")), kVVErrNone);
    EXPECT_EQ(node("/model/bar/ramp/drive"), nullptr);
    EXPECT_EQ(node("/model/bar"), nullptr);
    EXPECT_EQ(objectAt("/model/foo/ramp/drive"), stranger);
}

// Everything is made in an inner scope and no Unsubscribe is sent, so the end of the handles alone
// must clear the directory. The counter itself holds none of the objects it watches.
TEST_F(VVSubscriberTest, ReleasingTheSubscriberFreesEverythingItMade) {
    VVLiveObjects live;
    {
        VVContextList none;
        const VVObject object = VVProbe::make("foo");
        VVObject subscriber = subscribe(object, "model/foo", none);
        VVObject attribute;
        VVObject message;
        ASSERT_EQ(
            of(subscriber).exposeAttribute(object, kVVSym_priority, kVVSym_parameter, attribute),
            kVVErrNone);
        ASSERT_EQ(of(subscriber).exposeMessage(object, VVSymbol("ping"), message), kVVErrNone);
        // The list holds pointers to the handles, so watching makes no further handles.
        for (const VVObject* watched :
             std::initializer_list<const VVObject*>{&subscriber, &attribute, &message, &object})
            live.watch(*watched);
        // Four alive at this point shows that the zero below comes from leaving the scope.
        EXPECT_EQ(live.alive(), 4u);
    }
    // Zero also rules out a ring of references among the object, its subscriber and the data
    // objects, which would keep them alive without any handle outside.
    EXPECT_EQ(live.alive(), 0u);
    EXPECT_EQ(node("/model/foo"), nullptr);
    // /model was only made on the way to /model/foo, so it goes with its last child.
    EXPECT_EQ(node("/model"), nullptr);
}

TEST_F(VVSubscriberTest, ExposedNamesCarryValuesBothWays) {
    VVContextList none;
    const VVObject info{kVVSym_NodeInfo};
    VVObject subscriber = subscribe(info, "info", none);
    VVObject priority;
    ASSERT_EQ(of(subscriber).exposeAttribute(info, kVVSym_priority, kVVSym_parameter, priority),
              kVVErrNone);
    VVValue ignored;
    // The parameter's value sets the attribute...
    ASSERT_EQ(priority.send(kVVSym_Command, VVValue(3), ignored), kVVErrNone);
    VVValue read;
    EXPECT_EQ(kVVErrNone, info.instance()->getAttributeValue(kVVSym_priority, read));
    EXPECT_EQ(describe(read), "i3");
    // ...and the attribute's notifications set the parameter.
    EXPECT_EQ(kVVErrNone, info.instance()->setAttributeValue(kVVSym_priority, VVValue(5)));
    EXPECT_EQ(kVVErrNone, priority.instance()->getAttributeValue(kVVSym_value, read));
    // Stops the test on an empty value, since the next line reads the first element.
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read[0].as<int>(), 5);

    const VVObject probe = VVProbe::make("target");
    VVObject target = subscribe(probe, "target", none);
    VVObject ping;
    ASSERT_EQ(of(target).exposeMessage(probe, VVSymbol("ping"), ping), kVVErrNone);
    // The probes write to a shared record, so it is emptied to leave only what the command causes.
    probeEvents().clear();
    ASSERT_EQ(ping.send(kVVSym_Command, VVValue(1), ignored), kVVErrNone);
    EXPECT_EQ(probeEvents(), std::vector<std::string>{"target ping"});

    // Unexposed, the attribute no longer reaches the parameter.
    ASSERT_EQ(of(subscriber).unexposeAttribute(kVVSym_priority), kVVErrNone);
    EXPECT_EQ(kVVErrNone, info.instance()->setAttributeValue(kVVSym_priority, VVValue(9)));
    EXPECT_EQ(kVVErrNone, priority.instance()->getAttributeValue(kVVSym_value, read));
    // The parameter outlives the unexposing because the test holds it, and it keeps the 5 from
    // before: the 9 set on the attribute did not arrive.
    EXPECT_EQ(read[0].as<int>(), 5);
}

namespace {

/// A directory observer's baton: the handle it drops when told of a removal.
struct ReleaseOnRemoval {
    // Points at the test's own handle. A copy of that handle would keep the subscriber alive and
    // defeat the purpose.
    VVObject* subscriber = nullptr;
    int removals = 0;
};

// Called by the callback object with the baton set on it and the directory's notification, which
// has the event as its third element. Creations pass through without effect.
VVErr releaseOnRemoval(const VVValue& baton, const VVValue& data) {
    auto* state = static_cast<ReleaseOnRemoval*>(baton[0].pointer());
    if (data.size() > 2 && data[2].as<int>() == kVVAddressDestroyed) {
        // Emptying the handle next gives up the test's hold on the subscriber while its
        // Unsubscribe is still running.
        ++state->removals;
        *state->subscriber = VVObject();
    }
    return kVVErrNone;
}

} // namespace

TEST_F(VVSubscriberTest, AnObserverReleasingTheSubscriberAsItUnsubscribesLetsItFinish) {
    VVContextList contexts;
    contexts.add("patch", &patch);
    VVObject subscriber = subscribe(VVProbe::make("model"), "model", contexts);
    // This child makes the node stay after Unsubscribe, so there is still work to do on it once
    // the observers have been told.
    ASSERT_NE(registerAt("/patch/model/child", VVProbe::make("child"), &patch), nullptr);
    ReleaseOnRemoval state{&subscriber};
    VVObject observer(VVSymbol("callback"));
    EXPECT_EQ(kVVErrNone,
              observer.instance()->setAttributeValue(
                  kVVSym_function, VVValue(reinterpret_cast<void*>(&releaseOnRemoval))));
    EXPECT_EQ(kVVErrNone, observer.instance()->setAttributeValue(
                              kVVSym_baton, VVValue(static_cast<void*>(&state))));
    ASSERT_EQ(directory().addObserverForNotifications(VVAddress("/patch/model"), observer, 0),
              kVVErrNone);
    // The node keeps its child, so it is announced removed and then emptied.
    EXPECT_EQ(subscriber.instance()->sendMessage(VVSymbol("Unsubscribe")), kVVErrNone);
    // One removal and no more: giving up the handle during the announcement must not lead to a
    // second one.
    EXPECT_EQ(state.removals, 1);
    EXPECT_FALSE(subscriber.valid());
    EXPECT_FALSE(objectAt("/patch/model").valid()) << "the node let go of the object";
    EXPECT_EQ(kVVErrNone,
              directory().removeObserverForNotifications(VVAddress("/patch/model"), observer));
}

TEST_F(VVSubscriberTest, ASecondExposeOfANameIsRefusedAndMakesNothing) {
    VVLiveObjects live;
    VVObject object{kVVSym_NodeInfo};
    // Declared outside the inner scope, so that the last data object outlives the subscriber that
    // made it.
    VVObject first;
    {
        VVContextList none;
        VVObject subscriber = subscribe(object, "model/foo", none);
        struct Case {
            const char* name;
            bool isAttribute;
        };
        for (const Case& c : {Case{"ping", false}, Case{"priority", true}}) {
            SCOPED_TRACE(c.name);
            auto expose = [&](VVObject& data) {
                return c.isAttribute
                           ? of(subscriber)
                                 .exposeAttribute(object, VVSymbol(c.name), kVVSym_parameter, data)
                           : of(subscriber).exposeMessage(object, VVSymbol(c.name), data);
            };
            // In the second round this replaces the handle to ping's data object, so from then on
            // the test holds only the one for priority.
            ASSERT_EQ(expose(first), kVVErrNone);
            const std::size_t nodes = directory().getNodeCount();
            VVObject second;
            EXPECT_EQ(expose(second), kVVErrGeneric);
            EXPECT_EQ(second.instance(), nullptr);
            EXPECT_EQ(directory().getNodeCount(), nodes);
            live.watch(first);
            // A refusal should leave second empty. If an object was made after all, it is watched
            // too and would show up in the count at the end.
            if (second.valid())
                live.watch(second);
        }
        live.watch(subscriber);
    }
    EXPECT_EQ(node("/model/foo"), nullptr);
    first = VVObject();
    // The attribute's observers reach no subscriber any more.
    EXPECT_EQ(kVVErrNone, object.instance()->setAttributeValue(kVVSym_priority, VVValue(4)));
    // Covers the subscriber and the data objects. The exposed object is still held here and is not
    // among those watched.
    EXPECT_EQ(live.alive(), 0u);
}
