/// The fixture of the distant-namespace suites: a manager, the local
/// application "A", the distant application "B" registered with a running
/// "Loopback" unit, and helpers to fill A, switch the unit's mode and read
/// its traffic.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VVApplication.h"
#include "VVApplicationManager.h"
#include "VVAttribute.h"
#include "VVGlobalsCache.h"
#include "VVMirror.h"
#include "VVModular.h"
#include "VVModularTestStart.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVObject.h"
#include "VVProtocol.h"
#include "VVValue.h"

class VVDistantFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VVStartModularForTests(ZELMIO_TEST_EXTENSIONS_DIR); }
    void SetUp() override {
        manager = VVObject(VVSymbol("ApplicationManager"));
        ASSERT_EQ(VVModularApplicationManager, manager.instance());
        VVValue out;
        ASSERT_EQ(send(manager, "ApplicationInstantiateLocal", VVValue(VVSymbol("A")), out),
                  kVVErrNone);
        local = dynamic_cast<VVApplication*>(out[0].object());
        ASSERT_EQ(send(manager, "ApplicationInstantiateDistant", VVValue(VVSymbol("B")), out),
                  kVVErrNone);
        distant = dynamic_cast<VVApplication*>(out[0].object());
        ASSERT_EQ(send(manager, "ProtocolInstantiate", VVValue(VVSymbol("Loopback")), out),
                  kVVErrNone);
        unit = dynamic_cast<VVProtocol*>(out[0].object());
        ASSERT_NE(unit, nullptr);
        ASSERT_EQ(unit->sendMessage(VVSymbol("ApplicationRegister"), VVValue(VVSymbol("B")), out),
                  kVVErrNone);
        ASSERT_EQ(send(manager, "ProtocolRun", VVValue(), out), kVVErrNone);
        clearTraffic();
    }
    void TearDown() override {
        VVValue out;
        // Best effort: a test may have released some of these itself.
        (void)send(manager, "ProtocolRelease", VVValue(VVSymbol("Loopback")), out);
        (void)send(manager, "ProtocolRelease", VVValue(VVSymbol("Loopback2")), out);
        (void)send(manager, "ApplicationRelease", VVValue(VVSymbol("B")), out);
        (void)send(manager, "ApplicationRelease", VVValue(VVSymbol("A")), out);
    }

    static VVErr send(const VVObject& to, const char* message, const VVValue& input,
                      VVValue& output) {
        return to.send(VVSymbol(message), input, output);
    }
    static VVErr send(VVObjectBase* to, const char* message, const VVValue& input = VVValue()) {
        VVValue output;
        return to->sendMessage(VVSymbol(message), input, output);
    }

    /// Loop mode: every request to B comes back into the unit as B's request
    /// to this process, so B mirrors A.
    void loop() {
        EXPECT_EQ(kVVErrNone, unit->setAttributeValue(VVSymbol("mode"), VVValue(VVSymbol("loop"))));
        EXPECT_EQ(kVVErrNone,
                  unit->setAttributeValue(VVSymbol("loopPeer"), VVValue(VVSymbol("B"))));
    }
    void script() {
        EXPECT_EQ(kVVErrNone,
                  unit->setAttributeValue(VVSymbol("mode"), VVValue(VVSymbol("script"))));
    }
    /// Registers a new object of className at address in A; the object.
    VVObject place(const char* address, const char* className = "Data",
                   const VVValue& arguments = VVValue(VVSymbol("parameter"))) {
        VVObject object(VVSymbol(className), arguments);
        VVValue out;
        EXPECT_EQ(
            local->sendMessage(VVSymbol("ObjectRegister"), VVValue(VVSymbol(address), object), out),
            kVVErrNone);
        return object;
    }
    std::vector<std::string> traffic() const {
        VVValue lines;
        EXPECT_EQ(kVVErrNone, unit->getAttributeValue(VVSymbol("traffic"), lines));
        std::vector<std::string> text;
        for (const VVElement& line : lines)
            text.emplace_back(line.symbol().c_str());
        return text;
    }
    bool trafficHas(const std::string& line) const {
        for (const std::string& sent : traffic())
            if (sent == line)
                return true;
        return false;
    }
    void clearTraffic() { EXPECT_EQ(kVVErrNone, unit->sendMessage(VVSymbol("TrafficClear"))); }
    /// The object of application's node at address (an empty handle when none).
    static VVObject objectAt(VVApplication* application, const char* address) {
        VVNode* node = nullptr;
        if (application->getDirectory()->getVVNode(address, &node) != kVVErrNone)
            return VVObject();
        return node->getObject();
    }
    static bool hasNode(VVApplication* application, const char* address) {
        VVNode* node = nullptr;
        return application->getDirectory()->getVVNode(address, &node) == kVVErrNone;
    }
    /// The addresses of application's directory, sorted.
    static std::vector<std::string> addresses(VVApplication* application) {
        VVValue all;
        EXPECT_EQ(kVVErrNone, application->getDirectory()->getAddresses(all));
        std::vector<std::string> text;
        for (const VVElement& address : all)
            text.emplace_back(address.symbol().c_str());
        std::sort(text.begin(), text.end());
        return text;
    }

    VVObject manager;
    VVApplication* local = nullptr;
    VVApplication* distant = nullptr;
    VVProtocol* unit = nullptr;
};
