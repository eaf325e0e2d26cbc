/*
 * Checks the counted handle VVObject on a single thread, from creating instances by class name to
 * freeing them with the last handle. The fixture registers two classes under the tag "handle": one
 * builds a Counted, the other's factory returns null. Tests then copy, move, compare and reassign
 * handles, reading the instance's reference count and the static count of living objects after
 * each step. The rest covers messages and attributes reached through a handle, the error answers
 * of an empty handle, logging, and registry queries.
 */
#include <gtest/gtest.h>

#include <string>

#include "VVEnvironment.h"
#include "VVLogCapture.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

// The living count is static and shared by the whole suite, so tests compare it with a value taken
// at their start rather than with zero.
class Counted : public VVObjectBase {
public:
    explicit Counted(const VVValue& arguments) : VVObjectBase(arguments) {
        ++sLiving;
        checkSetUp(registerAttribute("level", kVVDataTypeFloat64, &level));
        checkSetUp(registerMessage("echo", &Counted::echo));
    }
    ~Counted() override { --sLiving; }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) { return new Counted(arguments); }
    // Stands for a class that is registered but yields no object, a different case from an unknown
    // name: the handle stays empty and nothing is thrown or logged.
    static VVObjectBase* instantiateNull(VVSymbol, VVValue) { return nullptr; }

    VVErr echo(const VVValue& input, VVValue& output) {
        // Assignment first discards what output held, so input 2 gives the two elements 2 and
        // "echoed" whatever the caller passed in.
        output = input;
        output.append(VVSymbol("echoed"));
        return kVVErrNone;
    }

    double level = 0;
    static inline int sLiving = 0;
};

class VVObjectTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The environment is a process-wide global, so one that already exists is kept and reused.
        if (!vvEnvironment)
            vvEnvironment = new VVEnvironment(VVValue());
        EXPECT_EQ(kVVErrNone, VVClassRegister("handle.counted", "handle", &Counted::instantiate));
        EXPECT_EQ(kVVErrNone, VVClassRegister("handle.null", "handle", &Counted::instantiateNull));
    }
};

TEST_F(VVObjectTest, CopiesCountReferencesAndTheLastHandleFrees) {
    const int before = Counted::sLiving;
    {
        VVObject first("handle.counted");
        VVObjectBase* instance = first.instance();
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->getReferenceCount(), 1u);
        {
            VVObject copy(first);
            EXPECT_EQ(instance->getReferenceCount(), 2u);
            VVObject assigned;
            assigned = copy;
            EXPECT_EQ(instance->getReferenceCount(), 3u);
            // A move hands over the reference instead of adding one: the count stays at 3 and the
            // source handle becomes empty.
            VVObject moved(std::move(assigned));
            EXPECT_EQ(instance->getReferenceCount(), 3u);
            EXPECT_EQ(assigned.instance(), nullptr);
        }
        EXPECT_EQ(instance->getReferenceCount(), 1u);
        EXPECT_EQ(Counted::sLiving, before + 1);

        // With a count of 1, releasing the old instance before referencing the new one would free
        // the very object being kept.
        first = first; // self-assignment keeps the instance
        EXPECT_EQ(first.instance(), instance);
        EXPECT_EQ(instance->getReferenceCount(), 1u);
        EXPECT_TRUE(first.valid());
    }
    EXPECT_EQ(Counted::sLiving, before);
}

TEST_F(VVObjectTest, ReassigningReleasesTheOldInstance) {
    const int before = Counted::sLiving;
    VVObject a("handle.counted");
    VVObject b("handle.counted");
    EXPECT_EQ(Counted::sLiving, before + 2);
    // The instance a held had no other handle, so it dies here, and both handles now share the one
    // that b created.
    a = b;
    EXPECT_EQ(Counted::sLiving, before + 1);
    EXPECT_EQ(a, b);
    a = VVObject();
    EXPECT_EQ(b.instance()->getReferenceCount(), 1u);
    // Moving from an empty handle still releases what the target held, which here is the last
    // reference.
    b = std::move(a);
    EXPECT_EQ(Counted::sLiving, before);
}

TEST_F(VVObjectTest, UnknownClassLogsAndThrows) {
    VVLogCapture capture;
    EXPECT_THROW(VVObject("handle.unknown"), VVException);
    // The exact match is made before the second attempt below, while the capture holds the output
    // of one failure only.
    EXPECT_EQ(capture.text(), "VVObject -- error 9 instantiating handle.unknown\n");
    try {
        VVObject failing("handle.unknown", VVValue(1));
    } catch (const VVException& e) {
        EXPECT_STREQ(e.what(), "object instantiation failed");
    }
}

TEST_F(VVObjectTest, NullFromTheClassGivesAnEmptyHandleWithoutThrowing) {
    VVLogCapture capture;
    VVObject empty("handle.null");
    EXPECT_EQ(empty.instance(), nullptr);
    EXPECT_FALSE(empty.valid());
    EXPECT_TRUE(capture.text().empty());
}

TEST_F(VVObjectTest, EqualityIsIdentity) {
    VVObject a("handle.counted");
    VVObject b("handle.counted");
    // A handle built from a raw pointer adds its own reference, which is why the count at the end
    // of the test is 2.
    VVObject a2(a.instance());
    VVObject empty1;
    VVObject empty2;
    struct Case {
        const char* label;
        // References keep the table from copying handles, which would raise the count checked
        // last.
        const VVObject& left;
        const VVObject& right;
        bool equal;
    };
    const Case cases[] = {
        {"same instance", a, a2, true},
        {"different instances", a, b, false},
        {"empty and full", empty1, a, false},
        {"two empty", empty1, empty2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.left == c.right, c.equal);
        EXPECT_EQ(c.left != c.right, !c.equal);
    }
    EXPECT_EQ(a.instance()->getReferenceCount(), 2u);
}

TEST_F(VVObjectTest, ForwardingReachesTheInstance) {
    VVObject object("handle.counted", VVValue(1));
    EXPECT_EQ(object.name(), VVSymbol("handle.counted"));
    VVValue names;
    EXPECT_EQ(object.attributes(names), kVVErrNone);
    EXPECT_EQ(names, VVValue(VVSymbol("level")));
    EXPECT_EQ(object.messages(names), kVVErrNone);
    EXPECT_EQ(names, VVValue(VVSymbol("echo")));
    EXPECT_EQ(object.attributeType("level"), VVSymbol("float64"));

    VVValue output;
    EXPECT_EQ(object.send("echo", VVValue(2), output), kVVErrNone);
    EXPECT_EQ(output, VVValue(2, VVSymbol("echoed")));
    EXPECT_EQ(object.send("echo", VVValue(3)), VVValue(3, VVSymbol("echoed")));
    // Without an output argument the call returns the error code; the form with only an input
    // returns the output itself, empty on failure.
    EXPECT_EQ(object.send("echo"), kVVErrNone);
    EXPECT_EQ(object.send("missing"), kVVErrMessageNotFound);
    EXPECT_TRUE(object.send("missing", VVValue(3)).empty());

    VVObject observer("handle.counted");
    EXPECT_EQ(object.registerObserverForNotifications(observer), kVVErrNone);
    // Registration holds a reference to the observer, so it cannot be freed while it is
    // registered.
    EXPECT_EQ(observer.instance()->getReferenceCount(), 2u);
    EXPECT_EQ(object.unregisterObserverForNotifications(observer), kVVErrNone);
    EXPECT_EQ(object.unregisterObserverForNotifications(observer), kVVErrValueNotFound);
}

TEST_F(VVObjectTest, EmptyHandleAnswersErrorsInsteadOfTouchingNull) {
    const VVObject empty;
    // A marker value shows that the failing queries leave the caller's output untouched.
    VVValue value(VVSymbol("kept"));
    EXPECT_EQ(empty.name(), VVSymbol());
    EXPECT_EQ(empty.attributes(value), kVVErrGeneric);
    EXPECT_EQ(empty.messages(value), kVVErrGeneric);
    EXPECT_EQ(value, VVValue(VVSymbol("kept")));
    EXPECT_EQ(empty.attributeType("level"), VVSymbol());
    EXPECT_EQ(empty.send("echo"), kVVErrGeneric);
    EXPECT_EQ(empty.send("echo", VVValue(1), value), kVVErrGeneric);
    EXPECT_TRUE(empty.send("echo", VVValue(1)).empty());
    EXPECT_EQ(empty.registerObserverForNotifications(VVObject()), kVVErrGeneric);
    EXPECT_EQ(empty.unregisterObserverForNotifications(VVObject()), kVVErrGeneric);
    VVObject mutableEmpty;
    mutableEmpty.track(true); // nothing to track
    EXPECT_FALSE(mutableEmpty.valid());
}

TEST_F(VVObjectTest, TrackSetsTheFlagOfAValidInstance) {
    VVObject object("handle.counted");
    VVLogCapture capture;
    object.track(true);
    EXPECT_TRUE(object.instance()->isTracked());
    { VVObject copy(object); }
    // The capture opened before tracking was switched on, so the two writes cover that call and
    // the whole life of the copy.
    EXPECT_EQ(capture.writes().size(), 2u);
    object.track(false);
}

TEST_F(VVObjectTest, RegistryQueries) {
    VVValue names;
    EXPECT_EQ(VVObject::GetRegisteredClassNames(names), kVVErrNone);
    // Only a lower bound, since the registry is shared with any other suite in the same process;
    // the query by tag below can be exact.
    EXPECT_GE(names.size(), 2u);
    EXPECT_EQ(VVObject::GetRegisteredClassNamesForTags(names, VVValue(VVSymbol("handle"))),
              kVVErrNone);
    EXPECT_EQ(names, VVValue(VVSymbol("handle.counted"), VVSymbol("handle.null")));
    EXPECT_EQ(VVObject::GetRegisteredTags(names), kVVErrMessageNotFound);
}

} // namespace
