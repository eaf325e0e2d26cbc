// The cue manager's list edits (Move, Delete, Order, Rename, Copy), blends
// (Interpolate, Mix) and Optimize.
#include <gtest/gtest.h>

#include <string>

#include "VVAttribute.h"
#include "VVCueManager.h"
#include "VVCueTestSupport.h"

namespace {

class VVCueManagerEditingTest : public VVCueFixture {
protected:
    void SetUp() override {
        VVCueFixture::SetUp();
        gain = data("/gain", VVValue(0.0));
        VVAttribute* names = nullptr;
        ASSERT_EQ(cues.instance()->findAttribute(sym("names"), &names), kVVErrNone);
        ASSERT_EQ(names->registerObserverForNotifications(notified.object()), kVVErrNone);
    }
    VVErr send(const char* message, const VVValue& input = VVValue()) {
        VVValue output;
        return cues.send(sym(message), input, output);
    }
    std::string get(const char* attribute) { return attributeText(cues, attribute); }
    VVNamedList& list() { return static_cast<VVCueManager*>(cues.instance())->list(); }
    /// Cues of these names in order, cue i storing /gain at i (from 1).
    void makeCues(std::initializer_list<const char*> names) {
        double value = 1.0;
        for (const char* name : names) {
            ASSERT_EQ(gain.instance()->setAttributeValue(sym("value"), VVValue(value++)),
                      kVVErrNone);
            ASSERT_EQ(send("New", VVValue(sym(name))), kVVErrNone);
        }
        notified.received.clear();
    }
    std::string gainValue() { return attributeText(gain, "value"); }

    VVObject gain;
    VVObject cues{sym("CueManager")};
    VVRecorder notified;
};

} // namespace

TEST_F(VVCueManagerEditingTest, MoveTakesADestinationInsideTheList) {
    makeCues({"a", "b", "c"});
    struct MoveCase {
        VVValue input;
        VVErr answer;
        const char* names;
        const char* position;
    };
    const MoveCase cases[] = {
        {VVValue(sym("c"), 1), kVVErrNone, "sc sa sb", "i1"},
        {VVValue(sym("a"), 3.0), kVVErrNone, "sc sb sa", "i3"},
        {VVValue(sym("b"), 4), kVVErrGeneric, "sc sb sa", "i3"},
        {VVValue(sym("b"), 0), kVVErrGeneric, "sc sb sa", "i3"},
        {VVValue(2, 2), kVVErrNone, "sc sb sa", "i2"},
        {VVValue(sym("x"), 1), kVVErrGeneric, "sc sb sa", "i2"},
        {VVValue(sym("b")), kVVErrGeneric, "sc sb sa", "i2"},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(describe(c.input));
        const std::size_t heard = notified.received.size();
        EXPECT_EQ(send("Move", c.input), c.answer);
        EXPECT_EQ(get("names"), c.names);
        EXPECT_EQ(get("currentPosition"), c.position);
        EXPECT_EQ(notified.received.size(), heard + (c.answer == kVVErrNone ? 1 : 0));
    }
}

TEST_F(VVCueManagerEditingTest, DeleteRemovesTheCurrentOrTheNamedCue) {
    makeCues({"a", "b", "c"});
    ASSERT_EQ(send("Delete"), kVVErrNone); // c, the current one
    EXPECT_EQ(get("names"), "sa sb");
    EXPECT_EQ(get("current"), "s");
    EXPECT_EQ(get("currentPosition"), "i0");
    EXPECT_EQ(send("Delete"), kVVErrGeneric);
    ASSERT_EQ(send("Delete", VVValue(1.0)), kVVErrNone);
    EXPECT_EQ(get("names"), "sb");
    EXPECT_EQ(list().find(sym("a")).valid(), false);
    EXPECT_EQ(notified.received.size(), 2u);
}

TEST_F(VVCueManagerEditingTest, OrderTakesEveryListedNameOnce) {
    makeCues({"a", "b"});
    ASSERT_EQ(send("Recall", VVValue(sym("a"))), kVVErrNone);
    ASSERT_EQ(send("Order", VVValue(sym("b"), sym("a"))), kVVErrNone);
    EXPECT_EQ(get("names"), "sb sa");
    EXPECT_EQ(get("currentPosition"), "i2");
    EXPECT_EQ(notified.received.size(), 1u);
    EXPECT_EQ(send("Order", VVValue(sym("a"))), kVVErrGeneric);
    EXPECT_EQ(send("Order", VVValue(sym("a"), sym("a"))), kVVErrGeneric);
    ASSERT_EQ(send("Order", VVValue(sym("a"), sym("x"), sym("b"))), kVVErrNone);
    EXPECT_EQ(get("names"), "sa sb");
}

TEST_F(VVCueManagerEditingTest, RenameKeepsThePlaceAndRefusesAListedName) {
    makeCues({"a", "b", "c"});
    ASSERT_EQ(send("Rename", VVValue(2, sym("intro"))), kVVErrNone);
    EXPECT_EQ(get("names"), "sa sintro sc");
    EXPECT_EQ(get("current"), "sintro");
    EXPECT_EQ(get("currentPosition"), "i2");
    EXPECT_EQ(attributeText(list().find(sym("intro")), "name"), "sintro");
    EXPECT_EQ(send("Rename", VVValue(sym("a"), sym("c"))), kVVErrGeneric);
    EXPECT_EQ(send("Rename", VVValue(sym("a"))), kVVErrGeneric);
    EXPECT_EQ(send("Rename", VVValue(sym("a"), 3)), kVVErrGeneric);
    EXPECT_EQ(get("names"), "sa sintro sc");
    EXPECT_TRUE(list().find(sym("c")).valid());
}

TEST_F(VVCueManagerEditingTest, CopyAppendsADeepCopyAndMovesItWhenAsked) {
    makeCues({"a", "b"});
    ASSERT_EQ(send("Copy", VVValue(sym("a"))), kVVErrNone);
    EXPECT_EQ(get("names"), "sa sb sa - copy");
    EXPECT_EQ(get("current"), "sa - copy");
    EXPECT_EQ(get("currentPosition"), "i3");
    const VVObject copy = list().find(sym("a - copy"));
    EXPECT_EQ(attributeText(copy, "name"), "sa - copy");
    EXPECT_NE(list().find(sym("a")), copy);
    ASSERT_EQ(send("Recall", VVValue(sym("a - copy"))), kVVErrNone);
    EXPECT_EQ(gainValue(), "f1.000000");

    ASSERT_EQ(send("Copy", VVValue(sym("b"), sym("first"), 1)), kVVErrNone);
    EXPECT_EQ(get("names"), "sfirst sa sb sa - copy");
    EXPECT_EQ(get("currentPosition"), "i1");
    EXPECT_EQ(send("Copy", VVValue(sym("b"), sym("last"), 9)), kVVErrGeneric);
    EXPECT_EQ(get("names"), "sfirst sa sb sa - copy slast");
    // Refused, nothing made: a name that is not a symbol, or a listed one.
    EXPECT_EQ(send("Copy", VVValue(sym("b"), 3)), kVVErrGeneric);
    EXPECT_EQ(send("Copy", VVValue(sym("b"), sym("a"))), kVVErrGeneric);
    EXPECT_EQ(get("names"), "sfirst sa sb sa - copy slast");
}

TEST_F(VVCueManagerEditingTest, InterpolateBlendsTwoCuesByNameOrPosition) {
    makeCues({"a", "b", "c"}); // gain 1, 2, 3
    struct BlendCase {
        VVValue input;
        VVErr answer;
        const char* value;
    };
    const BlendCase cases[] = {
        {VVValue(1, 3, 0.5), kVVErrNone, "f2.000000"},
        {VVValue(sym("a"), sym("b"), 0.25), kVVErrNone, "f1.250000"},
        {VVValue(1.0, 2.0, 1.0), kVVErrNone, "f2.000000"},
        {VVValue(0, 1, 0.5), kVVErrGeneric, "f9.000000"},
        {VVValue(1, 4, 0.5), kVVErrGeneric, "f9.000000"},
        {VVValue(sym("a"), sym("b"), 1), kVVErrGeneric, "f9.000000"},
        {VVValue(sym("a"), 2, 0.5), kVVErrGeneric, "f9.000000"},
        {VVValue(sym("a"), sym("x"), 0.5), kVVErrGeneric, "f9.000000"},
    };
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(describe(c.input));
        ASSERT_EQ(gain.instance()->setAttributeValue(sym("value"), VVValue(9.0)), kVVErrNone);
        EXPECT_EQ(send("Interpolate", c.input), c.answer);
        EXPECT_EQ(gainValue(), c.value);
    }
    EXPECT_EQ(get("current"), "sc");
}

TEST_F(VVCueManagerEditingTest, MixWeighsTheCuesAndRefusesAPositionOutsideTheList) {
    makeCues({"a", "b", "c", "d", "e"}); // gain 1..5
    struct MixCase {
        VVValue input;
        VVErr answer;
        const char* value;
    };
    VVValue skipped(sym("a"), 1.0, sym("e"), 3.0);
    skipped.append(sym("b"));
    skipped.append(sym("x")); // a pair of other types counts for nothing
    const MixCase cases[] = {
        {VVValue(sym("a"), 0.25, 5, 0.75), kVVErrNone, "f4.000000"},
        {VVValue(sym("a"), 0.5, sym("b")), kVVErrGeneric, "f9.000000"},
        {VVValue(sym("a"), 0.25, 7, 0.75), kVVErrGeneric, "f9.000000"},
        {skipped, kVVErrNone, "f4.000000"},
        {VVValue(), kVVErrGeneric, "f9.000000"},
    };
    for (const MixCase& c : cases) {
        SCOPED_TRACE(describe(c.input));
        ASSERT_EQ(gain.instance()->setAttributeValue(sym("value"), VVValue(9.0)), kVVErrNone);
        EXPECT_EQ(send("Mix", c.input), c.answer);
        EXPECT_EQ(gainValue(), c.value);
    }
}

TEST_F(VVCueManagerEditingTest, OptimizeKeepsOnlyWhatDiffersFromTheStateBefore) {
    VVObject pan = data("/pan", VVValue(0.1));
    ASSERT_EQ(gain.instance()->setAttributeValue(sym("value"), VVValue(1.0)), kVVErrNone);
    ASSERT_EQ(send("New", VVValue(sym("a"))), kVVErrNone);
    ASSERT_EQ(gain.instance()->setAttributeValue(sym("value"), VVValue(2.0)), kVVErrNone);
    ASSERT_EQ(send("New", VVValue(sym("b"))), kVVErrNone);
    ASSERT_EQ(pan.instance()->setAttributeValue(sym("value"), VVValue(0.3)), kVVErrNone);
    ASSERT_EQ(send("New", VVValue(sym("c"))), kVVErrNone);
    const VVObject heldB = list().find(sym("b"));
    const std::string linesA = cueLines(list().find(sym("a")));
    notified.received.clear();

    ASSERT_EQ(send("Optimize", VVValue(sym("a"), sym("b"), sym("c"))), kVVErrNone);
    const std::string header = "flag name=[scue] value=[s";
    const std::string rest = "] | flag name=[sdescription] value=[ssomething about this cue] | "
                             "comment value=[s###########################################] | ";
    const std::string footer =
        " | comment value=[] | comment value=[s###########################################]";
    EXPECT_EQ(cueLines(list().find(sym("a"))), linesA);
    EXPECT_EQ(cueLines(list().find(sym("b"))),
              header + "b" + rest + "command address=[sgain] value=[f2.000000]" + footer);
    EXPECT_EQ(cueLines(list().find(sym("c"))),
              header + "c" + rest + "command address=[span] value=[f0.300000]" + footer);
    // The cue object itself holds the optimised lines: a holder of it is
    // not left with the old ones.
    EXPECT_EQ(list().find(sym("b")), heldB);
    EXPECT_EQ(cueLines(heldB).find("pan"), std::string::npos);
    // Recalled in order, the optimised cues still give every state.
    ASSERT_EQ(send("Recall", VVValue(sym("a"))), kVVErrNone);
    ASSERT_EQ(send("Recall", VVValue(sym("b"))), kVVErrNone);
    EXPECT_EQ(gainValue(), "f2.000000");
    EXPECT_EQ(attributeText(pan, "value"), "f0.100000");

    const std::string before = cueLines(list().find(sym("a")));
    EXPECT_EQ(send("Optimize", VVValue(sym("a"))), kVVErrNone);
    EXPECT_EQ(cueLines(list().find(sym("a"))), before);
    EXPECT_EQ(send("Optimize"), kVVErrGeneric);
    EXPECT_EQ(notified.received.size(), 0u);
}
