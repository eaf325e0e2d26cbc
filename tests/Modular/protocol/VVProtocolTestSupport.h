/// Helpers of the protocol suites: the start-up with the stand-in plug-ins,
/// the test classes a namespace is built of, and a fixture holding a manager,
/// the local application "A", the distant application "B" and a running
/// "Loopback" unit with which B is registered.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "VVApplication.h"
#include "VVApplicationManager.h"
#include "VVAttribute.h"
#include "VVCallback.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVMessage.h"
#include "VVModular.h"
#include "VVModularTestStart.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVProtocol.h"
#include "VVValue.h"

/// A non-data class: "level" (int32), "priority", "service" (symbol), a
/// hidden "secret" (pointer), a visible "owner" (object), a message "flash"
/// (recorded) and a hidden message "Reset" (recorded, never to be reached
/// from outside).
class VVWidget : public VVObjectBase {
public:
    explicit VVWidget(const VVValue& arguments) : VVObjectBase(arguments) {
        checkSetUp(registerAttribute(VVSymbol("level"), kVVDataTypeInt32, &mLevel));
        checkSetUp(registerAttribute(kVVSym_priority, kVVDataTypeInt32, &mPriority));
        checkSetUp(registerAttribute(kVVSym_service, kVVDataTypeSymbol, &mService));
        checkSetUp(registerAttribute(VVSymbol("secret"), kVVDataTypePointer, &mSecret));
        checkSetUp(hideAttribute(VVSymbol("secret")));
        checkSetUp(registerAttribute(VVSymbol("owner"), kVVDataTypeObject, &mOwner));
        checkSetUp(registerMessage(VVSymbol("flash"), &VVWidget::flash));
        checkSetUp(registerMessage(VVSymbol("Reset"), &VVWidget::reset));
        checkSetUp(hideMessage(VVSymbol("Reset")));
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new VVWidget(arguments);
    }
    std::vector<std::string> received;
    std::int32_t mLevel = 0;
    std::int32_t mPriority = 0;

private:
    VVErr flash(const VVValue& input, VVValue&) {
        received.push_back("flash " + std::to_string(input.size()));
        return kVVErrNone;
    }
    VVErr reset(const VVValue&, VVValue&) {
        received.push_back("Reset");
        return kVVErrNone;
    }
    VVSymbol mService;
    void* mSecret = this;
    VVObject mOwner;
};

/// Registers the test class "Widget" (an object with a "service"); the
/// protocol suites start the modular layer with the build's stand-in
/// plug-ins, then this.
inline void VVRegisterWidget() {
    EXPECT_EQ(kVVErrNone, VVClassRegister(VVSymbol("Widget"), "test", &VVWidget::instantiate));
}

/// Manager, "A" (local), "B" (distant, registered with a running Loopback).
class VVProtocolFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        VVStartModularForTests(ZELMIO_TEST_EXTENSIONS_DIR, &VVRegisterWidget);
    }
    void SetUp() override {
        manager = VVObject(VVSymbol("ApplicationManager"));
        ASSERT_EQ(VVModularApplicationManager, manager.instance());
        VVValue out;
        ASSERT_EQ(
            manager.send(VVSymbol("ApplicationInstantiateLocal"), VVValue(VVSymbol("A")), out),
            kVVErrNone);
        local = dynamic_cast<VVApplication*>(out[0].object());
        ASSERT_EQ(
            manager.send(VVSymbol("ApplicationInstantiateDistant"), VVValue(VVSymbol("B")), out),
            kVVErrNone);
        distant = dynamic_cast<VVApplication*>(out[0].object());
        ASSERT_EQ(manager.send(VVSymbol("ProtocolInstantiate"), VVValue(VVSymbol("Loopback")), out),
                  kVVErrNone);
        unit = dynamic_cast<VVProtocol*>(out[0].object());
        ASSERT_NE(unit, nullptr);
        ASSERT_EQ(unit->sendMessage(VVSymbol("ApplicationRegister"), VVValue(VVSymbol("B")), out),
                  kVVErrNone);
        ASSERT_EQ(manager.send(VVSymbol("ProtocolRun"), VVValue(), out), kVVErrNone);
        ASSERT_TRUE(unit->isRunning());
        clearTraffic();
    }
    void TearDown() override {
        VVValue out;
        // Best effort: a test may have released some of these itself.
        (void)manager.send(VVSymbol("ProtocolRelease"), VVValue(VVSymbol("Loopback")), out);
        (void)manager.send(VVSymbol("ProtocolRelease"), VVValue(VVSymbol("Loopback2")), out);
        (void)manager.send(VVSymbol("ApplicationRelease"), VVValue(VVSymbol("B")), out);
        (void)manager.send(VVSymbol("ApplicationRelease"), VVValue(VVSymbol("A")), out);
    }

    /// Registers a new object of className at address in A; the object.
    VVObject place(const char* address, const char* className = "Data") {
        VVObject object(VVSymbol(className), VVValue(VVSymbol("parameter")));
        VVValue out;
        EXPECT_EQ(
            local->sendMessage(VVSymbol("ObjectRegister"), VVValue(VVSymbol(address), object), out),
            kVVErrNone);
        return object;
    }
    void remove(const char* address) {
        VVValue out;
        EXPECT_EQ(local->sendMessage(VVSymbol("ObjectUnregister"), VVValue(VVSymbol(address)), out),
                  kVVErrNone);
    }
    /// The Loopback's traffic lines since the last clear.
    std::vector<std::string> traffic() const {
        VVValue lines;
        EXPECT_EQ(kVVErrNone, unit->getAttributeValue(VVSymbol("traffic"), lines));
        std::vector<std::string> text;
        for (const VVElement& line : lines)
            text.emplace_back(line.symbol().c_str());
        return text;
    }
    void clearTraffic() { EXPECT_EQ(kVVErrNone, unit->sendMessage(VVSymbol("TrafficClear"))); }
    /// The value of the attribute of address, asked locally.
    VVValue valueAt(const char* address, const char* attribute = "value") {
        VVNode* node = nullptr;
        VVValue value;
        if (local->getDirectory()->getVVNode(address, &node) == kVVErrNone) {
            // An attribute without a value answers an error and an empty value, which the checks
            // compare.
            (void)node->getObject().instance()->getAttributeValue(VVSymbol(attribute), value);
        }
        return value;
    }

    VVObject manager;
    VVApplication* local = nullptr;
    VVApplication* distant = nullptr;
    VVProtocol* unit = nullptr;
};
