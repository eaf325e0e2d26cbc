/*
 * Exercises the shared vvEnvironment: its attributes and debug gate, the class registry with its
 * tags, instance creation, and reference counting up to the freeing of an object. The suite's
 * set-up makes the environment if there is none and registers three local classes, which serve as
 * plain subjects and as observers. These count their living instances in static counters or keep
 * what they receive in fields and a shared journal, and the tests compare those with what they
 * expect. Registrations stay in place from one test to the next, so tests use class names and tags
 * of their own and measure living counts against a value read at their start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "VVClass.h"
#include "VVEnvironment.h"
#include "VVHash.h"
#include "VVLogCapture.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

// Sent to an object's observers when its last reference is released; both observer classes below
// bind a method to it.
const VVSymbol kObjectFreeing("objectFreeing");

/// A plain registered class that remembers its arguments.
class Plain : public VVObjectBase {
public:
    // In arguments(arguments) the outer name is the field and the inner one the parameter, so the
    // field gets its own copy of what the creator passed.
    explicit Plain(const VVValue& arguments) : VVObjectBase(arguments), arguments(arguments) {
        ++sLiving;
    }
    ~Plain() override { --sLiving; }
    // Has the signature the registry stores for a class: it returns a new object as a raw pointer,
    // and the caller takes it over.
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) { return new Plain(arguments); }
    // Returning null is not an error to createInstance: it answers kVVErrNone and leaves the
    // caller's pointer as it was.
    static VVObjectBase* instantiateNull(VVSymbol, VVValue) { return nullptr; }
    // Throws before any object exists, so createInstance has to turn the exception into
    // kVVErrAllocFailed and a log line.
    static VVObjectBase* instantiateThrowing(VVSymbol, VVValue) {
        throw std::runtime_error("constructor failed");
    }

    VVValue arguments;
    // Goes up in the constructor and down in the destructor, so a test can tell that an object was
    // really deleted, and deleted once, without touching its memory.
    static inline int sLiving = 0;
};

/// An observer that records each "objectFreeing" and may release the handle
/// it carries, or the raw pointer, to show they do not free twice.
class FreeingWatcher : public VVObjectBase {
public:
    explicit FreeingWatcher(const VVValue& arguments) : VVObjectBase(arguments) {
        checkSetUp(registerMessage(kObjectFreeing, &FreeingWatcher::objectFreeing));
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new FreeingWatcher(arguments);
    }

    // Expects the subject as a handle in a one-element input. It notes whether the subject still
    // counts as valid, then, if asked, references and releases it several times to show that a
    // subject already being freed is not freed again.
    VVErr objectFreeing(const VVValue& input, VVValue&) {
        ++count;
        // The size is tested first, so that input[0] is not read from an empty value.
        if (input.size() == 1 && input[0].type() == kVVDataTypeObject) {
            VVObject handle = input[0];
            freedWasValid = handle.valid();
            if (releaseCarriedHandle) {
                // Releases work on local copies of the pointer, because a release may set the
                // pointer it is given to null.
                VVObjectBase* raw = handle.instance();
                // Balances the release on the next line: the count goes up by one and comes back
                // down.
                VVObjectBaseReference(raw);
                releaseResult = VVObjectBaseRelease(&raw); // must not free a second time
                // More releases than references: they reach 0 and stop there.
                VVObjectBase* again = handle.instance();
                EXPECT_EQ(kVVErrNone, VVObjectBaseRelease(&again));
                // Taken from the handle again, since the release before may have changed the local
                // pointer.
                again = handle.instance();
                extraRelease = VVObjectBaseRelease(&again);
            }
        }
        return kVVErrNone;
    }

    int count = 0;
    // Starts as true, so a test that expects false passes only if the notification arrived and
    // found the subject invalid.
    bool freedWasValid = true;
    bool releaseCarriedHandle = false;
    // Both results start as an error, so kVVErrNone in the test proves that the releases were
    // carried out.
    VVErr releaseResult = kVVErrGeneric;
    VVErr extraRelease = kVVErrGeneric;
};

/// An observer that writes "<tag>:<message>" for each "ping" and
/// "objectFreeing" it receives into a shared journal. On "ping" it may
/// release a reference it holds on the notifying object: the last one, when
/// the test hands it over.
class Relay : public VVObjectBase {
public:
    explicit Relay(const VVValue& arguments) : VVObjectBase(arguments) {
        checkSetUp(registerMessage("ping", &Relay::ping));
        checkSetUp(registerMessage(kObjectFreeing, &Relay::objectFreeing));
        ++sLiving;
    }
    ~Relay() override { --sLiving; }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) { return new Relay(arguments); }

    // The journal line is written before the release. If the release drops the subject's last
    // reference, the objectFreeing notifications run inside this call, and their lines must come
    // after "ping".
    VVErr ping(const VVValue&, VVValue&) {
        journal->push_back(tag + ":ping");
        // Releasing the last reference sets held to null, so a further "ping" would release
        // nothing. If other references remained, held would stay set and a second "ping" would
        // release again.
        if (held) {
            EXPECT_EQ(kVVErrNone, VVObjectBaseRelease(&held));
        }
        return kVVErrNone;
    }
    // Journals first, then may leave the subject's observer list while the subject is still going
    // through that list.
    VVErr objectFreeing(const VVValue& input, VVValue&) {
        journal->push_back(tag + ":objectFreeing");
        if (leaveOnFreeing && input.size() == 1) {
            // The handle reaches the subject through the message itself, so a relay needs no
            // pointer of its own to the object it observes.
            VVObject subject = input[0];
            if (subject.instance())
                leaveResult = subject.unregisterObserverForNotifications(VVObject(this));
        }
        return kVVErrNone;
    }

    std::string tag;
    // Borrowed from the test and not owned. It must be set before the first message arrives, as
    // both handlers use it without a null check.
    std::vector<std::string>* journal = nullptr;
    VVObjectBase* held = nullptr; ///< a reference released on "ping"
    bool leaveOnFreeing = false;  ///< unregisters from the subject on "objectFreeing"
    // Keeps the error value unless the relay really tried to unregister, so a test can tell "not
    // tried" from success.
    VVErr leaveResult = kVVErrGeneric;
    static inline int sLiving = 0;
};

// Turns a value into plain strings in the same order, so that a failed comparison prints readable
// text; an empty value gives an empty vector.
std::vector<std::string> textsOf(const VVValue& value) {
    std::vector<std::string> texts;
    for (const VVElement& e : value)
        texts.push_back(e.symbol().c_str());
    return texts;
}

class VVEnvironmentTest : public ::testing::Test {
protected:
    // GoogleTest runs this once before the first test of the suite. Registering a name again also
    // answers kVVErrNone and keeps the first function, so a repeated set-up passes as well.
    static void SetUpTestSuite() {
        // An environment that already exists is kept, as replacing it would lose the classes
        // registered in it.
        if (!vvEnvironment)
            vvEnvironment = new VVEnvironment(VVValue());
        EXPECT_EQ(kVVErrNone, VVClassRegister("env.plain", "env", &Plain::instantiate));
        EXPECT_EQ(kVVErrNone, VVClassRegister("env.null", "env", &Plain::instantiateNull));
        EXPECT_EQ(kVVErrNone, VVClassRegister("env.throwing", "env", &Plain::instantiateThrowing));
        EXPECT_EQ(kVVErrNone, VVClassRegister("env.watcher", "env", &FreeingWatcher::instantiate));
        EXPECT_EQ(kVVErrNone, VVClassRegister("env.relay", "env", &Relay::instantiate));
    }
};

TEST_F(VVEnvironmentTest, GetVersionAnswersExactlyOneSymbol) {
    // Starts with three elements, so equality with a single symbol shows that the answer replaces
    // the old content instead of being appended to it.
    VVValue output(1, 2, 3);
    EXPECT_EQ(vvEnvironment->sendMessage("getVersion", VVValue(7), output), kVVErrNone);
    EXPECT_EQ(output, VVValue(VVSymbol("0.6")));
}

// Holds in whatever order the tests run, because the tests below that change these attributes put
// the starting values back.
TEST_F(VVEnvironmentTest, AttributesStartAsRegistered) {
    struct Case {
        const char* name;
        VVValue expected;
        const char* type;
    };
    const Case cases[] = {
        {"debugBasic", VVValue(false), "boolean"},
        {"debugMessaging", VVValue(false), "boolean"},
        {"sampleRate", VVValue(std::uint32_t{44100}), "uint32"},
        {"benchmarking", VVValue(false), "boolean"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VVValue got;
        EXPECT_EQ(vvEnvironment->getAttributeValue(c.name, got), kVVErrNone);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(vvEnvironment->getAttributeType(c.name), VVSymbol(c.type));
    }
    // The typed accessor and the attribute must report the same rate.
    EXPECT_EQ(vvEnvironment->getSampleRate(), 44100u);
    EXPECT_FALSE(vvEnvironment->isValid()); // made without the registry
}

// Sets each value, reads it back and compares it with the type the attribute stores. 48000.9 is
// cut to 48000 and a symbol becomes 0; 0.4 gives false although it is not zero, so the fraction is
// dropped before the test for truth.
TEST_F(VVEnvironmentTest, SettingsConvertAsDefaultAccessorsDo) {
    struct Case {
        const char* name;
        VVValue set;
        VVValue expected;
    };
    // The order of the rows matters: the last row of each attribute restores its starting value,
    // which the three checks after the loop confirm and other tests rely on.
    const Case cases[] = {
        {"benchmarking", VVValue(1.7), VVValue(true)},
        {"benchmarking", VVValue(0.4), VVValue(false)},
        {"sampleRate", VVValue(48000.9), VVValue(std::uint32_t{48000})},
        {"sampleRate", VVValue(VVSymbol("fast")), VVValue(std::uint32_t{0})},
        {"sampleRate", VVValue(44100), VVValue(std::uint32_t{44100})},
        {"debugMessaging", VVValue(true), VVValue(true)},
        {"debugMessaging", VVValue(), VVValue(false)}, // the default int32 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vvEnvironment->setAttributeValue(c.name, c.set), kVVErrNone);
        VVValue got;
        EXPECT_EQ(vvEnvironment->getAttributeValue(c.name, got), kVVErrNone);
        EXPECT_EQ(got, c.expected);
        // Read after the value was set, to show that setting a value does not change how the
        // setter is called.
        VVAttributeFlags flags{};
        EXPECT_EQ(vvEnvironment->getAttributeSetterFlags(c.name, flags), kVVErrNone);
        EXPECT_EQ(flags, kVVAttributePassAttribute);
    }
    EXPECT_EQ(vvEnvironment->getSampleRate(), 44100u);
    EXPECT_FALSE(vvEnvironment->isBenchmarking());
    EXPECT_FALSE(vvEnvironment->isDebugMessaging());
}

TEST_F(VVEnvironmentTest, DebugGateFollowsDebugBasic) {
    // Must exist before the first VVLogDebug, as it collects what is written during its lifetime.
    VVLogCapture capture;
    VVLogDebug("hidden %d\n", 1);
    EXPECT_EQ(kVVErrNone, vvEnvironment->setAttributeValue("debugBasic", 1));
    VVLogDebug("shown %d\n", 2);
    // Closes the gate again, which the third message needs and which also puts back the starting
    // value for other tests.
    EXPECT_EQ(kVVErrNone, vvEnvironment->setAttributeValue("debugBasic", 0));
    VVLogDebug("hidden %d\n", 3);
    EXPECT_EQ(capture.writes(), std::vector<std::string>{"shown 2\n"});
}

//==============================================================================
// Registration and tags.

/// The tags the record of a registered class holds.
std::vector<std::string> tagsOf(VVSymbol name) {
    VVValue entry;
    // An unknown name gives a text that no expected list contains, so the comparison fails with a
    // clear message instead of reading an empty entry.
    if (vvEnvironment->getClassTable().lookup(name, entry) != kVVErrNone)
        return {"<unregistered>"};
    // The entry's first element is a raw pointer to the class record and the cast is unchecked.
    // Use it for names stored by VVClassRegister or VVClassReplace, not for the malformed "broken"
    // entries another test appends.
    return textsOf(static_cast<VVClass*>(entry[0].pointer())->getTags());
}

TEST_F(VVEnvironmentTest, TagTextSplitsFromTheRight) {
    struct Case {
        const char* name;
        const char* tags;
        std::vector<std::string> expected;
    };
    // Tags come out last first. "x,y ,z" gives "z", then "y" with its blank trimmed, then "x". In
    // " a  ,  b  " the piece after the comma is trimmed to "b", while the leftmost piece keeps its
    // blanks. An empty text gives one empty tag, and "p,,q" keeps the empty part between its
    // commas.
    const Case cases[] = {
        {"tags.two", "test, foundation", {"foundation", "test"}},
        {"tags.blanks", " a  ,  b  ", {"b", " a  "}},
        {"tags.empty", "", {""}},
        {"tags.three", "x,y ,z", {"z", "y", "x"}},
        {"tags.emptyPart", "p,,q", {"q", "", "p"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a class name of its own, since registering a known name would keep the
        // earlier tags.
        ASSERT_EQ(VVClassRegister(c.name, c.tags, &Plain::instantiate), kVVErrNone);
        EXPECT_EQ(tagsOf(c.name), c.expected);
    }
}

TEST_F(VVEnvironmentTest, SecondRegistrationKeepsTheFirstFunctionAndTags) {
    ASSERT_EQ(VVClassRegister("dup.class", "dupA, dupB", &Plain::instantiate), kVVErrNone);
    // The second call answers kVVErrNone although it changes neither the function nor the tags;
    // the checks below tell the difference.
    EXPECT_EQ(VVClassRegister("dup.class", "dupC", &Plain::instantiateNull), kVVErrNone);
    EXPECT_EQ(tagsOf("dup.class"), (std::vector<std::string>{"dupB", "dupA"}));
    VVValue names;
    // The tag "dupC" must not have entered the tag index either, so a search for it finds nothing.
    EXPECT_EQ(vvEnvironment->getClassNamesWithTags(names, VVValue(VVSymbol("dupC"))),
              kVVErrValueNotFound);
    // Had the second function taken over, the instance would be null.
    VVObject made("dup.class");
    EXPECT_NE(made.instance(), nullptr); // the first function
    EXPECT_EQ(vvEnvironment->isClassRegistered("dup.class"), kVVErrNone);
    EXPECT_EQ(vvEnvironment->isClassRegistered("dup.unknown"), kVVErrValueNotFound);
}

TEST_F(VVEnvironmentTest, ReplacingARegistrationMakesLaterInstancesOfTheNewClass) {
    ASSERT_EQ(VVClassRegister("swap.class", "swapA", &Plain::instantiate), kVVErrNone);
    VVObject before("swap.class");
    ASSERT_NE(before.instance(), nullptr);
    ASSERT_EQ(VVClassReplace("swap.class", "swapB", &Plain::instantiateNull), kVVErrNone);
    EXPECT_EQ(tagsOf("swap.class"), (std::vector<std::string>{"swapB"}));
    // Stays null when the replacing function answers null; the replaced one would have stored a
    // new Plain here. Together with kVVErrNone this shows which function ran.
    VVObjectBase* after = nullptr;
    EXPECT_EQ(VVObjectBaseInstantiate(VVSymbol("swap.class"), &after, VVValue()), kVVErrNone);
    EXPECT_EQ(after, nullptr); // the replacing function answers null
    EXPECT_TRUE(before.valid()) << "an instance made before keeps its class";
    // A name never registered is simply registered.
    ASSERT_EQ(VVClassReplace("swap.new", "swapB", &Plain::instantiate), kVVErrNone);
    EXPECT_NE(VVObject("swap.new").instance(), nullptr);
}

TEST_F(VVEnvironmentTest, TagQueriesListOnlyClassesCarryingEveryTag) {
    // The tag "a" is given twice on purpose: match.ba must still be listed once for it.
    EXPECT_EQ(kVVErrNone, VVClassRegister("match.ba", "b, a, a", &Plain::instantiate));
    EXPECT_EQ(kVVErrNone, VVClassRegister("match.a", "a", &Plain::instantiate));
    EXPECT_EQ(kVVErrNone, VVClassRegister("match.abc", "a, b, c", &Plain::instantiate));
    EXPECT_EQ(kVVErrNone, VVClassRegister("match.cb", "c, b", &Plain::instantiate));
    struct Case {
        std::vector<const char*> search;
        std::vector<std::string> expected;
    };
    // Each expected list follows the order of registration, whatever the order of the search tags.
    // A tag repeated in the search changes nothing: {"a", "a"} finds the same three classes as
    // {"a"}.
    const Case cases[] = {
        {{"a"}, {"match.ba", "match.a", "match.abc"}},
        {{"b", "a"}, {"match.ba", "match.abc"}},
        {{"a", "b"}, {"match.ba", "match.abc"}}, // match.a lacks b
        {{"b", "a", "c"}, {"match.abc"}},        // match.ba lacks c
        {{"a", "a"}, {"match.ba", "match.a", "match.abc"}},
        {{"c", "b", "b"}, {"match.abc", "match.cb"}},
        {{"a", "unknown"}, {}},
    };
    for (const Case& c : cases) {
        VVValue search;
        std::string label;
        for (const char* tag : c.search) {
            search.append(VVSymbol(tag));
            label += std::string(tag) + " ";
        }
        SCOPED_TRACE(label);
        // The stale entry must be gone afterwards, also when no class matches.
        VVValue names(VVSymbol("stale"));
        EXPECT_EQ(vvEnvironment->getClassNamesWithTags(names, search), kVVErrNone);
        EXPECT_EQ(textsOf(names), c.expected);
        // The message must give the same names in the same order as the direct call.
        VVValue viaMessage;
        EXPECT_EQ(vvEnvironment->sendMessage("getClassNamesForTags", search, viaMessage),
                  kVVErrNone);
        EXPECT_EQ(viaMessage, names);
    }
    // A lone tag no class carries answers kVVErrValueNotFound, whereas "a" with "unknown" above
    // answers kVVErrNone with no names. Both clear the stale content.
    VVValue names(VVSymbol("stale"));
    EXPECT_EQ(VVGetRegisteredClassNamesForTags(names, VVValue(VVSymbol("nowhere"))),
              kVVErrValueNotFound);
    EXPECT_TRUE(names.empty());
}

TEST_F(VVEnvironmentTest, AllClassNamesListsTheRegistry) {
    VVValue names;
    EXPECT_EQ(vvEnvironment->sendMessage("getAllClassNames", VVValue(), names), kVVErrNone);
    const std::vector<std::string> texts = textsOf(names);
    // Searches for one known name instead of comparing the whole list, as other tests add classes
    // of their own.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "env.plain"), texts.end());
    VVValue viaFunction;
    EXPECT_EQ(VVGetRegisteredClassNames(viaFunction), kVVErrNone);
    EXPECT_EQ(viaFunction, names);
    // One name for each entry of the class table, which includes entries appended to it directly.
    EXPECT_EQ(names.size(), vvEnvironment->getClassTable().getSize());
}

//==============================================================================
// Instantiation.

TEST_F(VVEnvironmentTest, CreateInstanceSetsClassValidityAndOneReference) {
    // Must start as null: creating into a pointer that is already set releases the object it
    // points to.
    VVObjectBase* object = nullptr;
    ASSERT_EQ(VVObjectBaseInstantiate("env.plain", &object, VVValue(3.5)), kVVErrNone);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->isValid());
    EXPECT_EQ(object->getName(), VVSymbol("env.plain"));
    EXPECT_EQ(object->getReferenceCount(), 1u);
    // The cast holds because "env.plain" is registered with Plain::instantiate.
    EXPECT_EQ(static_cast<Plain*>(object)->arguments, VVValue(3.5));
    // The creation's single reference is the last one, so this frees the object and sets the
    // pointer to null, ready for the next creation.
    EXPECT_EQ(kVVErrNone, VVObjectBaseRelease(&object));
    EXPECT_EQ(object, nullptr);

    ASSERT_EQ(VVObjectBaseInstantiate("env.plain", &object, std::uint16_t{9}), kVVErrNone);
    EXPECT_EQ(static_cast<Plain*>(object)->arguments, VVValue(std::uint16_t{9}));
    EXPECT_EQ(kVVErrNone, VVObjectBaseRelease(&object));
}

TEST_F(VVEnvironmentTest, FailedInstantiationLeavesTheCallersPointer) {
    // A distinct address the environment must not touch.
    int marker = 0;
    // Compared but never dereferenced. This works because every row of the table leaves the
    // pointer alone; a successful creation would try to release the sentinel as an old object.
    VVObjectBase* const sentinel = reinterpret_cast<VVObjectBase*>(&marker);
    // Appends straight to the table, past VVClassRegister, to plant records that are not one valid
    // class pointer: an integer, a null pointer, and a pointer followed by a second element.
    EXPECT_EQ(kVVErrNone,
              vvEnvironment->getClassTable().append(VVSymbol("broken.int"), VVValue(5)));
    EXPECT_EQ(kVVErrNone, vvEnvironment->getClassTable().append(
                              VVSymbol("broken.null"), VVValue(static_cast<void*>(nullptr))));
    EXPECT_EQ(kVVErrNone, vvEnvironment->getClassTable().append(
                              VVSymbol("broken.two"), VVValue(static_cast<void*>(&marker), 1)));
    struct Case {
        const char* name;
        VVErr expected;
        const char* log;
    };
    const Case cases[] = {
        {"never.registered", kVVErrValueNotFound, ""},
        {"broken.int", kVVErrGeneric, ""},
        {"broken.null", kVVErrGeneric, ""},
        {"broken.two", kVVErrGeneric, ""},
        {"env.throwing", kVVErrAllocFailed,
         "Exception thrown trying to create VVClass env.throwing\n"},
        {"env.null", kVVErrNone, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so the text holds the lines of this one creation.
        VVLogCapture capture;
        VVObjectBase* object = sentinel;
        EXPECT_EQ(vvEnvironment->createInstance(c.name, &object, VVValue()), c.expected);
        EXPECT_EQ(object, sentinel);
        EXPECT_EQ(capture.text(), c.log);
    }
    // With nowhere to store the object the call is refused, even though the class exists.
    EXPECT_EQ(vvEnvironment->createInstance("env.plain", nullptr, VVValue()), kVVErrInvalidValue);
}

TEST_F(VVEnvironmentTest, CreatingIntoAnOccupiedPointerReleasesTheOldObject) {
    const int before = Plain::sLiving;
    VVObjectBase* object = nullptr;
    ASSERT_EQ(vvEnvironment->createInstance("env.plain", &object, VVValue()), kVVErrNone);
    VVObjectBase* first = object;
    ASSERT_EQ(vvEnvironment->createInstance("env.plain", &object, VVValue()), kVVErrNone);
    // Tells the two apart by address, which relies on the new object being made while the old one
    // still occupies its memory.
    EXPECT_NE(object, first);
    // One more than before, not two: the second creation released the first object.
    EXPECT_EQ(Plain::sLiving, before + 1);
    EXPECT_EQ(kVVErrNone, vvEnvironment->releaseInstance(&object));
    EXPECT_EQ(Plain::sLiving, before);
}

//==============================================================================
// Reference counting and freeing.

TEST_F(VVEnvironmentTest, ThirdReleaseFreesAndObserversHearItOnce) {
    const int before = Plain::sLiving;
    VVObject watcher("env.watcher");
    auto* watching = static_cast<FreeingWatcher*>(watcher.instance());
    // Set before the last release, since the watcher reads it when the notification arrives.
    watching->releaseCarriedHandle = true;

    VVObjectBase* object = nullptr;
    ASSERT_EQ(vvEnvironment->createInstance("env.plain", &object, VVValue()), kVVErrNone);
    EXPECT_EQ(kVVErrNone, object->registerObserverForNotifications(watcher));
    // Both ways of adding a reference return the object they were given. With the creation's own
    // reference the count is 1 + 2 = 3.
    EXPECT_EQ(vvEnvironment->referenceInstance(object), object);
    EXPECT_EQ(VVObjectBaseReference(object), object);
    EXPECT_EQ(object->getReferenceCount(), 3u);

    // A second pointer to the same object, adding no reference. After the third release handle is
    // null, while object still holds the old address and must not be used.
    VVObjectBase* handle = object;
    EXPECT_EQ(VVObjectBaseRelease(&handle), kVVErrNone);
    EXPECT_EQ(handle, object); // not the last: the pointer stays
    EXPECT_EQ(VVObjectBaseRelease(&handle), kVVErrNone);
    // Two of three references are gone, so the object still lives and no observer has been told.
    EXPECT_EQ(watching->count, 0);
    EXPECT_EQ(Plain::sLiving, before + 1);
    EXPECT_EQ(VVObjectBaseRelease(&handle), kVVErrNone);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(Plain::sLiving, before);
    // One notification, although the watcher released the subject three more times while handling
    // it.
    EXPECT_EQ(watching->count, 1);
    EXPECT_FALSE(watching->freedWasValid); // cleared before the notification
    EXPECT_EQ(watching->releaseResult, kVVErrNone);
    EXPECT_EQ(watching->extraRelease, kVVErrNone);
    // The watcher's own count is back to the handle above: the subject's list
    // gave its reference back when the subject was deleted.
    EXPECT_EQ(watcher.instance()->getReferenceCount(), 1u);

    // A null object and a null pointer to one are both accepted without an error.
    VVObjectBase* null = nullptr;
    EXPECT_EQ(VVObjectBaseRelease(&null), kVVErrNone);
    EXPECT_EQ(VVObjectBaseRelease(nullptr), kVVErrNone);
    EXPECT_EQ(VVObjectBaseReference(nullptr), nullptr);
}

TEST_F(VVEnvironmentTest, ObserverMayReleaseTheSubjectsLastReferenceDuringANotification) {
    const int plainBefore = Plain::sLiving;
    const int relaysBefore = Relay::sLiving;
    std::vector<std::string> journal;
    VVObjectBase* subject = nullptr;
    ASSERT_EQ(vvEnvironment->createInstance("env.plain", &subject, VVValue()), kVVErrNone);
    // "dropper" holds the subject's only reference and lets it go on "ping";
    // "kept" is held by the test too; "listed" lives only in the subject's
    // observer list, so the subject's freeing frees it.
    const char* const tags[] = {"dropper", "kept", "listed"};
    // Lives outside the loop, so one relay keeps a second owner when the loop's own handle goes at
    // the end of each turn.
    VVObject kept;
    for (const char* tag : tags) {
        VVObject relay("env.relay");
        auto* r = static_cast<Relay*>(relay.instance());
        r->tag = tag;
        r->journal = &journal;
        ASSERT_EQ(subject->registerObserverForNotifications(relay), kVVErrNone);
        // Hands over the creation's reference without adding one, so the test must not release the
        // subject itself.
        if (std::string(tag) == "dropper")
            r->held = subject;
        if (std::string(tag) == "kept")
            kept = relay;
    }
    EXPECT_EQ(Relay::sLiving, relaysBefore + 3);

    VVValue value(1);
    // The subject's memory is gone when this returns, so nothing below may use the pointer.
    EXPECT_EQ(subject->sendNotification("ping", value), kVVErrNone);
    // The pass under way still reaches every observer it started with; the
    // freeing notification went out once, from inside the dropper's turn; the
    // subject and the observer only its list held are gone once the pass ended.
    EXPECT_EQ(journal, (std::vector<std::string>{"dropper:ping", "dropper:objectFreeing",
                                                 "kept:objectFreeing", "listed:objectFreeing",
                                                 "kept:ping", "listed:ping"}));
    EXPECT_EQ(Plain::sLiving, plainBefore);
    // One relay remains, the one the test's handle keeps; "dropper" and "listed" went with the
    // subject's observer list.
    EXPECT_EQ(Relay::sLiving, relaysBefore + 1);
    EXPECT_EQ(kept.instance()->getReferenceCount(), 1u);
}

TEST_F(VVEnvironmentTest, ObserversMayUnregisterWhileTheSubjectIsFreed) {
    const int plainBefore = Plain::sLiving;
    const int relaysBefore = Relay::sLiving;
    std::vector<std::string> journal;
    VVObjectBase* subject = nullptr;
    ASSERT_EQ(vvEnvironment->createInstance("env.plain", &subject, VVValue()), kVVErrNone);
    VVObject kept("env.relay");
    for (const char* tag : {"first", "second"}) {
        VVObject relay("env.relay"); // then held by the subject's list alone
        auto* r = static_cast<Relay*>(relay.instance());
        r->tag = tag;
        r->journal = &journal;
        // Makes the relay take itself off the list in the middle of the freeing pass, although
        // that list holds its last reference.
        r->leaveOnFreeing = true;
        EXPECT_EQ(kVVErrNone, subject->registerObserverForNotifications(relay));
    }
    // Stays usable after the subject is gone, because the handle kept holds a reference.
    auto* k = static_cast<Relay*>(kept.instance());
    k->tag = "kept";
    k->journal = &journal;
    k->leaveOnFreeing = true;
    EXPECT_EQ(kVVErrNone, subject->registerObserverForNotifications(kept));

    // Each leaves during the freeing pass; the pass still reaches the rest.
    EXPECT_EQ(VVObjectBaseRelease(&subject), kVVErrNone);
    EXPECT_EQ(subject, nullptr);
    // The lines follow the order of registration; "second" is still reached although "first" has
    // just removed itself from the list being walked.
    EXPECT_EQ(journal, (std::vector<std::string>{"first:objectFreeing", "second:objectFreeing",
                                                 "kept:objectFreeing"}));
    // Checked on "kept" alone, as the other two relays have been deleted by now.
    EXPECT_EQ(k->leaveResult, kVVErrNone);
    EXPECT_EQ(Plain::sLiving, plainBefore);
    EXPECT_EQ(Relay::sLiving, relaysBefore + 1);
    EXPECT_EQ(kept.instance()->getReferenceCount(), 1u);
}

TEST_F(VVEnvironmentTest, TrackedObjectsLogTheirCounts) {
    VVObjectBase* object = nullptr;
    ASSERT_EQ(vvEnvironment->createInstance("env.plain", &object, VVValue()), kVVErrNone);
    // Switched on before the capture begins, so the first captured line is the one for the added
    // reference.
    object->setTrack(true);
    VVLogCapture capture;
    char address[32];
    // Formatted while the object is alive, as the expected lines name its address even after it
    // has been freed.
    std::snprintf(address, sizeof address, "%p", static_cast<void*>(object));
    VVObjectBaseReference(object);
    VVObjectBase* copy = object;
    // Takes the count from 2 to 1; the next release takes it to 0 and logs the freeing as well.
    EXPECT_EQ(kVVErrNone, VVObjectBaseRelease(&copy));
    EXPECT_EQ(kVVErrNone, VVObjectBaseRelease(&copy));
    const std::string a(address);
    EXPECT_EQ(
        capture.writes(),
        (std::vector<std::string>{
            "VVEnvironment::referenceInstance : \t" + a + " is referenced 2 times\n",
            "VVEnvironment::releaseInstance : \t" + a + " is referenced 1 times\n",
            "VVEnvironment::releaseInstance : \t" + a + " is referenced 0 times\n",
            "VVEnvironment::releaseInstance : \t" + a + " is not a env.plain instance anymore\n"}));
}

// An object made with new instead of through the registry also starts with one reference, so a
// single release deletes it and sets the pointer to null.
TEST_F(VVEnvironmentTest, ObjectWithoutTheRegistryIsFreedByItsLastRelease) {
    const int before = Plain::sLiving;
    VVObjectBase* object = new Plain(VVValue());
    EXPECT_EQ(Plain::sLiving, before + 1);
    EXPECT_EQ(VVObjectBaseRelease(&object), kVVErrNone);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(Plain::sLiving, before);
}

} // namespace
