/*
 * Drives an application manager through its messages and its direct methods, and checks the answer
 * code, the state left behind, the log text and the notifications sent. An application enters by
 * the local or the distant message, is looked up by name or by address, and leaves by the release
 * message. Observers registered under a name hear when an application takes or loses that name.
 * The manager is published in one global pointer shared by the tests, so a manager left alive by
 * one test would upset the start of the next. The two last tests therefore build their own
 * managers to follow that pointer and the freeing of held objects.
 */
#include "VVApplicationManager.h"

#include <gtest/gtest.h>

#include <string>

#include "VVApplication.h"
#include "VVLogCapture.h"
#include "VVMessage.h"
#include "VVModularTestSupport.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"

namespace {

const VVSymbol kLocal("ApplicationInstantiateLocal");
const VVSymbol kDistant("ApplicationInstantiateDistant");
const VVSymbol kRename("ApplicationRename");
const VVSymbol kRelease("ApplicationRelease");
const VVSymbol kFind("ApplicationFind");

// Googletest builds a new fixture object for each test, so every test here starts with its own
// manager and no applications. The assertion in SetUp also proves that no earlier manager is still
// alive: a living first one keeps the published pointer, and the comparison with the new instance
// would fail.
class VVApplicationManagerTest : public ::testing::Test {
protected:
    // Runs once, before the first SetUp, because the manager is created by its class name and the
    // classes must be registered by then.
    static void SetUpTestSuite() { VVStartModularForTests(nullptr, &VVProbe::registerClasses); }
    void SetUp() override {
        manager = VVObject(VVSymbol("ApplicationManager"));
        ASSERT_EQ(VVModularApplicationManager, manager.instance());
    }
    // The cast is unchecked; it holds because SetUp created the object under the name
    // ApplicationManager. Tests use this for calls made straight on the class, and send() for
    // those that must pass through the message table.
    VVApplicationManager& get() { return *static_cast<VVApplicationManager*>(manager.instance()); }
    VVErr send(VVSymbol message, const VVValue& input, VVValue& output) {
        return manager.send(message, input, output);
    }
    // For calls where only the answer code matters; the output is dropped on return, and with it
    // any reference it held to an application.
    VVErr send(VVSymbol message, const VVValue& input) {
        VVValue output;
        return manager.send(message, input, output);
    }
    VVObject manager;
};

/// The flags of the received notifications, checking their shape: exactly
/// [name, application, flag, the observer itself].
std::vector<int> flagsOf(const VVRecorder& recorder, VVSymbol name) {
    std::vector<int> flags;
    for (const VVValue& v : recorder.received) {
        EXPECT_EQ(v.size(), 4u);
        // EXPECT_EQ records a failure but does not leave the function, so this skip keeps v[0] to
        // v[3] from being read on a shorter value. The skipped entry also makes the returned list
        // shorter than the one the caller expects.
        if (v.size() != 4)
            continue;
        EXPECT_EQ(v[0].symbol(), name);
        EXPECT_EQ(v[2].type(), kVVDataTypeInt8);
        // Compares instance addresses: the last element has to be the very observer that received
        // the notification, not just an equal one.
        EXPECT_EQ(v[3].pointer(), recorder.object().instance());
        flags.push_back(v[2].as<int>());
    }
    return flags;
}

} // namespace

TEST_F(VVApplicationManagerTest, InstantiatesTheLocalApplicationOnce) {
    VVRecorder observer;
    // The observer is registered under the name before any application bears it. Observers belong
    // to the name and not to an application, which is how this one can hear the instantiation
    // itself.
    ASSERT_EQ(VVApplicationManagerAddApplicationObserver(VVSymbol("A"), observer.object()),
              kVVErrNone);
    VVLogCapture log;
    VVValue output;
    ASSERT_EQ(send(kLocal, VVValue(VVSymbol("A")), output), kVVErrNone);
    VVApplication* app = applicationOf(output);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(output.size(), 1u);
    EXPECT_NE(log.text().find("A application instantiated\n"), std::string::npos);
    // ASSERT and not EXPECT, since received[0] is indexed just below.
    ASSERT_EQ(observer.received.size(), 1u);
    EXPECT_EQ(flagsOf(observer, VVSymbol("A")), std::vector<int>{kVVAppNotifyInstantiated});
    EXPECT_EQ(observer.received[0][1].pointer(), app);

    EXPECT_EQ(app->getApplicationName(), VVSymbol("A"));
    EXPECT_EQ(app->getDirectory()->getName(), VVSymbol("A"));
    // The application is itself the object held at the root node of its own directory.
    EXPECT_EQ(app->getDirectory()->getRoot()->getObject().instance(), app);
    EXPECT_EQ(get().getApplicationLocal(), app);
    EXPECT_EQ(get().findApplication(VVSymbol("A")), app);
    // An address without an application part, such as /x/y, resolves to the local application.
    // A:/x names it outright, and B:/x gives null rather than falling back on the local one.
    EXPECT_EQ(get().findApplicationFrom(VVAddress("/x/y")), app);
    EXPECT_EQ(get().findApplicationFrom(VVAddress("A:/x")), app);
    EXPECT_EQ(get().findApplicationFrom(VVAddress("B:/x")), nullptr);
    EXPECT_EQ(get().findApplicationDirectoryFrom(VVAddress("/x")), app->getDirectory());
    VVValue localName;
    EXPECT_EQ(manager.instance()->getAttributeValue(VVSymbol("applicationLocalName"), localName),
              kVVErrNone);
    EXPECT_EQ(localName, VVValue(VVSymbol("A")));

    // A second local application is refused whatever its name, silently.
    log.reset();
    EXPECT_EQ(send(kLocal, VVValue(VVSymbol("B"))), kVVErrGeneric);
    // The name A is in use here too, yet nothing is logged, whereas a name clash met with the
    // local slot empty is. The occupied slot is thus what decides first, before the name is looked
    // at.
    EXPECT_EQ(send(kLocal, VVValue(VVSymbol("A"))), kVVErrGeneric);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(get().findApplication(VVSymbol("B")), nullptr);
}

TEST_F(VVApplicationManagerTest, RefusesMalformedInputsAndNamesInUse) {
    // The three shapes are an empty value, a number and two symbols. Instantiating and releasing
    // take exactly one symbol, so each of them is refused.
    const VVValue malformed[] = {VVValue(), VVValue(3), VVValue(VVSymbol("a"), VVSymbol("b"))};
    for (const VVValue& input : malformed) {
        EXPECT_EQ(send(kLocal, input), kVVErrGeneric);
        EXPECT_EQ(send(kDistant, input), kVVErrGeneric);
        EXPECT_EQ(send(kRelease, input), kVVErrGeneric);
    }
    ASSERT_EQ(send(kDistant, VVValue(VVSymbol("D"))), kVVErrNone);
    VVApplication* distant = static_cast<VVApplication*>(get().findApplication(VVSymbol("D")));
    // An application made by the distant message has the type mirror, the type on which attribute
    // caching depends.
    EXPECT_EQ(distant->getType(), kVVSym_mirror);

    VVLogCapture log;
    // The local slot is free this time, so the refusal comes from the name alone and is logged.
    // The lines below check that the failed call neither filled the slot nor replaced the distant
    // application under its name.
    EXPECT_EQ(send(kLocal, VVValue(VVSymbol("D"))), kVVErrGeneric);
    EXPECT_NE(log.text().find("D application already exists\n"), std::string::npos);
    EXPECT_EQ(get().getApplicationLocal(), nullptr);
    EXPECT_EQ(get().findApplication(VVSymbol("D")), distant);
}

TEST_F(VVApplicationManagerTest, RenameNotifiesTheOldNameThenTheNew) {
    ASSERT_EQ(send(kLocal, VVValue(VVSymbol("A"))), kVVErrNone);
    VVObjectBase* app = get().findApplication(VVSymbol("A"));
    VVRecorder oldObserver;
    VVRecorder newObserver;
    VVRecorder bothNames; // sees the order: the old name first, then the new
    // The observers are added after the instantiation, so the only notifications they can hold are
    // those of the rename.
    EXPECT_EQ(kVVErrNone, get().addApplicationObserver(VVSymbol("A"), oldObserver.object()));
    EXPECT_EQ(kVVErrNone, get().addApplicationObserver(VVSymbol("B"), newObserver.object()));
    EXPECT_EQ(kVVErrNone, get().addApplicationObserver(VVSymbol("A"), bothNames.object()));
    EXPECT_EQ(kVVErrNone, get().addApplicationObserver(VVSymbol("B"), bothNames.object()));

    // Writing the name attribute is enough to make the manager rename: it moves its entry, renames
    // the directory and tells the observers. No ApplicationRename message is sent by the test.
    ASSERT_EQ(app->setAttributeValue(kVVSym_name, VVValue(VVSymbol("B"))), kVVErrNone);
    EXPECT_EQ(flagsOf(oldObserver, VVSymbol("A")), std::vector<int>{kVVAppNotifyReleased});
    EXPECT_EQ(flagsOf(newObserver, VVSymbol("B")), std::vector<int>{kVVAppNotifyInstantiated});
    ASSERT_EQ(bothNames.received.size(), 2u);
    // The same application pointer comes with both notifications; only the name and the flag
    // differ. The flag is written as std::int8_t because the notification carries it as an 8-bit
    // integer, as flagsOf checks.
    EXPECT_EQ(bothNames.received[0],
              VVValue(VVSymbol("A"), static_cast<void*>(app), std::int8_t{kVVAppNotifyReleased},
                      static_cast<void*>(bothNames.object().instance())));
    EXPECT_EQ(bothNames.received[1],
              VVValue(VVSymbol("B"), static_cast<void*>(app), std::int8_t{kVVAppNotifyInstantiated},
                      static_cast<void*>(bothNames.object().instance())));
    EXPECT_EQ(get().findApplication(VVSymbol("A")), nullptr);
    EXPECT_EQ(get().findApplication(VVSymbol("B")), app);
    EXPECT_EQ(static_cast<VVApplication*>(app)->getDirectory()->getName(), VVSymbol("B"));

    // To its own name: refused and logged; from an unknown name: silent, nobody told.
    VVLogCapture log;
    // The input is [old name, new name]. The new name B is taken, if only by the application being
    // renamed, so it counts as a clash.
    EXPECT_EQ(send(kRename, VVValue(VVSymbol("B"), VVSymbol("B"))), kVVErrGeneric);
    EXPECT_NE(log.text().find("B application already exists\n"), std::string::npos);
    log.reset();
    // Emptied so that the check after the next call sees only what that call sent, not the
    // notifications of the successful rename.
    oldObserver.received.clear();
    newObserver.received.clear();
    EXPECT_EQ(send(kRename, VVValue(VVSymbol("nobody"), VVSymbol("A"))), kVVErrGeneric);
    EXPECT_EQ(log.text(), "");
    EXPECT_TRUE(oldObserver.received.empty());
    // One symbol is not enough: the new name is missing.
    EXPECT_EQ(send(kRename, VVValue(VVSymbol("B"))), kVVErrGeneric);
}

TEST_F(VVApplicationManagerTest, RenameThatClashesLeavesTheApplicationItsName) {
    ASSERT_EQ(send(kLocal, VVValue(VVSymbol("A"))), kVVErrNone);
    ASSERT_EQ(send(kDistant, VVValue(VVSymbol("B"))), kVVErrNone);
    auto* b = static_cast<VVApplication*>(get().findApplication(VVSymbol("B")));
    // B asks for the name A, held by the local application. The name lives in the attribute, in
    // the directory and in the manager's table, and the checks below read all three, because a
    // half-done rename would leave them disagreeing.
    EXPECT_EQ(b->setAttributeValue(kVVSym_name, VVValue(VVSymbol("A"))), kVVErrGeneric);
    VVValue name;
    EXPECT_EQ(kVVErrNone, b->getAttributeValue(kVVSym_name, name));
    EXPECT_EQ(name, VVValue(VVSymbol("B")));
    EXPECT_EQ(b->getDirectory()->getName(), VVSymbol("B"));
    EXPECT_EQ(get().findApplication(VVSymbol("B")), b);
    EXPECT_NE(get().findApplication(VVSymbol("A")), b);
}

TEST_F(VVApplicationManagerTest, ReleaseEmptiesTheLocalSlot) {
    ASSERT_EQ(send(kLocal, VVValue(VVSymbol("A"))), kVVErrNone);
    VVRecorder observer;
    EXPECT_EQ(kVVErrNone, get().addApplicationObserver(VVSymbol("A"), observer.object()));
    VVLogCapture log;
    ASSERT_EQ(send(kRelease, VVValue(VVSymbol("A"))), kVVErrNone);
    EXPECT_NE(log.text().find("A application released\n"), std::string::npos);
    EXPECT_EQ(flagsOf(observer, VVSymbol("A")), std::vector<int>{kVVAppNotifyReleased});
    EXPECT_EQ(get().getApplicationLocal(), nullptr);
    VVValue local;
    // This overload reports an empty slot by its answer code, where the one without an argument
    // returns null.
    EXPECT_EQ(get().getApplicationLocal(local), kVVErrGeneric);
    // With the slot empty, an address without an application part has nothing to resolve to.
    EXPECT_EQ(get().findApplicationFrom(VVAddress("/x")), nullptr);
    EXPECT_EQ(get().findApplication(VVSymbol("A")), nullptr);

    log.reset();
    // The first release removed the entry, so the same message now answers that the name is not
    // found, and logs it, instead of calling the input malformed.
    EXPECT_EQ(send(kRelease, VVValue(VVSymbol("A"))), kVVErrValueNotFound);
    EXPECT_NE(log.text().find("A application doesn't exist\n"), std::string::npos);
    // A new local application under another name is accepted, which shows that the release really
    // freed the slot.
    EXPECT_EQ(send(kLocal, VVValue(VVSymbol("C"))), kVVErrNone);
    EXPECT_NE(get().getApplicationLocal(), nullptr);
}

TEST_F(VVApplicationManagerTest, FindReadsTheFirstElementOnly) {
    ASSERT_EQ(send(kDistant, VVValue(VVSymbol("D"))), kVVErrNone);
    VVValue output;
    // The 3 and the x after the name are ignored, where instantiating or releasing would refuse an
    // input of several elements.
    EXPECT_EQ(send(kFind, VVValue(VVSymbol("D"), 3, VVSymbol("x")), output), kVVErrNone);
    EXPECT_EQ(applicationOf(output), get().findApplication(VVSymbol("D")));
    // An unknown symbol answers that the value was not found, while an empty input or a number is
    // malformed and gives the generic error.
    EXPECT_EQ(send(kFind, VVValue(VVSymbol("E")), output), kVVErrValueNotFound);
    EXPECT_EQ(send(kFind, VVValue(), output), kVVErrGeneric);
    EXPECT_EQ(send(kFind, VVValue(2), output), kVVErrGeneric);
    VVValue names;
    EXPECT_EQ(kVVErrNone,
              manager.instance()->getAttributeValue(VVSymbol("applicationNames"), names));
    EXPECT_EQ(names, VVValue(VVSymbol("D")));
}

TEST_F(VVApplicationManagerTest, ObserversAreKeptOncePerName) {
    const VVObject none;
    // With no observer under the name, notifying is an error and not a silent success. The empty
    // object stands in for the application, since these checks need none.
    EXPECT_EQ(get().notifyApplicationObservers(VVSymbol("A"), none, kVVAppNotifyInstantiated),
              kVVErrGeneric);
    VVRecorder first;
    VVRecorder second;
    EXPECT_EQ(kVVErrNone, get().addApplicationObserver(VVSymbol("A"), first.object()));
    // Adding the same observer again succeeds but stores nothing more. Were it kept twice, the
    // single notification below would give first two flags, and its second removal would succeed
    // too.
    EXPECT_EQ(kVVErrNone, get().addApplicationObserver(VVSymbol("A"), first.object()));
    EXPECT_EQ(kVVErrNone, get().addApplicationObserver(VVSymbol("A"), second.object()));
    EXPECT_EQ(get().notifyApplicationObservers(VVSymbol("A"), none, kVVAppNotifyProtocolStarted),
              kVVErrNone);
    EXPECT_EQ(flagsOf(first, VVSymbol("A")), std::vector<int>{kVVAppNotifyProtocolStarted});
    EXPECT_EQ(flagsOf(second, VVSymbol("A")), std::vector<int>{kVVAppNotifyProtocolStarted});
    EXPECT_EQ(get().notifyApplicationObservers(VVSymbol("B"), none, kVVAppNotifyInstantiated),
              kVVErrGeneric);

    EXPECT_EQ(get().removeApplicationObserver(VVSymbol("A"), first.object()), kVVErrNone);
    EXPECT_EQ(get().removeApplicationObserver(VVSymbol("A"), first.object()), kVVErrValueNotFound);
    EXPECT_EQ(get().removeApplicationObserver(VVSymbol("A"), second.object()), kVVErrNone);
    // The last one gone, the name has no entry left.
    EXPECT_EQ(get().removeApplicationObserver(VVSymbol("A"), second.object()), kVVErrValueNotFound);
    EXPECT_EQ(get().notifyApplicationObservers(VVSymbol("A"), none, kVVAppNotifyInstantiated),
              kVVErrGeneric);
}

TEST_F(VVApplicationManagerTest, HasTheFullMessageTable) {
    struct Row {
        const char* name;
        bool hidden;
        // Set for the rows whose message is also sent below with a plain symbol, to check that it
        // answers the generic error.
        bool answersGenericForNow;
    };
    const Row rows[] = {
        {"ApplicationInstantiateLocal", false, false},
        {"ApplicationInstantiateDistant", false, false},
        {"ApplicationRename", true, false},
        {"ApplicationRelease", false, false},
        {"ApplicationFind", false, false},
        {"ApplicationDiscover", true, false},
        {"ApplicationDiscoverAll", true, false},
        {"ApplicationGet", true, false},
        {"ApplicationSet", true, false},
        {"ApplicationListen", true, false},
        {"ApplicationListenAnswer", true, false},
        {"ProtocolInstantiate", false, false},
        {"ProtocolRelease", false, false},
        {"ProtocolFind", false, false},
        {"ProtocolScan", false, false},
        {"ProtocolRun", false, false},
        {"ProtocolStop", false, false},
        {"WriteAsXml", true, true},
        {"ReadFromXml", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VVMessage* message = nullptr;
        // Must stop the test on failure, as message would stay null and is dereferenced on the
        // next line.
        ASSERT_EQ(manager.instance()->findMessage(VVSymbol(row.name), &message), kVVErrNone);
        EXPECT_EQ(message->isHidden(), row.hidden);
        if (row.answersGenericForNow) {
            EXPECT_EQ(send(VVSymbol(row.name), VVValue(VVSymbol("x"))), kVVErrGeneric);
        }
    }
    VVValue pointer;
    ASSERT_EQ(manager.instance()->getAttributeValue(VVSymbol("applications"), pointer), kVVErrNone);
    // The attribute hands out the manager's table as a raw pointer and not as a list of names;
    // applicationNames gives those. It can be read but not replaced.
    EXPECT_EQ(pointer[0].type(), kVVDataTypePointer);
    EXPECT_EQ(manager.instance()->setAttributeValue(VVSymbol("applications"), VVValue(1)),
              kVVErrReadOnly);
}

//==============================================================================
// The published manager.

TEST(VVApplicationManagerPublicationTest, ATemporaryManagerNeverUnpublishesTheFirst) {
    VVStartModularForTests(nullptr, &VVProbe::registerClasses);
    // Plain TEST is used because the fixture would already have published a manager. This test
    // needs the pointer to start out null.
    ASSERT_EQ(VVModularApplicationManager, nullptr);
    // Held by a unique_ptr so that it can be released in the middle of the test while the second
    // manager lives on.
    auto first = std::make_unique<VVObject>(VVSymbol("ApplicationManager"));
    ASSERT_EQ(VVModularApplicationManager, first->instance());
    {
        const VVObject temporary(VVSymbol("ApplicationManager"));
        EXPECT_EQ(VVModularApplicationManager, first->instance());
    }
    EXPECT_EQ(VVModularApplicationManager, first->instance());

    // A start-up retry makes a second manager, then releases the first: the
    // second is published from then on.
    const VVObject second(VVSymbol("ApplicationManager"));
    first.reset();
    EXPECT_EQ(VVModularApplicationManager, second.instance());
}

TEST(VVApplicationManagerPublicationTest, ReleasingAnApplicationFreesItsWholeNamespace) {
    VVStartModularForTests(nullptr, &VVProbe::registerClasses);
    // Registered below with the application and with each node object, so its list grows by one
    // for each of them that is freed.
    VVRecorder freed("objectFreeing");
    const VVObject manager(VVSymbol("ApplicationManager"));
    VVValue output;
    ASSERT_EQ(manager.send(kLocal, VVValue(VVSymbol("L")), output), kVVErrNone);
    VVObject app = static_cast<VVObject>(output[0]);
    // The output still refers to the application. This and the reset of app below drop the test's
    // own references, so that the manager's is what keeps it alive.
    output.clear();
    EXPECT_EQ(kVVErrNone, app.registerObserverForNotifications(freed.object()));
    // The address /a/b comes twice on purpose: the second object is accepted as well and must be
    // freed like the others.
    const char* addresses[] = {"/a", "/a/b", "/a/b", "/c"};
    for (const char* address : addresses) {
        VVObject info(VVSymbol("NodeInfo"));
        EXPECT_EQ(kVVErrNone, info.registerObserverForNotifications(freed.object()));
        VVValue registered;
        ASSERT_EQ(
            app.send(VVSymbol("ObjectRegister"), VVValue(VVSymbol(address), info), registered),
            kVVErrNone);
    }
    app = VVObject();
    // Nothing has been freed yet, although info, registered and app are gone: the application
    // holds its node objects and the manager holds the application.
    ASSERT_TRUE(freed.received.empty());
    ASSERT_EQ(manager.send(kRelease, VVValue(VVSymbol("L")), output), kVVErrNone);
    EXPECT_EQ(freed.received.size(), 5u); // the application and its four node objects

    // A manager going away with applications still held frees them too.
    VVRecorder alsoFreed("objectFreeing");
    {
        const VVObject other(VVSymbol("ApplicationManager"));
        // This manager is not the published one, as the first is still alive, yet it instantiates
        // and owns applications all the same.
        ASSERT_EQ(other.send(kDistant, VVValue(VVSymbol("D")), output), kVVErrNone);
        EXPECT_EQ(
            static_cast<VVObject>(output[0]).registerObserverForNotifications(alsoFreed.object()),
            kVVErrNone);
        // Without this, output would keep the application alive after its manager is destroyed at
        // the closing brace, and the count below would be 0.
        output.clear();
    }
    EXPECT_EQ(alsoFreed.received.size(), 1u);
}
