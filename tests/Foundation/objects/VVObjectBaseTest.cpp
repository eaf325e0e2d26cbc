/*
 * Exercises the message, observer, logging and in-use features of VVObjectBase through small
 * subclasses that record what reaches them. Probe registers methods of different signatures and
 * lists its calls; Listener stores the notifications it is sent. The fixture creates the global
 * environment if needed and registers both classes, so tests can make them by name through
 * VVObject or construct them directly, and the two ways differ: a directly built object is not
 * valid and has no class name. TearDown switches the debug settings off again, because the logging
 * tests change state that all tests share.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VVAttribute.h"
#include "VVEnvironment.h"
#include "VVList.h"
#include "VVLogCapture.h"
#include "VVMessage.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

/// An object with one message of each call form; it records how it was called.
class Probe : public VVObjectBase {
public:
    explicit Probe(const VVValue& arguments) : VVObjectBase(arguments) {
        // The number and order of these registrations are part of the tests: one test counts the
        // names left after hiding one, and another expects a log line for each, with io first and
        // none second.
        checkSetUp(registerMessage("io", &Probe::io));
        checkSetUp(registerMessage("none", &Probe::none, kVVMessagePassNone));
        checkSetUp(registerMessage("named", &Probe::named));
        // Binds the io method a second time under a flag value given as a number. The cast is
        // needed because an int does not convert to the enum by itself.
        checkSetUp(registerMessage("ioFlags2", &Probe::io, static_cast<VVMessageFlags>(2)));
        checkSetUp(registerMessage("answer", &Probe::answer));
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) { return new Probe(arguments); }

    // Copies the input to the output, so a test can see that both arguments arrived and that the
    // answer travelled back.
    VVErr io(const VVValue& input, VVValue& output) {
        calls.push_back("io");
        lastInput = input;
        output = input;
        return kVVErrNone;
    }
    // Takes no arguments and so cannot touch the caller's output, which is what the call form test
    // checks.
    VVErr none() {
        calls.push_back("none");
        return kVVErrNone;
    }
    // Answers with the message name it was given, and puts that name in the call record, so both
    // show which name was passed on.
    VVErr named(VVSymbol name, const VVValue& input, VVValue& output) {
        calls.push_back(std::string("named:") + name.c_str());
        lastInput = input;
        output = name;
        return kVVErrNone;
    }
    // Returns an error that sending itself would not produce for a known message, so a test can
    // tell that the code came from the method. It leaves no entry in calls.
    VVErr answer(const VVValue&, VVValue&) { return kVVErrOutOfBounds; }

    // Filled in call order and never cleared by Probe; a test that reuses one probe has to clear
    // it between cases.
    std::vector<std::string> calls;
    VVValue lastInput;
};

/// An observer that records the notifications it receives.
class Listener : public VVObjectBase {
public:
    explicit Listener(const VVValue& arguments) : VVObjectBase(arguments) {
        checkSetUp(registerMessage("changed", &Listener::changed));
        checkSetUp(registerMessage("leave", &Listener::leave));
    }
    // The factory for the registry. A Listener made through it is valid and receives
    // notifications; one made with plain new is not.
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new Listener(arguments);
    }

    VVErr changed(const VVValue& input, VVValue&) {
        // Stored before anything else can happen, so the size of the list is the number of
        // deliveries.
        received.push_back(input);
        return kVVErrNone;
    }
    /// Unregisters itself from the subject while it is being notified.
    VVErr leave(const VVValue& input, VVValue&) {
        // Recorded before unregistering, so the delivery is counted even when the call below
        // fails.
        received.push_back(input);
        // Wraps this object in a new handle, so the subject has to find the observer by the object
        // behind the handle and not by the handle that was registered.
        return subject ? subject->unregisterObserverForNotifications(VVObject(this))
                       : kVVErrGeneric;
    }

    std::vector<VVValue> received;
    // Set by the test and not owned: the subject must outlive any notification sent to this
    // listener. While it is null, leave answers kVVErrGeneric.
    VVObjectBase* subject = nullptr;
};

class Unrelated : public VVObjectBase {
public:
    // Registers nothing. The class exists to supply a method with an acceptable signature that
    // belongs to a class Probe does not derive from.
    Unrelated() : VVObjectBase(VVValue()) {}
    VVErr method(const VVValue&, VVValue&) { return kVVErrNone; }
};

class VVObjectBaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Other suites in the same process may have made the environment already, and a second one
        // would replace the global they use.
        if (!vvEnvironment)
            vvEnvironment = new VVEnvironment(VVValue());
        ASSERT_EQ(VVClassRegister("test.probe", "test", &Probe::instantiate), kVVErrNone);
        ASSERT_EQ(VVClassRegister("test.listener", "test", &Listener::instantiate), kVVErrNone);
    }
    // Runs after each test, even one that stopped at a failed ASSERT, so a debug setting left on
    // cannot add log lines to a later test that compares the captured output exactly.
    void TearDown() override {
        VVValue off(false);
        EXPECT_EQ(kVVErrNone, vvEnvironment->setAttributeValue("debugBasic", off));
        EXPECT_EQ(kVVErrNone, vvEnvironment->setAttributeValue("debugMessaging", off));
    }
};

TEST_F(VVObjectBaseTest, EachCallFormReceivesWhatItsFlagsSelect) {
    Probe probe{VVValue()};
    const VVValue input(1.5);
    struct Case {
        const char* message;
        const char* call;
        bool echoesInput;
    };
    const Case cases[] = {
        {"io", "io", true},
        {"none", "none", false}, // called without arguments although an input is sent
        {"named", "named:named", false},
        {"ioFlags2", "io", true}, // flags 2 is the (input, output) form
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // One probe serves all the cases, so the earlier calls are dropped to let each case
        // compare against a single entry.
        probe.calls.clear();
        // Starts at 7 so that an output left alone can be told from one that was emptied or
        // overwritten.
        VVValue output(7);
        EXPECT_EQ(probe.sendMessage(c.message, input, output), kVVErrNone);
        ASSERT_EQ(probe.calls, std::vector<std::string>{c.call});
        if (c.echoesInput)
            EXPECT_EQ(output, input);
        else if (std::string(c.call) == "none")
            EXPECT_EQ(output, VVValue(7)); // untouched
        else
            EXPECT_EQ(output, VVValue(VVSymbol(c.message)));
    }
    VVMessage* record = nullptr;
    ASSERT_EQ(probe.findMessage("ioFlags2", &record), kVVErrNone);
    // The record must keep the number it was registered with, and not replace it by the default
    // even though the call form is the same.
    EXPECT_EQ(record->getFlags(), 2);
}

TEST_F(VVObjectBaseTest, SendAnswersTheMethodsCodeAndTheNameOnlyFormSendsEmptyValues) {
    Probe probe{VVValue()};
    VVValue output;
    // The method's own code must come back unchanged, and not be turned into a general failure.
    EXPECT_EQ(probe.sendMessage("answer", VVValue(), output), kVVErrOutOfBounds);
    EXPECT_EQ(probe.sendMessage("io"), kVVErrNone);
    // lastInput also starts out empty, so it is the calls list checked below that shows io really
    // ran.
    EXPECT_TRUE(probe.lastInput.empty());
    EXPECT_EQ(probe.sendMessage("none"), kVVErrNone);
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"io", "none"}));
}

TEST_F(VVObjectBaseTest, UnknownMessageCodesDifferBetweenSendAndFind) {
    Probe probe{VVValue()};
    VVValue output;
    // An address that is not null and is never read through. If a failed lookup cleared or
    // replaced the pointer, the comparison below would notice.
    VVMessage* record = reinterpret_cast<VVMessage*>(&probe);
    // Sending to an unknown name and finding or removing it give two different codes. Callers may
    // test for either one, so the codes must not be merged.
    EXPECT_EQ(probe.sendMessage("missing", VVValue(), output), kVVErrMessageNotFound);
    EXPECT_EQ(probe.sendMessage("missing"), kVVErrMessageNotFound);
    EXPECT_EQ(probe.findMessage("missing", &record), kVVErrAttributeNotFound);
    EXPECT_EQ(record, reinterpret_cast<VVMessage*>(&probe)); // unchanged
    EXPECT_EQ(probe.removeMessage("missing"), kVVErrAttributeNotFound);
}

TEST_F(VVObjectBaseTest, RemovedMessageNoLongerAnswers) {
    Probe probe{VVValue()};
    EXPECT_EQ(probe.removeMessage("io"), kVVErrNone);
    EXPECT_EQ(probe.sendMessage("io"), kVVErrMessageNotFound);
}

TEST_F(VVObjectBaseTest, SecondRegistrationOfANameKeepsTheFirst) {
    Probe probe{VVValue()};
    // The method and flags fit together, so the registration is valid in itself and answers
    // kVVErrNone, yet the existing record wins. Replacing it would put none in the calls list
    // instead of io.
    EXPECT_EQ(probe.registerMessage("io", &Probe::none, kVVMessagePassNone), kVVErrNone);
    VVValue output;
    EXPECT_EQ(probe.sendMessage("io", VVValue(2), output), kVVErrNone);
    EXPECT_EQ(probe.calls, std::vector<std::string>{"io"});
}

TEST_F(VVObjectBaseTest, RegistrationRefusesMethodsThatCannotBeCalledSafely) {
    Probe probe{VVValue()};
    // Flags whose call form differs from the method's signature.
    EXPECT_EQ(probe.registerMessage("bad1", &Probe::io, kVVMessagePassNone), kVVErrInvalidType);
    // A method without parameters under flags that pass an input and an output. Each of these
    // three pairs a real Probe method with the flags of another form, so the signature is the
    // reason for refusal and not the class.
    EXPECT_EQ(probe.registerMessage("bad2", &Probe::none, kVVMessageDefaultFlags),
              kVVErrInvalidType);
    EXPECT_EQ(probe.registerMessage("bad3", &Probe::named, kVVMessageDefaultFlags),
              kVVErrInvalidType);
    // A member of a class the object is not.
    EXPECT_EQ(probe.registerMessage("bad4", &Unrelated::method), kVVErrInvalidType);
    // A refused name must not be left in the table. Passing a null pointer for the record asks
    // only whether the name is there.
    for (const char* name : {"bad1", "bad2", "bad3", "bad4"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(probe.findMessage(name, nullptr), kVVErrAttributeNotFound);
    }
}

TEST_F(VVObjectBaseTest, HiddenMessageIsNotListedButStillAnswers) {
    Probe probe{VVValue()};
    // Adds the property to a message that the constructor registered without it; the initial value
    // of 1 must take effect at once, with no separate set.
    ASSERT_EQ(probe.registerMessageProperty("io", "hidden", VVValue(1), &VVMessage::gethidden,
                                            &VVMessage::sethidden),
              kVVErrNone);
    ASSERT_EQ(probe.registerMessageProperty("io", "description", VVValue(VVSymbol("echo")),
                                            &VVMessage::getdescription, &VVMessage::setdescription),
              kVVErrNone);
    VVValue names;
    EXPECT_EQ(kVVErrNone, probe.getMessageNames(names));
    std::vector<std::string> listed;
    for (const VVElement& e : names)
        listed.push_back(e.symbol().c_str());
    // Five messages were registered and one is hidden, which leaves four.
    EXPECT_EQ(listed.size(), 4u);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "io"), 0);
    EXPECT_EQ(probe.sendMessage("io"), kVVErrNone);

    VVMessage* record = nullptr;
    ASSERT_EQ(probe.findMessage("io", &record), kVVErrNone);
    VVValue value;
    EXPECT_EQ(record->getAttributeValue("hidden", value), kVVErrNone);
    // The value was set as the int 1 but reads back as a bool.
    EXPECT_EQ(value, VVValue(true));
    EXPECT_EQ(record->getAttributeValue("description", value), kVVErrNone);
    EXPECT_EQ(value, VVValue(VVSymbol("echo")));
    // Adding a property to an unknown message answers kVVErrValueNotFound, while findMessage
    // answers kVVErrAttributeNotFound for an unknown name.
    EXPECT_EQ(probe.registerMessageProperty("missing", "hidden", VVValue(1), &VVMessage::gethidden,
                                            &VVMessage::sethidden),
              kVVErrValueNotFound);
}

namespace {

/// A probe with one attribute beside its messages, for the marking calls.
class MarkedProbe : public Probe {
public:
    explicit MarkedProbe(const VVValue& arguments) : Probe(arguments) {
        // Probe's constructor has already run, so the object has its five messages and this one
        // attribute. The tests below count on those numbers.
        checkSetUp(registerAttribute("level", kVVDataTypeInt32, &level));
    }
    // The starting value of 3 is what a test expects to read back after a refused write.
    std::int32_t level = 3;
};

/// The names getMessageNames or getAttributeNames lists, as text.
std::vector<std::string> listedNames(const MarkedProbe& probe, bool messages) {
    VVValue names;
    // An EXPECT and not an ASSERT, because ASSERT returns without a value and so does not compile
    // in a function that returns one.
    EXPECT_EQ(messages ? probe.getMessageNames(names) : probe.getAttributeNames(names), kVVErrNone);
    std::vector<std::string> listed;
    for (const VVElement& e : names)
        listed.push_back(e.symbol().c_str());
    return listed;
}

/// The property of the record of name, read through the record.
VVValue propertyOf(const MarkedProbe& probe, bool message, const char* name, const char* property) {
    VVValue value;
    VVMessage* messageRecord = nullptr;
    VVAttribute* attributeRecord = nullptr;
    if (message) {
        EXPECT_EQ(probe.findMessage(name, &messageRecord), kVVErrNone);
        // The lookup above reports a failure but does not stop, so the pointer may still be null
        // here; the function then returns an empty value.
        if (messageRecord != nullptr) {
            EXPECT_EQ(messageRecord->getAttributeValue(property, value), kVVErrNone);
        }
    } else {
        EXPECT_EQ(probe.findAttribute(name, &attributeRecord), kVVErrNone);
        if (attributeRecord != nullptr) {
            EXPECT_EQ(attributeRecord->getAttributeValue(property, value), kVVErrNone);
        }
    }
    return value;
}

} // namespace

TEST_F(VVObjectBaseTest, MarkingCallsSetThePropertyTheirNameSays) {
    using Mark = VVErr (VVObjectBase::*)(VVSymbol);
    struct Case {
        const char* label;
        Mark mark;
        const char* name;
        // Chooses the table: true looks at messages, false at attributes. For a message, the loop
        // skips the checks on setting a value.
        bool message;
        const char* property;
        bool stillListed;
        // Also decides the final value: kVVErrNone means the 5 was stored, and any other code
        // means the 3 must still be there.
        VVErr setAnswer; // setting the attribute afterwards (attributes only)
    };
    const Case cases[] = {
        {"hideAttribute", &VVObjectBase::hideAttribute, "level", false, "hidden", false,
         kVVErrNone},
        {"makeAttributeReadOnly", &VVObjectBase::makeAttributeReadOnly, "level", false, "readOnly",
         true, kVVErrReadOnly},
        {"hideMessage", &VVObjectBase::hideMessage, "io", true, "hidden", false, kVVErrNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new probe for each case, so that a mark set by one case cannot influence the next.
        MarkedProbe probe{VVValue()};
        ASSERT_EQ((probe.*c.mark)(c.name), kVVErrNone);
        const std::vector<std::string> listed = listedNames(probe, c.message);
        // Hiding takes the name out of the list, while making an attribute read-only leaves it
        // listed exactly once.
        EXPECT_EQ(std::count(listed.begin(), listed.end(), c.name), c.stillListed ? 1 : 0);
        EXPECT_EQ(propertyOf(probe, c.message, c.name, c.property), VVValue(true));
        if (c.message) {
            EXPECT_EQ(probe.sendMessage(c.name), kVVErrNone); // hidden, still answers
            continue;
        }
        // For hideAttribute the write succeeds and 5 is read back; for makeAttributeReadOnly it
        // answers kVVErrReadOnly and 3 remains. A hidden attribute can still be read and written
        // by name.
        EXPECT_EQ(probe.setAttributeValue(c.name, 5), c.setAnswer);
        VVValue value;
        EXPECT_EQ(probe.getAttributeValue(c.name, value), kVVErrNone);
        EXPECT_EQ(value, VVValue(c.setAnswer == kVVErrNone ? 5 : 3));
    }
}

TEST_F(VVObjectBaseTest, MarkingAnUnknownNameAnswersTheRegistrationsCode) {
    struct Case {
        const char* label;
        VVErr (VVObjectBase::*mark)(VVSymbol);
        const char* name;
    };
    // The name io exists as a message only, and level as an attribute only. These cases would
    // succeed if a marking call searched the wrong table, or both tables.
    const Case cases[] = {
        {"hideAttribute of a missing name", &VVObjectBase::hideAttribute, "missing"},
        {"hideAttribute of a message", &VVObjectBase::hideAttribute, "io"},
        {"makeAttributeReadOnly of a missing name", &VVObjectBase::makeAttributeReadOnly,
         "missing"},
        {"hideMessage of a missing name", &VVObjectBase::hideMessage, "missing"},
        {"hideMessage of an attribute", &VVObjectBase::hideMessage, "level"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MarkedProbe probe{VVValue()};
        EXPECT_EQ((probe.*c.mark)(c.name), kVVErrValueNotFound);
        // The failed call must not have hidden or created anything: the one attribute and all five
        // messages are still listed.
        EXPECT_EQ(listedNames(probe, false), std::vector<std::string>{"level"});
        EXPECT_EQ(listedNames(probe, true).size(), 5u);
    }
}

TEST_F(VVObjectBaseTest, MessageHiddenPropertyReadsTheFirstElementAsAnInt) {
    struct Case {
        const char* label;
        VVValue value;
        bool hidden;
    };
    // The value is converted to an int and hidden means not zero: 0.7 is cut to 0, 2.5 to 2, and a
    // symbol counts as 0. For 2^32 the low 32 bits are all zero, so it reads as 0 although the
    // number itself is not.
    const Case cases[] = {
        {"int 1", VVValue(1), true},
        {"int 0", VVValue(0), false},
        {"float 0.7", VVValue(0.7), false},
        {"float 2.5", VVValue(2.5), true},
        {"true", VVValue(true), true},
        {"symbol", VVValue(VVSymbol("x")), false},
        {"int64 2^32", VVValue(std::int64_t{1} << 32), false},
    };
    // The method is left empty because this record is never sent; only its properties are used.
    VVMessage record("m", kVVMessageDefaultFlags, VVMessageMethod());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(kVVErrNone, record.sethidden(c.value));
        EXPECT_EQ(record.isHidden(), c.hidden);
    }
    // Set to hidden first, because the last case above left it visible; otherwise the empty value
    // would have nothing to change.
    EXPECT_EQ(kVVErrNone, record.sethidden(VVValue(1)));
    EXPECT_EQ(kVVErrNone, record.sethidden(VVValue()));
    EXPECT_FALSE(record.isHidden());
    // A value that is not a symbol is accepted without an error, but the description then reads as
    // the default symbol.
    EXPECT_EQ(kVVErrNone, record.setdescription(VVValue(3)));
    EXPECT_EQ(record.description(), VVSymbol());
}

//==============================================================================
// Observers.

TEST_F(VVObjectBaseTest, ObserversAreKeptOnceAndUnregisteredOnce) {
    VVObject subject("test.probe");
    VVObject observer("test.listener");
    auto* listener = static_cast<Listener*>(observer.instance());
    EXPECT_EQ(subject.registerObserverForNotifications(observer), kVVErrNone);
    // The second registration succeeds without adding an entry. A second entry would show in the
    // size, in the reference count and as a second delivery below.
    EXPECT_EQ(subject.registerObserverForNotifications(observer), kVVErrNone);
    EXPECT_EQ(subject.instance()->getObservers().getSize(), 1u);
    // One reference belongs to the local handle and one to the subject's list.
    EXPECT_EQ(observer.instance()->getReferenceCount(), 2u); // the list holds a handle

    VVValue value(4.5);
    EXPECT_EQ(subject.instance()->sendNotification("changed", value), kVVErrNone);
    ASSERT_EQ(listener->received.size(), 1u);
    EXPECT_EQ(listener->received[0], VVValue(4.5));

    EXPECT_EQ(subject.unregisterObserverForNotifications(observer), kVVErrNone);
    // The first call removed the only entry, so the second finds nothing. This also shows that two
    // registrations do not need two removals.
    EXPECT_EQ(subject.unregisterObserverForNotifications(observer), kVVErrValueNotFound);
    EXPECT_EQ(observer.instance()->getReferenceCount(), 1u);
    EXPECT_EQ(kVVErrNone, subject.instance()->sendNotification("changed", value));
    // Still the one notification from before: after unregistering, the subject sends without error
    // but reaches nobody.
    EXPECT_EQ(listener->received.size(), 1u);
}

TEST_F(VVObjectBaseTest, ObserverThatIsNotValidReceivesNothing) {
    VVObject subject("test.probe");
    // Made without the registry: never valid.
    Listener* loose = new Listener(VVValue());
    // The object now has two references, one from its construction and one from this handle. After
    // the release below the handle alone keeps it alive, so loose may be read only while observer
    // exists.
    VVObject observer(loose);
    VVObjectBase* raw = loose;
    EXPECT_EQ(kVVErrNone,
              VVObjectBaseRelease(&raw)); // drop the construction reference; the handle keeps it
    ASSERT_FALSE(observer.valid());
    // An observer that is not valid can still be registered without an error; it is passed over
    // when a notification is sent.
    EXPECT_EQ(kVVErrNone, subject.registerObserverForNotifications(observer));
    VVValue value(1);
    EXPECT_EQ(kVVErrNone, subject.instance()->sendNotification("changed", value));
    EXPECT_TRUE(loose->received.empty());
}

TEST_F(VVObjectBaseTest, ObserverMayUnregisterItselfDuringANotification) {
    VVObject subject("test.probe");
    VVObject first("test.listener");
    VVObject second("test.listener");
    // Each listener needs the subject to unregister from. The subject is declared first and so
    // destroyed last, which keeps these plain pointers good.
    static_cast<Listener*>(first.instance())->subject = subject.instance();
    static_cast<Listener*>(second.instance())->subject = subject.instance();
    EXPECT_EQ(kVVErrNone, subject.registerObserverForNotifications(first));
    EXPECT_EQ(kVVErrNone, subject.registerObserverForNotifications(second));
    VVValue value(1);
    // Each observer removes itself while the subject is still going through its observers. If the
    // first removal shifted the second observer into a place already visited, the second would be
    // skipped and its count would be 0.
    EXPECT_EQ(subject.instance()->sendNotification("leave", value), kVVErrNone);
    EXPECT_EQ(static_cast<Listener*>(first.instance())->received.size(), 1u);
    EXPECT_EQ(static_cast<Listener*>(second.instance())->received.size(), 1u);
    EXPECT_TRUE(subject.instance()->getObservers().isEmpty());
}

TEST_F(VVObjectBaseTest, DestroyingASubjectReleasesItsObservers) {
    VVObject observer("test.listener");
    {
        // The inner scope ends the subject's life while the observer lives on, so the count must
        // fall from 2 back to 1 when the list is destroyed.
        VVObject subject("test.probe");
        EXPECT_EQ(kVVErrNone, subject.registerObserverForNotifications(observer));
        EXPECT_EQ(observer.instance()->getReferenceCount(), 2u);
    }
    EXPECT_EQ(observer.instance()->getReferenceCount(), 1u);
}

//==============================================================================
// Logs.

TEST_F(VVObjectBaseTest, LogsPrefixTheClassNameAndKeepPercentSigns) {
    VVLogCapture capture;
    VVObject probe("test.probe");
    // The percent sign arrives as an argument. It would be damaged if the finished text were used
    // as a format string again when the prefix is added.
    EXPECT_EQ(kVVErrNone, probe.instance()->logError("%s", "100% done\n"));
    // Constructed directly and not through the registry, so it has no class name and the
    // replacement text is used in its prefix.
    Probe loose{VVValue()};
    EXPECT_EQ(kVVErrNone, loose.logWarning("x=%d\n", 3));
    EXPECT_EQ(capture.writes(), (std::vector<std::string>{"test.probe : 100% done\n",
                                                          "<class name not available> : x=3\n"}));
}

TEST_F(VVObjectBaseTest, LogTextIsCutToItsBuffer) {
    VVLogCapture capture;
    Probe loose{VVValue()};
    const std::string longText(5000, 'a');
    EXPECT_EQ(kVVErrNone, loose.logMessage("%s", longText.c_str()));
    const std::string prefix = "<class name not available> : ";
    ASSERT_EQ(capture.writes().size(), 1u);
    // Of the 5000 characters 3999 remain, and the prefix comes on top of them, so the limit
    // applies to the message text alone. The cut text is still written, in a single write, and
    // logMessage answers kVVErrNone.
    EXPECT_EQ(capture.writes()[0], prefix + std::string(3999, 'a'));
}

TEST_F(VVObjectBaseTest, DebugLogIsWrittenOnlyWhileDebugBasicIsSet) {
    VVLogCapture capture;
    Probe loose{VVValue()};
    // While the setting is off, the call writes nothing but still answers kVVErrNone, so callers
    // need not check the setting themselves.
    EXPECT_EQ(kVVErrNone, loose.logDebug("quiet\n"));
    EXPECT_TRUE(capture.writes().empty());
    EXPECT_EQ(kVVErrNone, vvEnvironment->setAttributeValue("debugBasic", 1));
    EXPECT_EQ(kVVErrNone, loose.logDebug("loud\n"));
    EXPECT_EQ(capture.writes(), std::vector<std::string>{"<class name not available> : loud\n"});
}

TEST_F(VVObjectBaseTest, DebugMessagingLogsEachRegistration) {
    // Must be set before the probe is built, since the registrations to be logged happen in its
    // constructor. The capture starts after this call, so it holds nothing that changing the
    // setting may write.
    EXPECT_EQ(kVVErrNone, vvEnvironment->setAttributeValue("debugMessaging", 1));
    VVLogCapture capture;
    Probe loose{VVValue()};
    const std::vector<std::string> writes = capture.writes();
    ASSERT_EQ(writes.size(), 5u);
    // The count in the text is taken before the message is added, so the first line says 0 and the
    // second says 1.
    EXPECT_EQ(writes[0], "<class name not available> : Registering Message 'io' with flags = 0, "
                         "message count for this object is now 0\n");
    EXPECT_EQ(writes[1], "<class name not available> : Registering Message 'none' with flags = 1, "
                         "message count for this object is now 1\n");
}

//==============================================================================
// The in-use guard.

TEST_F(VVObjectBaseTest, InUseGuardCountsValidObjectsAndRefusesInvalidOnesUntouched) {
    VVObject valid("test.probe");
    {
        VVObjectInUse use(*valid.instance());
        EXPECT_TRUE(use);
        EXPECT_EQ(valid.instance()->getInUseCount(), 1);
        // Guards on the same object add up to 2, and leaving the scope takes both away again,
        // which brings the count to 0.
        VVObjectInUse nested(*valid.instance());
        EXPECT_EQ(valid.instance()->getInUseCount(), 2);
    }
    EXPECT_EQ(valid.instance()->getInUseCount(), 0);

    Probe invalid{VVValue()};
    {
        // A guard on an object that is not valid must neither add to the count nor take from it
        // later. The check after the scope would find -1 if its destructor subtracted anyway.
        VVObjectInUse use(invalid);
        EXPECT_FALSE(use.isValid());
        EXPECT_EQ(invalid.getInUseCount(), 0);
    }
    EXPECT_EQ(invalid.getInUseCount(), 0);
}

} // namespace
