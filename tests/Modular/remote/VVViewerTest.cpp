/*
 * Checks what a viewer shows of the parameter at its address and what it sends back. The fixture's
 * viewer writes its outputs as text into a Shown, and a test changes the parameter or the viewer
 * and then takes the lines collected since the last take. Binding to an existing parameter already
 * shows a value, so tests discard those lines before the step they examine. Units are handled on
 * both ways: incoming values are converted to the viewer's unit, outgoing ones carry that unit for
 * the parameter to convert.
 */
#include "VVViewer.h"

#include <gtest/gtest.h>

#include "VVReceiver.h"
#include "VVRemoteTestSupport.h"

namespace {

using Lines = std::vector<std::string>;

/// A viewer whose own function writes each output, as text, to shown.
class Shown {
public:
    // The viewer keeps this object's address as its baton, so a Shown must stay where it was made
    // while it is attached.
    explicit Shown(VVObject& viewer) { attach(viewer, &record, this); }
    // A viewer has one function and one baton, so attaching again replaces the earlier receiver;
    // two null pointers detach it.
    static void attach(VVObject& viewer, VVCallbackFunction function, void* baton) {
        viewer.instance()->setAttributeValue(kVVSym_function,
                                             VVValue(reinterpret_cast<void*>(function)));
        viewer.instance()->setAttributeValue(kVVSym_baton, VVValue(baton));
    }
    // Hands over the lines and leaves the list empty, so each check sees what came after the
    // previous one.
    Lines take() {
        Lines taken;
        taken.swap(lines);
        return taken;
    }
    Lines lines;

private:
    static VVErr record(const VVValue& baton, const VVValue& data) {
        static_cast<Shown*>(baton[0].pointer())->lines.push_back(describe(data));
        return kVVErrNone;
    }
};

class VVViewerTest : public VVRemoteTest {
protected:
    /// A parameter of the family "distance" held in metres.
    VVObject addLength(const char* address, double metres) {
        // The range of 0 to 1000 leaves room for lengths above 1. The family is set before the
        // unit that belongs to it, and the value comes last so that it is taken as metres.
        VVObject data = addParameter(address);
        VVObjectBase& object = *data.instance();
        EXPECT_EQ(object.setAttributeValue(kVVSym_rangeBounds, VVValue(0.0, 1000.0)), kVVErrNone);
        EXPECT_EQ(object.setAttributeValue(kVVSym_dataspace, VVValue(VVSymbol("distance"))),
                  kVVErrNone);
        EXPECT_EQ(object.setAttributeValue(kVVSym_dataspaceUnit, VVValue(VVSymbol("m"))),
                  kVVErrNone);
        EXPECT_EQ(command(data, VVValue(metres)), kVVErrNone);
        return data;
    }
    static VVErr set(const VVObject& viewer, VVSymbol attribute, const VVValue& value) {
        return viewer.instance()->setAttributeValue(attribute, value);
    }
    static std::string unitOf(const VVObject& viewer) {
        return describe(valueOf(viewer, kVVSym_dataspaceUnit));
    }
    // Declared before shown, because members are constructed in this order and Shown attaches to
    // the viewer at once.
    VVObject viewer{kVVSym_Viewer};
    Shown shown{viewer};
};

// The unit set too early takes effect once the address supplies the family: 1.5 m is shown as 150
// cm, and 2.0 m as 200.
TEST_F(VVViewerTest, ShowsValuesInItsOwnUnit) {
    VVObject length = addLength("/length", 1.5);
    EXPECT_NE(set(viewer, kVVSym_dataspaceUnit, VVValue(VVSymbol("cm"))), kVVErrNone)
        << "no family yet: refused, but kept";
    EXPECT_EQ(setAddress(viewer, "/length"), kVVErrNone);
    EXPECT_EQ(shown.take(), Lines{"f150.000000"});
    EXPECT_EQ(describe(valueOf(viewer, kVVSym_returnedValue)), "f150.000000");
    ASSERT_EQ(command(length, VVValue(2.0)), kVVErrNone);
    EXPECT_EQ(shown.take(), Lines{"f200.000000"});
    VVValue raw;
    EXPECT_EQ(viewer.send(kVVSym_Grab, VVValue(), raw), kVVErrNone);
    EXPECT_EQ(describe(raw), "f2.000000") << "Grab answers the parameter's own unit";
}

TEST_F(VVViewerTest, AdoptsTheParametersUnitWhenItHasNone) {
    VVObject length = addLength("/length", 1.5);
    EXPECT_EQ(setAddress(viewer, "/length"), kVVErrNone);
    // describe puts "s" before a symbol, so this is the unit "m".
    EXPECT_EQ(unitOf(viewer), "sm");
    EXPECT_EQ(shown.take(), Lines{"f1.500000"});
}

struct SendCase {
    const char* address;
    const char* unit; ///< null: set with an empty value
    VVValue input;
    // The text of the one message the recorder should receive.
    const char* sent;
};

// The unit goes after the values and before the first keyword: [0.5, ramp, 100] becomes [0.5, cm,
// ramp, 100]. With two ramps and no value it is placed before each. An empty message, the unit
// "none" and an attribute other than "value" get no unit.
TEST_F(VVViewerTest, SendsWithItsUnitWhereACommandTakesOne) {
    const VVSymbol cm("cm");
    const SendCase cases[] = {
        {"/rec", "cm", VVValue(0.5), "f0.500000 scm"},
        {"/rec", "cm", VVValue(0.5, 0.6), "f0.500000 f0.600000 scm"},
        {"/rec", "cm", VVValue(0.5, kVVSym_ramp, 100), "f0.500000 scm sramp i100"},
        {"/rec", "cm", VVValue(kVVSym_ramp, 1, kVVSym_ramp, 2), "scm sramp i1 scm sramp i2"},
        {"/rec", "cm", VVValue(), ""},
        {"/rec:value", "cm", VVValue(0.5), "f0.500000 scm"},
        {"/rec:other", "cm", VVValue(0.5), "f0.500000"},
        {"/rec", "none", VVValue(0.5), "f0.500000"},
        {"/rec", nullptr, VVValue(0.5), "f0.500000 s"},
    };
    VVObject recorder{VVSymbol("MessageRecorder")};
    registerAt("/rec", recorder);
    // Refers into the recorder's instance, so it is usable only while recorder holds it.
    auto& inputs = static_cast<VVMessageRecorder*>(recorder.instance())->inputs;
    for (const SendCase& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + describe(c.input));
        (void)set(viewer, kVVSym_dataspaceUnit, c.unit ? VVValue(VVSymbol(c.unit)) : VVValue());
        // The error concerns the first fetch alone; the viewer is bound all the same, as the
        // successful send below shows.
        EXPECT_EQ(setAddress(viewer, c.address), kVVErrGeneric) << "nothing to fetch there";
        inputs.clear();
        EXPECT_EQ(send(viewer, c.input), kVVErrNone);
        ASSERT_EQ(inputs.size(), 1u);
        EXPECT_EQ(describe(inputs[0]), c.sent);
    }
}

// The viewer sends 50 with its unit cm, the parameter stores 0.5 m, and the notification comes
// back converted to 50.
TEST_F(VVViewerTest, ASentValueIsConvertedByTheParameter) {
    VVObject length = addLength("/length", 1.5);
    ASSERT_EQ(setAddress(viewer, "/length"), kVVErrNone);
    ASSERT_EQ(set(viewer, kVVSym_dataspaceUnit, VVValue(VVSymbol("cm"))), kVVErrNone);
    shown.take();
    EXPECT_EQ(send(viewer, VVValue(50.0)), kVVErrNone);
    EXPECT_EQ(describe(valueOf(length)), "f0.500000");
    EXPECT_EQ(shown.take(), Lines{"f50.000000"});
}

// While frozen, a new value still causes an output, but the output repeats the stored 0.5. Thawing
// shows the 0.7 that arrived meanwhile.
TEST_F(VVViewerTest, FreezeShowsTheStoredValueUntilThawed) {
    VVObject gain = addParameter("/gain", VVValue(0.5));
    ASSERT_EQ(setAddress(viewer, "/gain"), kVVErrNone);
    ASSERT_EQ(set(viewer, kVVSym_freeze, VVValue(1.0)), kVVErrNone);
    shown.take();
    ASSERT_EQ(command(gain, VVValue(0.7)), kVVErrNone);
    EXPECT_EQ(shown.take(), Lines{"f0.500000"});
    EXPECT_EQ(set(viewer, kVVSym_freeze, VVValue(0)), kVVErrNone);
    EXPECT_EQ(shown.take(), Lines{"f0.700000"});
}

TEST_F(VVViewerTest, AnInactiveViewerIgnoresValuesAndSends) {
    VVObject gain = addParameter("/gain", VVValue(0.5));
    EXPECT_EQ(set(viewer, kVVSym_active, VVValue(0)), kVVErrGeneric) << "no address yet";
    // Switched on again so that the binding below starts from an active viewer; without an address
    // this too answers an error.
    ASSERT_EQ(set(viewer, kVVSym_active, VVValue(1)), kVVErrGeneric);
    ASSERT_EQ(setAddress(viewer, "/gain"), kVVErrNone);
    ASSERT_EQ(set(viewer, kVVSym_active, VVValue(0)), kVVErrNone);
    shown.take();
    ASSERT_EQ(command(gain, VVValue(0.6)), kVVErrNone);
    // A send through an inactive viewer is dropped without an error, so the parameter keeps 0.6
    // and not 0.9.
    EXPECT_EQ(send(viewer, VVValue(0.9)), kVVErrNone);
    EXPECT_TRUE(shown.take().empty());
    EXPECT_EQ(describe(valueOf(gain)), "f0.600000");
    ASSERT_EQ(set(viewer, kVVSym_active, VVValue(1.0)), kVVErrNone);
    // Switching on fetches the current value, which makes up for the change missed while inactive.
    EXPECT_EQ(shown.take(), Lines{"f0.600000"});
}

// The number 1.0 reaches observers as one boolean. The family cannot be set on the viewer, since
// it comes from the parameter.
TEST_F(VVViewerTest, HighlightIsNotified) {
    VVRecorder observer;
    observe(viewer, kVVSym_highlight, observer.object());
    EXPECT_EQ(set(viewer, kVVSym_highlight, VVValue(1.0)), kVVErrNone);
    ASSERT_EQ(observer.received.size(), 1u);
    ASSERT_EQ(observer.received[0].size(), 1u);
    EXPECT_EQ(observer.received[0][0].type(), kVVDataTypeBoolean);
    EXPECT_TRUE(flagOf(viewer, "highlight"));
    EXPECT_EQ(set(viewer, kVVSym_dataspace, VVValue(VVSymbol("gain"))), kVVErrReadOnly);
}

// The first address fails because nothing is there, yet the viewer waits for it. The single line
// after creation comes from the command at the end of addLength, when the unit is already known.
TEST_F(VVViewerTest, BindsWhenItsObjectIsCreated) {
    EXPECT_EQ(setAddress(viewer, "/later"), kVVErrGeneric);
    EXPECT_TRUE(shown.take().empty());
    VVObject later = addLength("/later", 3.0);
    EXPECT_EQ(shown.take(), Lines{"f3.000000"});
    EXPECT_EQ(unitOf(viewer), "sm");
    EXPECT_EQ(setAddress(viewer, ""), kVVErrGeneric);
    EXPECT_EQ(send(viewer, VVValue(1.0)), kVVErrGeneric);
    EXPECT_EQ(setAddress(viewer, "/later"), kVVErrNone) << "rebinds after the empty address";
    EXPECT_EQ(shown.take(), Lines{"f3.000000"});
}

TEST_F(VVViewerTest, AReleasedViewerShowsNothingMore) {
    VVObject gain = addParameter("/g.1", VVValue(0.5));
    // Takes the place of the fixture's Shown as the viewer's receiver.
    Shown gone(viewer);
    ASSERT_EQ(setAddress(viewer, "/g.*"), kVVErrNone);
    gone.take();
    // Drops the viewer; the value change, the new match and the removal that follow must all pass
    // it by.
    viewer = VVObject();
    ASSERT_EQ(command(gain, VVValue(0.6)), kVVErrNone);
    VVObject more = addParameter("/g.2", VVValue(0.1));
    ASSERT_EQ(directory().VVNodeRemove(VVAddress("/g.1")), kVVErrNone);
    EXPECT_TRUE(gone.take().empty());
}

/// A viewer function that sends each shown value back, one more.
struct Loop {
    VVObject* viewer;
    int calls = 0;
    bool readdress = false;
    static VVErr shown(const VVValue& baton, const VVValue& data) {
        auto* self = static_cast<Loop*>(baton[0].pointer());
        ++self->calls;
        if (self->readdress)
            (void)setAddress(*self->viewer, addressOf(*self->viewer) == "/a" ? "/b" : "/a");
        else
            (void)send(*self->viewer, VVValue(static_cast<double>(data[0]) + 1.0));
        return kVVErrNone;
    }
};

// Each output causes another send or another address, so only the depth limit ends the chain. In
// the first round 0 leads to 1, then 2, and so on; the wide range keeps these values from meeting
// an upper bound early.
TEST_F(VVViewerTest, FeedbackThroughTheViewerEnds) {
    VVObject a = addParameter("/a", VVValue(0.0));
    VVObject b = addParameter("/b", VVValue(0.0));
    for (const bool readdress : {false, true}) {
        SCOPED_TRACE(readdress);
        ASSERT_EQ(a.instance()->setAttributeValue(kVVSym_rangeBounds, VVValue(0.0, 1000.0)),
                  kVVErrNone);
        Loop loop{&viewer, 0, readdress};
        Shown::attach(viewer, &Loop::shown, &loop);
        (void)setAddress(viewer, "/a");
        EXPECT_GE(loop.calls, 1);
        EXPECT_LE(loop.calls, 2 * kVVReceiverReportDepthLimit);
        // loop is destroyed at the end of each round while the viewer lives on, so its address
        // must be taken out first.
        Shown::attach(viewer, nullptr, nullptr);
    }
}

} // namespace
