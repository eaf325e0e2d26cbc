/*
 * Checks receivers against a local application, its directory and live parameters by comparing
 * what the two callbacks get with expected text lines. A test usually binds a receiver to an
 * address, which may itself report, then changes something and takes the log. Taking also empties
 * the log, so a report left untaken turns up in the next comparison. Tests that need a callback to
 * act, or to hear a mirror, use small structs passed as baton, and these have to outlive the
 * object that calls them.
 */
#include "VVReceiver.h"

#include <gtest/gtest.h>

#include "VVApplication.h"
#include "VVHash.h"
#include "VVRemoteTestSupport.h"

namespace {

using Lines = std::vector<std::string>;

class VVReceiverTest : public VVRemoteTest {
protected:
    // Passes the address callback first and the value callback second. The address is set only
    // afterwards, so reports made by the binding are already in the log on return. The caller has
    // to keep the handle, because the receiver stops reporting once it is released.
    VVObject makeReceiver(const char* address = nullptr) {
        VVObject receiver(kVVSym_Receiver, VVValue(log.addressCallback(), log.valueCallback()));
        if (address != nullptr) {
            EXPECT_EQ(setAddress(receiver, address), kVVErrNone) << address;
        }
        return receiver;
    }
    // Hands the flag over unconverted, so tests can try both 1 and 1.0.
    static VVErr setActive(const VVObject& receiver, const VVValue& flag) {
        return receiver.instance()->setAttributeValue(kVVSym_active, flag);
    }
    static VVErr get(const VVObject& receiver) { return receiver.send(kVVSym_Get); }
    VVReportLog log;
};

TEST_F(VVReceiverTest, ReportsTheCurrentValueAtOnceAndEveryChange) {
    VVObject gain = addParameter("/gain", VVValue(0.5));
    VVObject receiver = makeReceiver("/gain");
    // The parameter got 0.5 before it was registered, so this line comes from the binding and not
    // from a change.
    EXPECT_EQ(log.take(), Lines{"s/gain | f0.500000"});
    ASSERT_EQ(command(gain, VVValue(0.7)), kVVErrNone);
    EXPECT_EQ(log.take(), Lines{"s/gain | f0.700000"});
    EXPECT_EQ(addressOf(receiver), "/gain") << "stored without :value";
}

TEST_F(VVReceiverTest, AttributeNamesAreTranslatedBothWays) {
    auto* local = static_cast<VVApplication*>(application.instance());
    // One entry per direction: the first table leads from range to rangeBounds, the second leads
    // back for the reported address.
    ASSERT_EQ(local->getAppNameTable().append(VVSymbol("range"), VVValue(kVVSym_rangeBounds)),
              kVVErrNone);
    ASSERT_EQ(local->getVVNameTable().append(kVVSym_rangeBounds, VVValue(VVSymbol("range"))),
              kVVErrNone);
    VVObject gain = addParameter("/gain", VVValue(0.5));
    struct Case {
        const char* address;
        const char* reported;
    };
    const Case cases[] = {
        {"/gain:rangeBounds", "s/gain:range | f0.000000 f1.000000"},
        {"/gain:range", "s/gain:range | f0.000000 f1.000000"},
    };
    // Each round's receiver ends with the round, so only one receiver at a time writes to the log.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        VVObject receiver = makeReceiver(c.address);
        EXPECT_EQ(log.take(), Lines{c.reported});
    }
    VVObject receiver = makeReceiver("/gain:range");
    log.take();
    ASSERT_EQ(gain.instance()->setAttributeValue(kVVSym_rangeBounds, VVValue(0.0, 2.0)),
              kVVErrNone);
    EXPECT_EQ(log.take(), Lines{"s/gain:range | f0.000000 f2.000000"});
}

TEST_F(VVReceiverTest, InactiveReceiversStaySilentAndReactivationReportsNothing) {
    VVObject gain = addParameter("/gain", VVValue(0.5));
    VVObject receiver = makeReceiver("/gain");
    log.take();
    ASSERT_EQ(setActive(receiver, VVValue(0.0)), kVVErrNone);
    // Sets a value the receiver must miss. Reactivation does not catch up on 0.6, and the next
    // line in the log is the later 0.8.
    ASSERT_EQ(command(gain, VVValue(0.6)), kVVErrNone);
    VVObject later = addParameter("/gain.1", VVValue(0.1));
    EXPECT_TRUE(log.take().empty());
    ASSERT_EQ(setActive(receiver, VVValue(1.0)), kVVErrNone) << "1.0 counts as 1";
    EXPECT_TRUE(flagOf(receiver, "active"));
    EXPECT_TRUE(log.take().empty());
    ASSERT_EQ(command(gain, VVValue(0.8)), kVVErrNone);
    EXPECT_EQ(log.take(), Lines{"s/gain | f0.800000"});
    EXPECT_EQ(get(receiver), kVVErrNone) << "Get works whatever the state";
}

TEST_F(VVReceiverTest, LifeAttributesReportTheBoundAddress) {
    VVObject created = makeReceiver("/a.*:created");
    // Both receivers report the same text, the pattern /a.* itself, so a shared log could not tell
    // a creation from a removal.
    VVReportLog destroyedLog;
    VVObject destroyed(kVVSym_Receiver,
                       VVValue(destroyedLog.addressCallback(), destroyedLog.valueCallback()));
    ASSERT_EQ(setAddress(destroyed, "/a.*:destroyed"), kVVErrNone);
    VVObject a1 = addParameter("/a.1", VVValue(0.0));
    VVObject a2 = addParameter("/a.2", VVValue(0.0));
    VVObject below = addParameter("/a.1/b", VVValue(0.0));
    // Two lines for three registrations: /a.1/b lies one level below the pattern. The value half
    // is "-" because only the address callback is called.
    EXPECT_EQ(log.take(), (Lines{"s/a.* | -", "s/a.* | -"}));
    EXPECT_TRUE(destroyedLog.take().empty());
    ASSERT_EQ(directory().VVNodeRemove(VVAddress("/a.2")), kVVErrNone);
    EXPECT_TRUE(log.take().empty());
    EXPECT_EQ(destroyedLog.take(), Lines{"s/a.* | -"});
    EXPECT_EQ(get(created), kVVErrGeneric);
}

TEST_F(VVReceiverTest, GetReportsInOrderAndStopsAtAnEmptyValue) {
    VVObject probes[3] = {VVProbe::make("1"), VVProbe::make("2"), VVProbe::make("3")};
    registerAt("/p.1", probes[0]);
    registerAt("/p.2", probes[1]);
    registerAt("/p.3", probes[2]);
    // The second probe is left without a value on purpose. Binding skips it and goes on to /p.3,
    // while Get reports /p.1, stops at the gap and returns an error.
    ASSERT_EQ(probes[0].instance()->setAttributeValue(kVVSym_rangeBounds, VVValue(1)), kVVErrNone);
    ASSERT_EQ(probes[2].instance()->setAttributeValue(kVVSym_rangeBounds, VVValue(3)), kVVErrNone);
    VVObject receiver = makeReceiver("/p.*:rangeBounds");
    EXPECT_EQ(log.take(), (Lines{"s/p.1:rangeBounds | i1", "s/p.3:rangeBounds | i3"}));
    EXPECT_EQ(get(receiver), kVVErrGeneric);
    EXPECT_EQ(log.take(), Lines{"s/p.1:rangeBounds | i1"});
    ASSERT_EQ(probes[1].instance()->setAttributeValue(kVVSym_rangeBounds, VVValue(2)), kVVErrNone);
    EXPECT_EQ(get(receiver), kVVErrNone);
    EXPECT_EQ(log.take(), (Lines{"s/p.1:rangeBounds | i1", "s/p.2:rangeBounds | i2",
                                 "s/p.3:rangeBounds | i3"}));
}

TEST_F(VVReceiverTest, GrabReadsTheFirstAndFailsOnANodeThatLostItsObject) {
    VVObject gain = addParameter("/g.1", VVValue(0.25));
    VVObject other = addParameter("/g.2", VVValue(0.5));
    VVObject receiver = makeReceiver("/g.*");
    log.take();
    VVValue output;
    EXPECT_EQ(receiver.send(kVVSym_Grab, VVValue(), output), kVVErrNone);
    // Grab answers through its output with the first match, 0.25 from /g.1, and leaves the
    // callbacks alone.
    EXPECT_EQ(describe(output), "f0.250000");
    EXPECT_TRUE(log.take().empty());

    VVNode* node = nullptr;
    ASSERT_EQ(directory().getVVNode(VVAddress("/g.1"), &node), kVVErrNone);
    // Empties the node but keeps it in the directory. Grab then fails on this first match instead
    // of moving on to /g.2.
    ASSERT_EQ(node->setObject(VVObject()), kVVErrNone);
    output.clear();
    EXPECT_EQ(receiver.send(kVVSym_Grab, VVValue(), output), kVVErrGeneric);
    EXPECT_EQ(get(receiver), kVVErrNone) << "Get reports what it can";
    EXPECT_EQ(log.take().size(), 2u);

    // With no address set there is nothing to read, so both Grab and Get return an error.
    VVObject empty(kVVSym_Receiver);
    EXPECT_EQ(empty.send(kVVSym_Grab, VVValue(), output), kVVErrGeneric);
    EXPECT_EQ(get(empty), kVVErrGeneric);
}

TEST_F(VVReceiverTest, SignalIsNotReportedAtBindingButItsChangesAre) {
    VVRecorder signal;
    VVObject input(kVVSym_Input, VVValue(signal.object()));
    registerAt("/in", input);
    VVObject receiver = makeReceiver("/in:signal");
    EXPECT_TRUE(log.take().empty());
    VVValue ignored;
    ASSERT_EQ(static_cast<VVInput*>(input.instance())->notifySignalObserver(VVValue(0.3)),
              kVVErrNone);
    EXPECT_EQ(log.take(), Lines{"s/in:signal | f0.300000"});
}

TEST_F(VVReceiverTest, FollowsItsApplicationAndItsProtocols) {
    // The application D does not exist yet; the receiver has to wait for it and bind when the node
    // appears.
    VVObject receiver = makeReceiver("D:/gain:rangeBounds");
    ASSERT_EQ(instantiateDistant("D"), kVVErrNone);
    VVObject probe = VVProbe::make("d");
    ASSERT_EQ(probe.instance()->setAttributeValue(kVVSym_rangeBounds, VVValue(7)), kVVErrNone);
    registerAt(*directoryOf("D"), "/gain", probe);
    // The reported address comes without the "D:" prefix.
    EXPECT_EQ(log.take(), Lines{"s/gain:rangeBounds | i7"});
    struct Step {
        VVApplicationNotificationFlag flag;
        bool active;
    };
    // Stopped comes first because the receiver is active by now; started must then bring it back.
    for (const Step step : {Step{kVVAppNotifyProtocolStopped, false},
                            Step{kVVAppNotifyProtocolStarted, true}}) {
        SCOPED_TRACE(step.flag);
        ASSERT_EQ(VVModularApplicationManager->notifyApplicationObservers(VVSymbol("D"), VVObject(),
                                                                          step.flag),
                  kVVErrNone);
        EXPECT_EQ(flagOf(receiver, "active"), step.active);
    }
    ASSERT_EQ(release("D"), kVVErrNone);
    EXPECT_EQ(cacheSize(receiver), 0u);
    // The test still holds the probe, so it can change after D is gone, and a leftover observer
    // would show up in the log.
    ASSERT_EQ(probe.instance()->setAttributeValue(kVVSym_rangeBounds, VVValue(8)), kVVErrNone);
    EXPECT_TRUE(log.take().empty());
}

/// The listen requests of a mirror: "name on" / "name off".
struct ListenLog {
    // The callback keeps this as its baton, so a ListenLog must not be copied or moved.
    ListenLog() : callback(makeCallback(&ListenLog::record, this)) {}
    static VVErr record(const VVValue& baton, const VVValue& data) {
        auto* self = static_cast<ListenLog*>(baton[0].pointer());
        self->seen.push_back(std::string(data[0].symbol().c_str()) +
                             (static_cast<bool>(data[1]) ? " on" : " off"));
        return kVVErrNone;
    }
    VVObject callback;
    Lines seen;
};

TEST_F(VVReceiverTest, MirrorListeningFollowsTheReceiver) {
    ASSERT_EQ(instantiateDistant("D"), kVVErrNone);
    ListenLog listen;
    // The listen callback is the fifth argument; the empty objects only hold the places before it.
    VVObject mirror(kVVSym_Mirror, VVValue(VVSymbol("Data"), VVObject(), VVObject(), VVObject(),
                                           listen.callback));
    registerAt(*directoryOf("D"), "/gain", mirror);
    {
        VVObject receiver = makeReceiver("D:/gain");
        EXPECT_EQ(listen.seen, Lines{"value on"});
        ASSERT_EQ(setActive(receiver, VVValue(0)), kVVErrNone);
        // Repeats the switch-off: a state that does not change must not send a second "value off".
        ASSERT_EQ(setActive(receiver, VVValue(0)), kVVErrNone);
        EXPECT_EQ(listen.seen, (Lines{"value on", "value off"}));
        ASSERT_EQ(setActive(receiver, VVValue(1)), kVVErrNone);
        EXPECT_EQ(listen.seen, (Lines{"value on", "value off", "value on"}));
        listen.seen.clear();
    }
    EXPECT_EQ(listen.seen, Lines{"value off"}) << "a released receiver leaves no listener";
    EXPECT_EQ(release("D"), kVVErrNone);
}

TEST_F(VVReceiverTest, AReleasedReceiverReportsNothingMore) {
    VVObject g1 = addParameter("/g.1", VVValue(0.1));
    {
        // One receiver each for values, for removals and for an application still to come. The
        // steps after the block would wake each of them if it had left an observer behind.
        VVObject receiver = makeReceiver("/g.*");
        VVObject life = makeReceiver("/g.*:destroyed");
        VVObject waiting = makeReceiver("D:/g");
    }
    log.take();
    ASSERT_EQ(command(g1, VVValue(0.2)), kVVErrNone);
    VVObject g2 = addParameter("/g.2", VVValue(0.3));
    ASSERT_EQ(directory().VVNodeRemove(VVAddress("/g.1")), kVVErrNone);
    ASSERT_EQ(instantiateDistant("D"), kVVErrNone);
    ASSERT_EQ(release("D"), kVVErrNone);
    ASSERT_EQ(command(g1, VVValue(0.4)), kVVErrNone);
    EXPECT_TRUE(log.take().empty());
}

/// A value callback that sets the parameter it hears to the next value.
struct Echo {
    VVObject parameter;
    int calls = 0;
    // Commands the next value from inside the report, 0 to 1 to 2 and so on, so the calls nest.
    // Nothing here ends the chain; that is left to the code under test.
    static VVErr notified(const VVValue& baton, const VVValue& data) {
        auto* self = static_cast<Echo*>(baton[0].pointer());
        ++self->calls;
        (void)command(self->parameter, VVValue(static_cast<double>(data[0]) + 1.0));
        return kVVErrNone;
    }
};

TEST_F(VVReceiverTest, ACallbackSettingWhatItWatchesEnds) {
    VVObject gain = addParameter("/gain", VVValue(0.0));
    // Makes room for the chain: with the default bounds of 0 and 1, the second step would already
    // lie outside.
    ASSERT_EQ(gain.instance()->setAttributeValue(kVVSym_rangeBounds, VVValue(0.0, 1000.0)),
              kVVErrNone);
    Echo echo{gain};
    VVObject callback = makeCallback(&Echo::notified, &echo);
    VVObject receiver(kVVSym_Receiver, VVValue(VVObject(), callback));
    ASSERT_EQ(setAddress(receiver, "/gain"), kVVErrNone);
    // Binding reports 0.0, which alone starts the chain. The exact number of calls is left open
    // between one and the limit.
    EXPECT_GE(echo.calls, 1);
    EXPECT_LE(echo.calls, kVVReceiverReportDepthLimit);
    echo.calls = 0;
    ASSERT_EQ(command(gain, VVValue(100.0)), kVVErrNone);
    EXPECT_GE(echo.calls, 1);
    EXPECT_LE(echo.calls, kVVReceiverReportDepthLimit);
}

/// A value callback that moves its receiver between two addresses.
struct Wanderer {
    VVObject receiver;
    int calls = 0;
    static VVErr notified(const VVValue& baton, const VVValue&) {
        auto* self = static_cast<Wanderer*>(baton[0].pointer());
        ++self->calls;
        // At /a it moves to /b and otherwise back to /a. Each move binds anew, which can report
        // and call this function again before setAddress returns.
        const char* next = addressOf(self->receiver) == "/a" ? "/b" : "/a";
        EXPECT_EQ(setAddress(self->receiver, next), kVVErrNone);
        return kVVErrNone;
    }
};

TEST_F(VVReceiverTest, ACallbackReaddressingItsReceiverEnds) {
    VVObject a = addParameter("/a", VVValue(0.1));
    VVObject b = addParameter("/b", VVValue(0.2));
    Wanderer wanderer;
    VVObject callback = makeCallback(&Wanderer::notified, &wanderer);
    // The handle has to be stored before the address is set, since the callback already uses
    // wanderer.receiver during that call.
    wanderer.receiver = VVObject(kVVSym_Receiver, VVValue(VVObject(), callback));
    ASSERT_EQ(setAddress(wanderer.receiver, "/a"), kVVErrNone);
    EXPECT_LE(wanderer.calls, kVVReceiverReportDepthLimit);
    EXPECT_EQ(cacheSize(wanderer.receiver), 1u) << "bound to one address only";
    wanderer.calls = 0;
    // Where the receiver came to rest depends on how many moves were made, so the parameter to
    // change is picked by its present address.
    ASSERT_EQ(command(addressOf(wanderer.receiver) == "/a" ? a : b, VVValue(0.9)), kVVErrNone);
    EXPECT_GE(wanderer.calls, 1);
    EXPECT_LE(wanderer.calls, kVVReceiverReportDepthLimit);
    EXPECT_EQ(cacheSize(wanderer.receiver), 1u);
    // Releases the receiver while wanderer, its callback's baton, is still whole, and not from
    // within wanderer's destructor.
    wanderer.receiver = VVObject();
}

} // namespace
