/*
 * Tests one distant application, made and released through a manager: name conversion, cached
 * attributes, renaming, activity monitoring and the class's own self-test. Conversion goes through
 * two tables that mirror each other, one for each direction. Changes to the cached attributes
 * travel as messages to the objects registered in the application's directory, and probes write
 * what they receive into a shared event list. That list has to be emptied between steps for a
 * comparison to show one step alone.
 */
#include "VVApplication.h"

#include <gtest/gtest.h>

#include <string>

#include "VVAttribute.h"
#include "VVLogCapture.h"
#include "VVModularTestSupport.h"
#include "VVNodeDirectory.h"

namespace {

// Each test works on a fresh application named D, held both by the manager and by app. TearDown
// releases it under that name, so a test that renamed it would have to restore the name.
class VVApplicationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VVStartModularForTests(nullptr, &VVProbe::registerClasses); }
    void SetUp() override {
        VVValue output;
        ASSERT_EQ(
            manager.send(VVSymbol("ApplicationInstantiateDistant"), VVValue(VVSymbol("D")), output),
            kVVErrNone);
        app = static_cast<VVObject>(output[0]);
        // The event list outlives a single test, so it is emptied here to keep earlier probes out
        // of the comparisons.
        probeEvents().clear();
    }
    void TearDown() override {
        VVValue output;
        EXPECT_EQ(kVVErrNone,
                  manager.send(VVSymbol("ApplicationRelease"), VVValue(VVSymbol("D")), output));
    }
    VVApplication& get() { return *static_cast<VVApplication*>(app.instance()); }
    VVObject manager{VVSymbol("ApplicationManager")};
    VVObject app;
};

/// Fills the two conversion tables as a namespace file would.
void addConversion(VVApplication& app, const char* appName, const char* vvName) {
    // One pair goes into both tables, keyed the opposite way: Gain leads to gain in the first,
    // gain to Gain in the second. With one of them missing, names would convert in a single
    // direction.
    EXPECT_EQ(kVVErrNone,
              app.getAppNameTable().append(VVSymbol(appName), VVValue(VVSymbol(vvName))));
    EXPECT_EQ(kVVErrNone,
              app.getVVNameTable().append(VVSymbol(vvName), VVValue(VVSymbol(appName))));
}

} // namespace

TEST_F(VVApplicationTest, ConvertsNamesPositionByPosition) {
    addConversion(get(), "Gain", "gain");
    addConversion(get(), "Pan", "pan");
    struct Case {
        const char* what;
        VVValue input;
        // What the output holds before the call; expected is what it must hold after, since
        // conversion writes into an existing value.
        VVValue output;
        VVErr answer;
        VVValue expected;
    };
    // An unknown name alone is an error and leaves the output as it was, but inside a list it is
    // passed over. In the long case, Pan becomes pan at position 0, the number 1 is not a name and
    // so leaves the 0 at position 1, and the 9 lies beyond the input. In the short case the
    // missing 4 is copied from the input.
    const Case cases[] = {
        {"one known name", VVValue(VVSymbol("Gain")), VVValue(), kVVErrNone,
         VVValue(VVSymbol("gain"))},
        {"one unknown name", VVValue(VVSymbol("x")), VVValue(7), kVVErrValueNotFound, VVValue(7)},
        {"empty", VVValue(), VVValue(7), kVVErrNone, VVValue(7)},
        {"mixed in place", VVValue(VVSymbol("Gain"), 3, VVSymbol("x"), VVSymbol("Pan")),
         VVValue(VVSymbol("Gain"), 3, VVSymbol("x"), VVSymbol("Pan")), kVVErrNone,
         VVValue(VVSymbol("gain"), 3, VVSymbol("x"), VVSymbol("pan"))},
        // An output shorter than the input is completed, never overrun.
        {"short output", VVValue(VVSymbol("Gain"), VVSymbol("Pan"), 4), VVValue(), kVVErrNone,
         VVValue(VVSymbol("gain"), VVSymbol("pan"), 4)},
        // A longer one keeps its tail.
        {"long output", VVValue(VVSymbol("Pan"), 1), VVValue(0, 0, 9), kVVErrNone,
         VVValue(VVSymbol("pan"), 0, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VVValue output = c.output;
        EXPECT_EQ(get().ConvertToVVName(c.input, output), c.answer);
        EXPECT_EQ(output, c.expected);
    }
    VVValue back(VVSymbol("gain"), VVSymbol("pan"));
    // The same value serves as input and output, so each position must be read before it is
    // overwritten.
    EXPECT_EQ(get().ConvertToAppName(back, back), kVVErrNone);
    EXPECT_EQ(back, VVValue(VVSymbol("Gain"), VVSymbol("Pan")));

    // More than 255 elements: every one is converted.
    VVValue many;
    // An 8-bit position would wrap to 0 after 255 and could not reach the last of these 300
    // elements, at 299.
    for (int i = 0; i < 300; ++i)
        many.append(VVSymbol("Gain"));
    VVValue converted;
    EXPECT_EQ(get().ConvertToVVName(many, converted), kVVErrNone);
    ASSERT_EQ(converted.size(), 300u);
    EXPECT_EQ(converted[299].symbol(), VVSymbol("gain"));
}

TEST_F(VVApplicationTest, NameListsAreOneEmptySymbolWhenEmpty) {
    VVValue names;
    EXPECT_EQ(get().getAttributeValue(VVSymbol("allVVNames"), names), kVVErrNone);
    // An empty table reads as one empty symbol rather than as a value of size 0, so a reader finds
    // an element in either case.
    EXPECT_EQ(names, VVValue(kVVSymEmpty));
    addConversion(get(), "Gain", "gain");
    EXPECT_EQ(get().getAttributeValue(VVSymbol("allVVNames"), names), kVVErrNone);
    EXPECT_EQ(names, VVValue(VVSymbol("gain")));
    EXPECT_EQ(get().getAttributeValue(VVSymbol("allAppNames"), names), kVVErrNone);
    EXPECT_EQ(names, VVValue(VVSymbol("Gain")));
    EXPECT_EQ(get().setAttributeValue(VVSymbol("allAppNames"), VVValue(1)), kVVErrReadOnly);
    VVValue directory;
    EXPECT_EQ(get().getAttributeValue(VVSymbol("directory"), directory), kVVErrNone);
    EXPECT_EQ(directory[0].pointer(), get().getDirectory());
    EXPECT_EQ(get().setAttributeValue(VVSymbol("directory"), VVValue(nullptr)), kVVErrReadOnly);
}

TEST_F(VVApplicationTest, CachedAttributesTellOnlyTheChanges) {
    const VVSymbol cached("cachedAttributes");
    // The distant application is a mirror; a local one refuses.
    ASSERT_EQ(get().getType(), kVVSym_mirror);
    VVObject a = VVProbe::make("a");
    VVObject b = VVProbe::make("b");
    VVValue out;
    EXPECT_EQ(kVVErrNone, get().ObjectRegister(VVValue(VVSymbol("/a"), a), out));
    EXPECT_EQ(kVVErrNone, get().ObjectRegister(VVValue(VVSymbol("/a/b"), b), out));

    ASSERT_EQ(get().setAttributeValue(cached, VVValue(VVSymbol("value"), VVSymbol("gain"))),
              kVVErrNone);
    // The messages go out name by name: both objects are told of value, then both of gain. That
    // makes four events for two names and two objects.
    EXPECT_EQ(probeEvents(), (std::vector<std::string>{"a AttributeCache", "b AttributeCache",
                                                       "a AttributeCache", "b AttributeCache"}));
    probeEvents().clear();
    EXPECT_EQ(kVVErrNone,
              get().setAttributeValue(cached, VVValue(VVSymbol("value"), VVSymbol("gain"))));
    // The same list again changes nothing, so no object is told.
    EXPECT_TRUE(probeEvents().empty());
    // The new list lacks gain and adds nothing, so each object gets one uncache message, whose
    // input is the dropped name.
    EXPECT_EQ(kVVErrNone, get().setAttributeValue(cached, VVValue(VVSymbol("value"))));
    EXPECT_EQ(probeEvents(),
              (std::vector<std::string>{"a AttributeUncache", "b AttributeUncache"}));
    EXPECT_EQ(static_cast<VVProbe*>(b.instance())->lastInput, VVValue(VVSymbol("gain")));
    VVValue names;
    EXPECT_EQ(get().getAttributeValue(cached, names), kVVErrNone);
    EXPECT_EQ(names, VVValue(VVSymbol("value")));

    // Changing the type to local is enough to close the attribute: reading and writing it both
    // fail from here on.
    EXPECT_EQ(kVVErrNone, get().setAttributeValue(kVVSym_type, VVValue(kVVSym_local)));
    EXPECT_EQ(get().getAttributeValue(cached, names), kVVErrGeneric);
    EXPECT_EQ(get().setAttributeValue(cached, VVValue(VVSymbol("x"))), kVVErrGeneric);
}

TEST_F(VVApplicationTest, SettingTheSameNameStillTellsTheManager) {
    VVLogCapture log;
    // The manager finds D in use and logs it, but the write still answers success because the name
    // is already the wanted one. Asking for a name held by another application fails instead.
    EXPECT_EQ(get().setAttributeValue(kVVSym_name, VVValue(VVSymbol("D"))), kVVErrNone);
    EXPECT_NE(log.text().find("D application already exists\n"), std::string::npos);
    EXPECT_EQ(get().getApplicationName(), VVSymbol("D"));
}

TEST_F(VVApplicationTest, ActivityIsPassedOnNotStored) {
    VVRecorder recorder;
    VVAttribute* record = nullptr;
    ASSERT_EQ(get().findAttribute(VVSymbol("monitorIn"), &record), kVVErrNone);
    // Observes the attribute record and not the application, as the activity is only visible as a
    // notification from that attribute.
    EXPECT_EQ(kVVErrNone, record->registerObserverForNotifications(recorder.object()));
    const VVValue activity(VVSymbol("osc"), VVSymbol("/a"), 1);
    EXPECT_EQ(get().setAttributeValue(VVSymbol("monitorIn"), activity), kVVErrNone);
    ASSERT_EQ(recorder.received.size(), 1u);
    EXPECT_EQ(recorder.received[0], activity);
    VVValue read(VVSymbol("untouched"));
    EXPECT_EQ(get().getAttributeValue(VVSymbol("monitorIn"), read), kVVErrNone);
    // Reading succeeds but writes nothing, so the marker put in beforehand is still there: the
    // activity was not kept.
    EXPECT_EQ(read, VVValue(VVSymbol("untouched")));
    // The recorder is local to this test while the attribute lives until TearDown, so it is taken
    // off before it goes out of scope.
    EXPECT_EQ(kVVErrNone, record->unregisterObserverForNotifications(recorder.object()));

    // No protocol serves the application: only the member changes.
    EXPECT_EQ(get().setAttributeValue(VVSymbol("monitor"), VVValue(0.5)), kVVErrNone);
    VVValue monitor;
    EXPECT_EQ(kVVErrNone, get().getAttributeValue(VVSymbol("monitor"), monitor));
    // The attribute is boolean: 0.5 reads back as false, although it is not zero, and the 1 below
    // as true.
    EXPECT_EQ(monitor, VVValue(false));
    EXPECT_EQ(kVVErrNone, get().setAttributeValue(VVSymbol("monitor"), VVValue(1)));
    EXPECT_EQ(kVVErrNone, get().getAttributeValue(VVSymbol("monitor"), monitor));
    EXPECT_EQ(monitor, VVValue(true));
}

TEST_F(VVApplicationTest, SelfTestPasses) {
    VVValue result;
    EXPECT_EQ(get().test(result), kVVErrNone);
}
