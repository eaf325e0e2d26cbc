/*
 * Checks how the model's input and output objects pass, withhold or divert values, and how they
 * find and lose each other as linked partners. Values enter through a Send message, and the
 * outcome is judged by what the recorders behind the objects received and by what the signal
 * attribute holds afterwards. Links come either from a Link message or from address attributes
 * matched against the nodes of the local application's directory. Many cases are rows of a table,
 * and a loop that counts deliveries in the fixture's recorders has to clear them for each row.
 */
#include <gtest/gtest.h>

#include "VVAttribute.h"
#include "VVInput.h"
#include "VVModelTestSupport.h"
#include "VVOutput.h"

namespace {

const VVSymbol kLink("Link");
const VVSymbol kUnlink("Unlink");

class VVInputOutputTest : public VVModelTest {
protected:
    VVObject makeInput() { return VVObject(kVVSym_Input, VVValue(inputCallback.object())); }
    VVObject makeOutput() { return VVObject(kVVSym_Output, VVValue(outputCallback.object())); }
    // The cast is unchecked, so the handle must hold an input; output() below has the same
    // precondition for outputs.
    static VVInput* input(const VVObject& object) {
        return static_cast<VVInput*>(object.instance());
    }
    static VVOutput* output(const VVObject& object) {
        return static_cast<VVOutput*>(object.instance());
    }
    static VVErr send(const VVObject& object, const VVValue& value) {
        VVValue ignored;
        return object.send(kVVSym_Send, value, ignored);
    }
    static VVErr set(const VVObject& object, const char* attribute, const VVValue& value) {
        return object.instance()->setAttributeValue(VVSymbol(attribute), value);
    }
    // A failed read is reported here but does not stop the test: the caller then compares against
    // whatever value holds, which is empty if nothing was written.
    static VVValue get(const VVObject& object, const char* attribute) {
        VVValue value;
        EXPECT_EQ(kVVErrNone, object.instance()->getAttributeValue(VVSymbol(attribute), value));
        return value;
    }
    VVRecorder inputCallback;
    VVRecorder outputCallback;
};

} // namespace

TEST_F(VVInputOutputTest, InputPassesMutesAndBypasses) {
    struct Case {
        const char* name;
        bool mute, bypass, linked;
        // Expected number of deliveries to the input's own callback and to the linked output's
        // callback.
        std::size_t intoModel, bypassed;
        bool signalTakesValue;
    };
    // Mute is decided before bypass: with both set, neither callback hears the value and signal
    // stays empty. Bypass diverts a value only when an output is linked; without one, 0.25 still
    // reaches the input's own callback.
    const Case cases[] = {
        {"passing", false, false, true, 1, 0, true},
        {"muted", true, false, true, 0, 0, false},
        {"muted and bypassed", true, true, true, 0, 0, false},
        {"bypassed without output", false, true, false, 1, 0, true},
        {"bypassed to its output", false, true, true, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inputCallback.received.clear();
        outputCallback.received.clear();
        VVObject in = makeInput();
        // The output exists in the unlinked row too, so its count of 0 there shows that an output
        // is not reached without a link.
        VVObject out = makeOutput();
        VVValue ignored;
        if (c.linked) {
            ASSERT_EQ(in.send(kLink, VVValue(out), ignored), kVVErrNone);
        }
        EXPECT_EQ(kVVErrNone, set(in, "mute", VVValue(c.mute)));
        EXPECT_EQ(kVVErrNone, set(in, "bypass", VVValue(c.bypass)));
        EXPECT_EQ(send(in, VVValue(0.25)), kVVErrNone);
        EXPECT_EQ(inputCallback.received.size(), c.intoModel);
        EXPECT_EQ(outputCallback.received.size(), c.bypassed);
        EXPECT_EQ(get(in, "signal"), c.signalTakesValue ? VVValue(0.25) : VVValue());
    }
    VVObject silent{kVVSym_Input};
    EXPECT_EQ(send(silent, VVValue(1)), kVVErrGeneric) << "no signal callback";
}

TEST_F(VVInputOutputTest, OutputFreezesAndMutesInSequence) {
    // Each step: an attribute to set, or a value to send (attribute null).
    struct Step {
        const char* attribute;
        // Sent as it is when attribute is null, otherwise reduced to a flag: nonzero sets, 0
        // clears.
        int value;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<int> received;
        int signal;
    };
    // In the second row 5 is sent while muted, so nothing is delivered, yet signal keeps it; after
    // unmuting and freezing, sending 6 delivers 5. In the third, 4 is delivered, 7 is silenced by
    // mute despite the freeze, and after unmuting 8 comes out as the frozen 4, giving {4, 4}.
    const Case cases[] = {
        {"freeze repeats", {{nullptr, 1}, {"freeze", 1}, {nullptr, 2}, {nullptr, 3}}, {1, 1, 1}, 1},
        {"a muted value is held for the freeze",
         {{"mute", 1}, {nullptr, 5}, {"mute", 0}, {"freeze", 1}, {nullptr, 6}},
         {5},
         5},
        {"mute wins over freeze",
         {{nullptr, 4}, {"mute", 1}, {"freeze", 1}, {nullptr, 7}, {"mute", 0}, {nullptr, 8}},
         {4, 4},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        outputCallback.received.clear();
        VVObject out = makeOutput();
        for (const Step& step : c.steps) {
            if (step.attribute != nullptr)
                // Mute answers kVVErrGeneric on a control output (no gain unit) once stored.
                (void)set(out, step.attribute, VVValue(step.value != 0));
            else
                EXPECT_EQ(send(out, VVValue(step.value)), kVVErrNone);
        }
        // An empty delivery becomes -1, which no row expects, so it shows up as a mismatch instead
        // of an access to a missing element.
        std::vector<int> received;
        for (const VVValue& value : outputCallback.received)
            received.push_back(value.empty() ? -1 : value[0].as<int>());
        EXPECT_EQ(received, c.received);
        EXPECT_EQ(get(out, "signal"), VVValue(c.signal));
    }
    // What a bypassed input sends goes the same way.
    outputCallback.received.clear();
    VVObject out = makeOutput();
    EXPECT_EQ(kVVErrGeneric, set(out, "mute", VVValue(true)))
        << "no gain unit: stored, answered kVVErrGeneric";
    VVValue ignored;
    // The message itself succeeds although the muted output delivers nothing, so the return code
    // does not tell whether the value got through.
    EXPECT_EQ(out.send(VVSymbol("SendBypassed"), VVValue(9), ignored), kVVErrNone);
    EXPECT_TRUE(outputCallback.received.empty());
    VVObject silent{kVVSym_Output};
    EXPECT_EQ(send(silent, VVValue(1)), kVVErrGeneric);
}

TEST_F(VVInputOutputTest, ControlOutputStoresMixGainAndMute) {
    VVObject out = makeOutput();
    EXPECT_EQ(set(out, "mix", VVValue(50)), kVVErrGeneric) << "no mix unit";
    EXPECT_EQ(get(out, "mix"), VVValue(50.0));
    EXPECT_EQ(set(out, "mix", VVValue(0.1)), kVVErrGeneric);
    // The value passes through single precision: 0.1 reads back as 0.1f widened to double, about
    // 0.1000000015, which differs from the double 0.1. 50, 80 and 25 are exact in a float and need
    // no such care.
    EXPECT_EQ(get(out, "mix"), VVValue(static_cast<double>(0.1f)));
    EXPECT_EQ(set(out, "gain", VVValue(80)), kVVErrGeneric);
    EXPECT_EQ(get(out, "gain"), VVValue(80.0));
    VVValue ignored;
    // The Mix message writes the same stored value as the mix attribute and answers with the same
    // error.
    EXPECT_EQ(out.send(VVSymbol("Mix"), VVValue(25), ignored), kVVErrGeneric);
    EXPECT_EQ(get(out, "mix"), VVValue(25.0));

    EXPECT_EQ(set(out, "mute", VVValue(true)), kVVErrGeneric);
    EXPECT_TRUE(output(out)->isMuted()) << "Send still honours the flag";
    // The flag is true at this point, so reading false afterwards proves that the call stored its
    // value despite the error.
    EXPECT_EQ(set(out, "mute", VVValue(0.5)), kVVErrGeneric);
    EXPECT_FALSE(output(out)->isMuted()) << "0.5 truncates to 0";
}

TEST_F(VVInputOutputTest, LinksByAddressInEitherOrder) {
    struct Case {
        const char* name;
        bool outputFirst;
    };
    for (const Case& c : {Case{"output first", true}, Case{"input first", false}}) {
        SCOPED_TRACE(c.name);
        VVObject in = makeInput();
        VVObject out = makeOutput();
        if (c.outputFirst) {
            registerAt("/m/out", out);
            registerAt("/m/in", in);
        }
        EXPECT_EQ(set(in, "outputAddress", VVValue(VVSymbol("/m/out"))), kVVErrNone);
        EXPECT_EQ(set(out, "inputAddress", VVValue(VVSymbol("/m/in"))), kVVErrNone);
        if (!c.outputFirst) {
            // The address is already set but no node exists there yet; the link has to appear from
            // the registrations that follow.
            EXPECT_EQ(input(in)->getLinkedOutput(), nullptr);
            registerAt("/m/out", out);
            registerAt("/m/in", in);
        }
        EXPECT_EQ(input(in)->getLinkedOutput(), output(out));
        EXPECT_EQ(output(out)->getLinkedInput(), input(in));

        // Removing the node is enough to end the link, even though the local handle still keeps
        // the output alive.
        EXPECT_EQ(kVVErrNone, directory().VVNodeRemove(VVAddress("/m/out")));
        EXPECT_EQ(input(in)->getLinkedOutput(), nullptr);
        EXPECT_EQ(kVVErrNone, directory().VVNodeRemove(VVAddress("/m/in")));
        EXPECT_EQ(output(out)->getLinkedInput(), nullptr);
        // The parent was never registered by itself, and it must be gone once its last child is
        // removed.
        EXPECT_EQ(node("/m"), nullptr);
    }
}

TEST_F(VVInputOutputTest, IgnoresOtherObjectsAndStopsFollowingOnAnEmptyAddress) {
    VVObject in = makeInput();
    EXPECT_EQ(kVVErrNone, set(in, "outputAddress", VVValue(VVSymbol("/m/out"))));
    registerAt("/m/out", VVProbe::make("other class"));
    // An output below the followed address does not count; the match has to be at the address
    // itself.
    registerAt("/m/out/below", makeOutput());
    EXPECT_EQ(input(in)->getLinkedOutput(), nullptr);

    VVObject second = makeInput();
    EXPECT_EQ(kVVErrNone, set(second, "outputAddress", VVValue(VVSymbol("/n/out"))));
    // Each refusal leaves the old address readable, yet after these calls the input no longer
    // reacts to an output appearing there. The attribute's text therefore does not tell whether
    // the input is still following.
    for (const VVValue& refused : {VVValue(), VVValue(3), VVValue(VVSymbol(""))}) {
        EXPECT_EQ(second.instance()->setAttributeValue(VVSymbol("outputAddress"), VVValue(refused)),
                  kVVErrGeneric);
        EXPECT_EQ(get(second, "outputAddress"), VVValue(VVSymbol("/n/out")));
    }
    registerAt("/n/out", makeOutput());
    EXPECT_EQ(input(second)->getLinkedOutput(), nullptr) << "no longer following";
}

TEST_F(VVInputOutputTest, LinkTakesOnlyThePartnerKind) {
    VVObject in = makeInput();
    VVObject out = makeOutput();
    VVObject otherInput = makeInput();
    struct Case {
        const char* name;
        // Refers to the local handles in and out, which have to outlive the table.
        const VVObject& target;
        VVValue argument;
    };
    const Case cases[] = {
        {"input to an object of another class", in, VVValue(VVProbe::make("p"))},
        {"input to an input", in, VVValue(otherInput)},
        {"input to a pointer", in, VVValue(static_cast<void*>(output(out)))},
        {"input to nothing", in, VVValue()},
        {"output to an output", out, VVValue(makeOutput())},
        {"output to a number", out, VVValue(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VVValue ignored;
        EXPECT_EQ(c.target.send(kLink, c.argument, ignored), kVVErrInvalidValue);
    }
    EXPECT_EQ(input(in)->getLinkedOutput(), nullptr);
    EXPECT_EQ(output(out)->getLinkedInput(), nullptr);
    VVValue ignored;
    // The same output is accepted once it arrives as an object, so the refusals above were due to
    // the arguments and left the input usable.
    EXPECT_EQ(in.send(kLink, VVValue(out), ignored), kVVErrNone);
    EXPECT_EQ(input(in)->getLinkedOutput(), output(out));
    EXPECT_EQ(in.send(kUnlink), kVVErrNone);
    EXPECT_EQ(input(in)->getLinkedOutput(), nullptr);
}

TEST_F(VVInputOutputTest, LinkedPartnersDoNotKeepEachOtherAlive) {
    // Declared before the handles, so its recorder is still there to hear the objects being freed.
    VVLiveObjects live;
    VVObject in = makeInput();
    {
        VVObject out = makeOutput();
        live.watch(in);
        live.watch(out);
        registerAt("/m/in", in);
        registerAt("/m/out", out);
        EXPECT_EQ(kVVErrNone, set(in, "outputAddress", VVValue(VVSymbol("/m/out"))));
        EXPECT_EQ(kVVErrNone, set(out, "inputAddress", VVValue(VVSymbol("/m/in"))));
        ASSERT_EQ(input(in)->getLinkedOutput(), output(out));
        // The directory's handles must go first, or the output would outlive the block. Removing
        // nodes also ends links made by address, hence the direct Link afterwards.
        EXPECT_EQ(kVVErrNone, directory().VVNodeRemove(VVAddress("/m/in")));
        EXPECT_EQ(kVVErrNone, directory().VVNodeRemove(VVAddress("/m/out")));
        VVValue ignored;
        EXPECT_EQ(kVVErrNone, in.send(kLink, VVValue(out), ignored));
    }
    // Two objects are watched and one has announced its freeing: 2 - 1 = 1.
    EXPECT_EQ(live.alive(), 1u) << "the output went with its last handle";
    EXPECT_EQ(input(in)->getLinkedOutput(), nullptr) << "and unlinked itself";
    // With the partner gone, bypass has to fall back to the input's own callback; a stale link
    // would lead this send to a freed output.
    EXPECT_EQ(kVVErrNone, set(in, "bypass", VVValue(true)));
    EXPECT_EQ(send(in, VVValue(2)), kVVErrNone);
    in = VVObject();
    EXPECT_EQ(live.alive(), 0u);
}

namespace {

/// A signal callback's baton: the handle it drops, the model object's last.
struct ReleasingHost {
    // Borrowed from the test, which keeps both the handle and this struct on its stack, so they
    // remain usable after the object is released.
    VVObject* object = nullptr;
    std::size_t calls = 0;
};

VVErr releaseFromSignal(const VVValue& baton, const VVValue&) {
    auto* host = static_cast<ReleasingHost*>(baton[0].pointer());
    ++host->calls;
    *host->object = VVObject();
    return kVVErrNone;
}

} // namespace

TEST_F(VVInputOutputTest, AHostReleasingTheObjectFromItsSignalCallbackStillSeesTheSignalStored) {
    struct Case {
        const char* name;
        VVSymbol className;
        bool freeze;
    };
    const Case cases[] = {
        {"input", kVVSym_Input, false},
        {"output", kVVSym_Output, false},
        {"frozen output", kVVSym_Output, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReleasingHost host;
        VVObject callback(VVSymbol("callback"));
        EXPECT_EQ(kVVErrNone,
                  callback.instance()->setAttributeValue(
                      kVVSym_function, VVValue(reinterpret_cast<void*>(&releaseFromSignal))));
        EXPECT_EQ(kVVErrNone, callback.instance()->setAttributeValue(
                                  kVVSym_baton, VVValue(static_cast<void*>(&host))));
        VVObject object(c.className, VVValue(callback));
        host.object = &object;
        if (c.freeze) {
            EXPECT_EQ(kVVErrNone, set(object, "freeze", VVValue(true)));
        }
        VVRecorder signal;
        // Belongs to the object, so it is used only before the send that releases it.
        VVAttribute* record = nullptr;
        ASSERT_EQ(object.instance()->findAttribute(VVSymbol("signal"), &record), kVVErrNone);
        EXPECT_EQ(kVVErrNone, record->registerObserverForNotifications(signal.object()));
        VVValue ignored;
        // The callback empties the handle while this call is still running, so the instance has to
        // last until signal is stored and its observers are notified.
        EXPECT_EQ(object.instance()->sendMessage(kVVSym_Send, VVValue(0.25), ignored), kVVErrNone);
        EXPECT_EQ(host.calls, 1u);
        EXPECT_FALSE(object.valid());
        EXPECT_EQ(signal.received.size(), 1u) << "the signal's observers still hear it";
    }
}
