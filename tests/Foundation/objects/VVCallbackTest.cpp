/*
 * Checks that a "callback" object turns a message into a call of a plain function. The tests store
 * a function and a baton as attributes, then send the message by name or let an observed object
 * send it as a notification. The function finds its record through the pointer in the baton's
 * first element and writes down what it was given, which the test compares afterwards. The
 * environment must exist and the class be registered before an object can be made by name, so the
 * suite set-up does both.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "VVCallback.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVObject.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

/// What the test function saw, reached through its baton.
struct Seen {
    std::vector<VVValue> batons;
    std::vector<VVValue> data;
    // Handed back by record; a test sets an error here to see whether send passes the function's
    // own code through.
    VVErr answer = kVVErrNone;
};

// Needs a Seen pointer as the first baton element; later elements are only copied. Both values are
// stored as copies, so they can be compared after the call has returned.
VVErr record(const VVValue& baton, const VVValue& data) {
    Seen* seen = static_cast<Seen*>(baton[0].pointer());
    seen->batons.push_back(baton);
    seen->data.push_back(data);
    return seen->answer;
}

// A function pointer converts to void* only by reinterpret_cast; static_cast does not compile for
// it.
VVValue functionValue(VVCallbackFunction function) {
    return VVValue(reinterpret_cast<void*>(function));
}

class VVCallbackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The environment is a process-wide global, so one that another suite has already made is
        // kept.
        if (!vvEnvironment)
            vvEnvironment = new VVEnvironment(VVValue());
        ASSERT_EQ(VVCallback::registerClass(), kVVErrNone);
    }

    /// A "callback" made by name, calling record with &seen as its baton.
    VVObject makeCallback() {
        // EXPECT rather than ASSERT in here: a fatal googletest assertion returns without a value,
        // which a function returning VVObject cannot do.
        VVObject callback(VVSymbol("callback"));
        EXPECT_EQ(kVVErrNone,
                  callback.instance()->setAttributeValue(kVVSym_function, functionValue(&record)));
        EXPECT_EQ(kVVErrNone, callback.instance()->setAttributeValue(
                                  kVVSym_baton, VVValue(static_cast<void*>(&seen))));
        return callback;
    }

    // Its address is the baton, so it must outlive the callbacks. They are locals of the test body
    // and go before the fixture does; each test gets a new fixture and so an empty record.
    Seen seen;
};

TEST_F(VVCallbackTest, NewCallbackHidesItsAttributesAndAnswersNotify) {
    VVObject callback(VVSymbol("callback"));
    ASSERT_TRUE(callback.valid());
    // Starts with one element, so the empty check below shows that the call cleared it.
    VVValue names(1);
    EXPECT_EQ(callback.attributes(names), kVVErrNone);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(callback.messages(names), kVVErrNone);
    EXPECT_EQ(names, VVValue(kVVSym_notify));
    VVValue tagged;
    EXPECT_EQ(VVGetRegisteredClassNamesForTags(tagged, VVValue(VVSymbol("system"))), kVVErrNone);
    // Searched rather than compared whole, since other classes may carry the same tag.
    EXPECT_NE(std::find_if(tagged.begin(), tagged.end(),
                           [](const VVElement& e) { return e.symbol() == VVSymbol("callback"); }),
              tagged.end());
}

TEST_F(VVCallbackTest, FunctionReceivesTheBatonAndTheVeryValueSent) {
    VVObject callback = makeCallback();
    seen.answer = kVVErrOutOfBounds;
    // Preset to a marker: the function has no output parameter, and send must leave this value as
    // it was.
    VVValue output(VVSymbol("untouched"));
    EXPECT_EQ(callback.send(kVVSym_notify, VVValue(1.5, VVSymbol("x")), output), kVVErrOutOfBounds);
    ASSERT_EQ(seen.data.size(), 1u);
    EXPECT_EQ(seen.data[0], VVValue(1.5, VVSymbol("x")));
    EXPECT_EQ(seen.batons[0], VVValue(static_cast<void*>(&seen)));
    EXPECT_EQ(output, VVValue(VVSymbol("untouched")));
}

TEST_F(VVCallbackTest, WithoutAFunctionNotifyAnswersGeneric) {
    VVObject callback(VVSymbol("callback"));
    VVValue output;
    // The message is known but there is nothing to call, hence the generic error and not
    // kVVErrMessageNotFound.
    EXPECT_EQ(callback.send(kVVSym_notify, VVValue(1), output), kVVErrGeneric);
}

TEST_F(VVCallbackTest, RenamedCallbackAnswersOnlyTheNewName) {
    VVObject callback = makeCallback();
    ASSERT_EQ(
        callback.instance()->setAttributeValue(kVVSym_notification, VVValue(VVSymbol("change"))),
        kVVErrNone);
    VVValue output;
    EXPECT_EQ(callback.send("change", VVValue(7), output), kVVErrNone);
    EXPECT_EQ(callback.send(kVVSym_notify, VVValue(8), output), kVVErrMessageNotFound);
    // Only the 7 sent as "change" arrived; the 8 sent under the old name never reached record.
    ASSERT_EQ(seen.data.size(), 1u);
    EXPECT_EQ(seen.data[0], VVValue(7));
    VVValue got;
    EXPECT_EQ(kVVErrNone, callback.instance()->getAttributeValue(kVVSym_notification, got));
    EXPECT_EQ(got, VVValue(VVSymbol("change")));
    EXPECT_EQ(callback.messages(got), kVVErrNone);
    EXPECT_EQ(got, VVValue(VVSymbol("change")));
}

TEST_F(VVCallbackTest, BadNotificationValuesChangeNothing) {
    VVObject callback = makeCallback();
    struct Case {
        const char* label;
        VVValue value;
    };
    const Case cases[] = {
        {"int", VVValue(3)},
        {"two symbols", VVValue(VVSymbol("a"), VVSymbol("b"))},
        {"pointer", VVValue(static_cast<void*>(&seen))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Calls the setter directly, so the values arrive without the conversion made by
        // setAttributeValue.
        auto* instance = static_cast<VVCallback*>(callback.instance());
        EXPECT_EQ(instance->setNotification(c.value), kVVErrGeneric);
        EXPECT_EQ(instance->getNotification(), kVVSym_notify);
    }
    // Through the attribute gate an empty value becomes the default int32 0.
    EXPECT_EQ(callback.instance()->setAttributeValue(kVVSym_notification, VVValue()),
              kVVErrGeneric);
    VVValue output;
    // After four refused values the callback still answers to its first name.
    EXPECT_EQ(callback.send(kVVSym_notify, VVValue(1), output), kVVErrNone);
}

TEST_F(VVCallbackTest, ObservedObjectReachesTheFunctionThroughNotifications) {
    VVObject callback = makeCallback();
    EXPECT_EQ(kVVErrNone, callback.instance()->setAttributeValue(kVVSym_notification,
                                                                 VVValue(VVSymbol("moved"))));
    VVObject subject(VVSymbol("callback")); // any object can be observed
    EXPECT_EQ(kVVErrNone, subject.registerObserverForNotifications(callback));
    VVValue value(4, 2);
    EXPECT_EQ(kVVErrNone, subject.instance()->sendNotification("moved", value));
    EXPECT_EQ(kVVErrNone,
              subject.instance()->sendNotification(kVVSym_notify, value)); // not answered
    // Both notifications answered kVVErrNone to the sender, but only "moved" matches the
    // observer's name, so one call is recorded.
    ASSERT_EQ(seen.data.size(), 1u);
    EXPECT_EQ(seen.data[0], VVValue(4, 2));
}

TEST_F(VVCallbackTest, BatonIsACopy) {
    VVObject callback = makeCallback();
    VVValue baton(static_cast<void*>(&seen), 5);
    EXPECT_EQ(kVVErrNone, callback.instance()->setAttributeValue(kVVSym_baton, baton));
    // Overwrites the local value after it was stored. Had the callback kept a reference, record
    // would find 0 where it needs the pointer.
    baton = 0;
    VVValue output;
    EXPECT_EQ(kVVErrNone, callback.send(kVVSym_notify, VVValue(1), output));
    ASSERT_EQ(seen.batons.size(), 1u);
    EXPECT_EQ(seen.batons[0], VVValue(static_cast<void*>(&seen), 5));
    VVValue got;
    EXPECT_EQ(kVVErrNone, callback.instance()->getAttributeValue(kVVSym_baton, got));
    EXPECT_EQ(got, VVValue(static_cast<void*>(&seen), 5));
}

} // namespace

namespace {

/// A baton [the handle to release, what the function read after].
struct SelfRelease {
    VVObject* handle = nullptr;
    std::vector<VVValue> readAfter;
};

/// Drops the callback's last handle, then reads the baton it was handed.
VVErr releaseThenReadBaton(const VVValue& baton, const VVValue&) {
    // Fetched before the release, because the next line may destroy the callback that is making
    // this call.
    auto* state = static_cast<SelfRelease*>(baton[0].pointer());
    *state->handle = VVObject();
    // Reads the baton after the release, so it must not be storage that went away with the
    // callback object.
    state->readAfter.push_back(baton);
    return kVVErrNone;
}

} // namespace

TEST_F(VVCallbackTest, FunctionMayReleaseTheLastHandleAndStillReadItsBaton) {
    SelfRelease state;
    VVObject callback(VVSymbol("callback"));
    state.handle = &callback;
    // A plain pointer holds no reference, so callback stays the only handle. It must not be used
    // once sendMessage has returned.
    VVObjectBase* raw = callback.instance();
    EXPECT_EQ(kVVErrNone,
              raw->setAttributeValue(kVVSym_function, functionValue(&releaseThenReadBaton)));
    EXPECT_EQ(kVVErrNone,
              raw->setAttributeValue(kVVSym_baton, VVValue(static_cast<void*>(&state), 7)));
    VVValue output;
    EXPECT_EQ(raw->sendMessage(kVVSym_notify, VVValue(1), output), kVVErrNone);
    EXPECT_FALSE(callback.valid());
    ASSERT_EQ(state.readAfter.size(), 1u);
    EXPECT_EQ(state.readAfter[0], VVValue(static_cast<void*>(&state), 7));
}
