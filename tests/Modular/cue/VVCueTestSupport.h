/// Helpers of the cue suites: a local application "local" per test with
/// parameters, messages and containers registered at addresses, the lines of
/// a cue as text, and a recorder for the lines a cue outputs.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../DSP/VVDSPTestStart.h"
#include "VVAddressItem.h"
#include "VVApplication.h"
#include "VVCue.h"
#include "VVModularTestSupport.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "script/VVScriptTestSupport.h"

inline VVSymbol sym(const char* text) {
    return VVSymbol(text);
}

/// The top-level lines of cue's script as text (VVScriptTestSupport.h),
/// without the targets that flattening adds.
inline std::string cueLines(const VVObject& cue) {
    std::string text = linesText(VVScript::of(VVCue::of(cue)->getScript())->getLines());
    for (std::size_t at; (at = text.find(" target=[")) != std::string::npos;)
        text.erase(at, text.find(']', at) + 1 - at);
    return text;
}

/// The value of attribute of object, described.
inline std::string attributeText(const VVObject& object, const char* attribute) {
    VVValue value;
    (void)object.instance()->getAttributeValue(sym(attribute), value);
    return describe(value);
}

class VVCueFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        VVStartModularForTests(ZELMIO_TEST_EXTENSIONS_DIR);
        VVStartDSPForTests();
    }
    void SetUp() override {
        VVValue output;
        ASSERT_EQ(manager.send(sym("ApplicationInstantiateLocal"), VVValue(sym("local")), output),
                  kVVErrNone);
        application = static_cast<VVObject>(output[0]);
        directory = static_cast<VVApplication*>(application.instance())->getDirectory();
    }
    void TearDown() override {
        VVValue output;
        (void)manager.send(sym("ApplicationRelease"), VVValue(sym("local")), output);
        application = VVObject();
    }

    /// Registers object at address in dir (the local directory by default).
    void registerAt(const char* address, const VVObject& object, VVNodeDirectory* dir = nullptr) {
        VVNode* node = nullptr;
        bool renamed = false;
        ASSERT_EQ((dir ? dir : directory)
                      ->VVNodeCreate(VVAddress(address), object, nullptr, &node, &renamed),
                  kVVErrNone);
    }
    /// A data object of service ("parameter", "message", "return") and type
    /// at address with the value, registered.
    VVObject data(const char* address, const VVValue& value, const char* type = "decimal",
                  const char* service = "parameter", VVNodeDirectory* dir = nullptr) {
        VVObject object(sym("Data"), VVValue(sym(service)));
        EXPECT_EQ(object.instance()->setAttributeValue(sym("type"), VVValue(sym(type))), kVVErrNone);
        if (!value.empty()) {
            EXPECT_EQ(object.instance()->setAttributeValue(sym("value"), value), kVVErrNone);
        }
        registerAt(address, object, dir);
        return object;
    }
    /// A container (a model) at address, registered.
    VVObject container(const char* address, VVNodeDirectory* dir = nullptr) {
        VVObject object(sym("Container"));
        registerAt(address, object, dir);
        return object;
    }
    /// The whole local namespace as a selection, every item selected.
    VVAddressItem& fillSelection() {
        EXPECT_EQ(directory->fillAddressItem(&selection, kVVAdrsRoot), kVVErrNone);
        return selection;
    }
    static VVValue itemValue(VVAddressItem& item) {
        return VVValue(static_cast<void*>(&item));
    }
    /// The selection flag of address in item (false when absent).
    static bool isSelected(VVAddressItem& item, const char* address) {
        VVAddressItem* found = nullptr;
        return item.find(VVAddress(address), &found) == kVVErrNone && found->getSelection();
    }

    VVObject manager{sym("ApplicationManager")};
    VVObject application;
    VVNodeDirectory* directory = nullptr;
    VVAddressItem selection;
};
