// Scripts run against data objects proper, with the stand-in clock "system"
// (stepped from outside) and the unit converter of the build.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <string>

#include "../DSP/VVDSPTestStart.h"
#include "VVDSP.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVScriptTestSupport.h"
#include "VVStandInClockTickAll.h"

namespace {

VVSymbol s(const char* text) {
    return VVSymbol(text);
}

using TickAll = VVStandInTickAll;

/// The tick-all function of the loaded "system" clock plug-in.
TickAll systemTickAll() {
    // The plug-in is picked by name, "system", which is also the rampDrive that lengthAt gives its
    // parameters. SetUp stops the test when the answer is null.
    return VVStandInClockTickAll("system", ZELMIO_TEST_EXTENSIONS_DIR);
}

// Gives each test a fresh application named "local" and parameters registered in its directory.
// The ticked member is built before SetUp runs, so the clocks are in place before any parameter
// names one as its ramp drive.
class VVScriptDataTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        VVStartModularForTests(ZELMIO_TEST_EXTENSIONS_DIR);
        VVStartDSPForTests();
    }
    void SetUp() override {
        ASSERT_TRUE(ticked.isActive()) << "no clock plug-ins in " ZELMIO_TEST_EXTENSIONS_DIR;
        tickAll = systemTickAll();
        ASSERT_NE(tickAll, nullptr) << "no system clock in " ZELMIO_TEST_EXTENSIONS_DIR;
        manager = VVObject(s("ApplicationManager"));
        VVValue output;
        ASSERT_EQ(manager.send(s("ApplicationInstantiateLocal"), VVValue(s("local")), output),
                  kVVErrNone);
        // The pointer is borrowed from the application just created. The fixture does not delete
        // it, and it should not be used once TearDown has released that application.
        directory = applicationOf(output)->getDirectory();
    }
    void TearDown() override {
        VVValue output;
        // The name must be the one SetUp instantiated, since the release finds the application by
        // it.
        EXPECT_EQ(kVVErrNone, manager.send(s("ApplicationRelease"), VVValue(s("local")), output));
        manager = VVObject();
    }
    /// A decimal parameter in metres driven by "system", at address.
    VVObject lengthAt(const char* address) {
        // The checks here are EXPECT, not ASSERT, because a fatal assertion can stand only in a
        // function that returns void.
        VVObject data(s("Data"), VVValue(s("parameter")));
        VVObjectBase& object = *data.instance();
        EXPECT_EQ(object.setAttributeValue(s("type"), VVValue(s("decimal"))), kVVErrNone);
        EXPECT_EQ(object.setAttributeValue(s("dataspace"), VVValue(s("distance"))), kVVErrNone);
        EXPECT_EQ(object.setAttributeValue(s("dataspaceUnit"), VVValue(s("m"))), kVVErrNone);
        EXPECT_EQ(object.setAttributeValue(s("rampDrive"), VVValue(s("system"))), kVVErrNone);
        VVNode* node = nullptr;
        bool newInstance = false;
        EXPECT_EQ(directory->VVNodeCreate(VVAddress(address), data, nullptr, &node, &newInstance),
                  kVVErrNone);
        return data;
    }
    static std::string get(const VVObject& data, const char* attribute) {
        VVValue value;
        EXPECT_EQ(kVVErrNone, data.instance()->getAttributeValue(s(attribute), value));
        return describe(value);
    }
    /// The clocks made here step only when the suite ticks them.
    VVStandInTickedClocks ticked{ZELMIO_TEST_EXTENSIONS_DIR, {"system", "max"}};
    TickAll tickAll = nullptr;
    VVObject manager;
    VVNodeDirectory* directory = nullptr;
};

} // namespace

TEST_F(VVScriptDataTest, ADataObjectTakesTheLinesValueUnitAndRamp) {
    const VVObject length = lengthAt("/length");
    const VVObject room = lengthAt("/room/width");
    // The second line has no value, so it becomes a sub-script. The width line appended to it
    // reaches /room/width through both addresses. Both parameters are in metres, so 100 cm arrives
    // as 1.0 and 300 cm as 3.0.
    VVObject script = makeScript({VVValue(s("/length"), 100, s("cm")), VVValue(s("room"))});
    VVValue output;
    EXPECT_EQ(kVVErrNone, VVScript::subScriptOf(*lineAt(scriptOf(script).getLines(), 1))
                              ->Append(VVValue(s("width"), 300, s("cm")), output));
    ASSERT_EQ(script.send(s("Run"), VVValue(), output), kVVErrNone);
    EXPECT_EQ(get(length, "value"), "f1.000000");
    EXPECT_EQ(get(room, "value"), "f3.000000");

    // A ramp in the command's unit, stepped by the clock.
    VVObject ramp = makeScript({VVValue(s("/length"), 250, s("cm"), s("ramp"), 100)});
    // The first script ran without this step, so the test covers running both nested and flattened
    // lines.
    EXPECT_EQ(kVVErrNone, ramp.send(s("Flatten"), VVValue(), output));
    ASSERT_EQ(ramp.send(s("Run"), VVValue(), output), kVVErrNone);
    EXPECT_EQ(get(length, "rampStatus"), "?"); // one boolean: running
    // By the end of this call the ramp must have arrived: 250 cm is 2.5 m, not a value on the way
    // up from 1.0.
    EXPECT_EQ(kVVErrNone, tickAll(20));
    EXPECT_EQ(get(length, "value"), "f2.500000");
}

TEST_F(VVScriptDataTest, AnAttributePartSetsThatAttributeOfADataObject) {
    const VVObject length = lengthAt("/length");
    // The part after the colon picks the attribute, and a plain address means the value. The
    // second line goes to a parameter whose active attribute was just set to 0, and Run must still
    // answer kVVErrNone.
    VVObject script = makeScript({VVValue(s("/length:active"), 0), VVValue(s("/length"), 2)});
    VVValue output;
    ASSERT_EQ(script.send(s("Run"), VVValue(), output), kVVErrNone);
    VVValue active;
    EXPECT_EQ(kVVErrNone, length.instance()->getAttributeValue(s("active"), active));
    // Stops the test here if nothing came back, because the next line reads the first element.
    ASSERT_FALSE(active.empty());
    EXPECT_FALSE(static_cast<bool>(active[0]));
}
