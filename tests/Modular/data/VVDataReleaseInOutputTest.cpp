// A host that lets go of a data object from its output (a patch deleting its
// own model from a value's outlet): the output completes, then the object is
// freed, whichever road the value came by.
#include "VVData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VVAttribute.h"
#include "VVDataTestSupport.h"

namespace {

/// The order of the host, the value's observer and the freeing.
std::vector<std::string>& events() {
    // One static list, because the callbacks are plain functions that share nothing but their
    // baton. It outlives each case, so the loop empties it first.
    static std::vector<std::string> sEvents;
    return sEvents;
}

/// The host: drops the handle its baton points to, the data's last.
VVErr releasingHost(const VVValue& baton, const VVValue&) {
    // Logged before the handle is dropped, so "host" comes first even if the release frees the
    // object at once.
    events().push_back("host");
    *static_cast<VVObject*>(baton[0].pointer()) = VVObject();
    return kVVErrNone;
}

VVErr logEvent(const VVValue& baton, const VVValue&) {
    // The baton carries the address of the characters, not a copy, so the text must outlive the
    // callback. The string literals passed to logger do.
    events().push_back(static_cast<const char*>(baton[0].pointer()));
    return kVVErrNone;
}

/// A "callback" answering notification by logging text.
VVObject logger(const char* text, const char* notification) {
    VVObject callback(VVSymbol("callback"));
    VVObjectBase& c = *callback.instance();
    EXPECT_EQ(kVVErrNone,
              c.setAttributeValue(kVVSym_function, VVValue(reinterpret_cast<void*>(&logEvent))));
    // The const is cast away only to fit the void pointer; logEvent casts it back and only reads.
    EXPECT_EQ(kVVErrNone,
              c.setAttributeValue(kVVSym_baton,
                                  VVValue(const_cast<void*>(static_cast<const void*>(text)))));
    EXPECT_EQ(kVVErrNone,
              c.setAttributeValue(kVVSym_notification, VVValue(VVSymbol(notification))));
    return callback;
}

class VVDataReleaseInOutputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VVStartModularForTests(ZELMIO_TEST_EXTENSIONS_DIR); }
};

} // namespace

TEST_F(VVDataReleaseInOutputTest, TheOutputCompletesThenTheDataIsFreed) {
    // The ways a value can reach the output; the switch below turns each into one call.
    enum class Road { command, setValue, init, increment, rampStep };
    struct Case {
        const char* name;
        const char* type;
        Road road;
        // Read for command, setValue and rampStep only; init and increment ignore it.
        VVValue input;
    };
    const Case cases[] = {
        {"decimal command", "decimal", Road::command, VVValue(0.5)},
        {"generic command", "generic", Road::command, VVValue(0.5)},
        {"boolean command", "boolean", Road::command, VVValue(true)},
        {"string command", "string", Road::command, VVValue(VVSymbol("word"))},
        {"none command", "none", Road::command, VVValue()},
        {"value attribute", "decimal", Road::setValue, VVValue(0.25)},
        {"Init of the default", "decimal", Road::init, VVValue()},
        {"Inc", "integer", Road::increment, VVValue()},
        {"ramp step", "decimal", Road::rampStep, VVValue(0.75)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events().clear();
        VVObject data(kVVSym_Data, VVValue(kVVSym_parameter));
        VVObjectBase& object = *data.instance();
        // A new data object is already "generic", so that case runs without a type ever being set.
        if (std::string(c.type) != "generic") {
            ASSERT_EQ(object.setAttributeValue(VVSymbol("type"), VVValue(VVSymbol(c.type))),
                      kVVErrNone);
        }
        EXPECT_EQ(kVVErrNone,
                  object.setAttributeValue(kVVSym_function,
                                           VVValue(reinterpret_cast<void*>(&releasingHost))));
        // The baton is the address of the local handle itself, which lets releasingHost empty it
        // in the middle of the output.
        EXPECT_EQ(kVVErrNone,
                  object.setAttributeValue(kVVSym_baton, VVValue(static_cast<void*>(&data))));
        VVAttribute* value = nullptr;
        ASSERT_EQ(object.findAttribute(kVVSym_value, &value), kVVErrNone);
        EXPECT_EQ(kVVErrNone, value->registerObserverForNotifications(logger("value", "notify")));
        // This observer sits on the object, not on its value attribute, so it marks the moment of
        // freeing.
        EXPECT_EQ(kVVErrNone,
                  object.registerObserverForNotifications(logger("freed", "objectFreeing")));

        VVValue ignored;
        switch (c.road) {
        case Road::command:
            EXPECT_EQ(object.sendMessage(kVVSym_Command, c.input, ignored), kVVErrNone);
            break;
        case Road::setValue:
            EXPECT_EQ(object.setAttributeValue(kVVSym_value, c.input), kVVErrNone);
            break;
        case Road::init:
            EXPECT_EQ(object.sendMessage(kVVSym_Init), kVVErrNone);
            break;
        case Road::increment:
            EXPECT_EQ(object.sendMessage(VVSymbol("Inc"), VVValue(), ignored), kVVErrNone);
            break;
        case Road::rampStep: {
            // The ramp callback is called directly with one value, 0.75, so the case needs no
            // running ramp.
            double step = c.input[0].as<double>();
            VVDataRampCallback(&object, 1, &step);
            break;
        }
        }
        // From here on only the handle may be used: object and value refer to what the host
        // released.
        EXPECT_FALSE(data.valid());
        // The order is the point: freeing during the host's call would put "freed" before "value",
        // and a leaked object would leave it out.
        EXPECT_EQ(events(), (std::vector<std::string>{"host", "value", "freed"}));
    }
}
