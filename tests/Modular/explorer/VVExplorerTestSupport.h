/// Helpers of the explorer suites: a local application per test with its
/// directory, a test class whose "priority" holds any value, and the texts
/// of a list of symbols.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VVAddress.h"
#include "VVEnvironment.h"
#include "VVModularTestSupport.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"

/// The registered test class "Holder" (tag "test"): one attribute
/// "priority" of any value, and "tags".
class VVHolder : public VVObjectBase {
public:
    explicit VVHolder(const VVValue& arguments) : VVObjectBase(arguments) {
        EXPECT_EQ(kVVErrNone, registerAttribute(kVVSym_priority, kVVDataTypeValue, &priority));
        EXPECT_EQ(kVVErrNone, registerAttribute(kVVSym_tags, kVVDataTypeValue, &tags));
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new VVHolder(arguments);
    }
    static void registerClasses() {
        VVProbe::registerClasses();
        EXPECT_EQ(kVVErrNone, VVClassRegister(VVSymbol("Holder"), "test", &VVHolder::instantiate));
    }
    /// A new holder whose priority is priority (none when empty).
    static VVObject make(const VVValue& priority = VVValue()) {
        VVObject object{VVSymbol("Holder")};
        static_cast<VVHolder*>(object.instance())->priority = priority;
        return object;
    }
    VVValue priority;
    VVValue tags;
};

/// The texts of the elements of value, symbols by their text, others "?".
inline std::vector<std::string> textsOf(const VVValue& value) {
    std::vector<std::string> texts;
    for (const VVElement& element : value)
        texts.push_back(element.type() == kVVDataTypeSymbol ? element.symbol().c_str() : "?");
    return texts;
}

using Texts = std::vector<std::string>;

/// A fixture with the local application "L" and its directory.
class VVExplorerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VVStartModularForTests(nullptr, &VVHolder::registerClasses); }
    void SetUp() override {
        VVValue output;
        ASSERT_EQ(
            manager.send(VVSymbol("ApplicationInstantiateLocal"), VVValue(VVSymbol("L")), output),
            kVVErrNone);
        application = static_cast<VVObject>(output[0]);
    }
    void TearDown() override {
        VVValue output;
        (void)manager.send(VVSymbol("ApplicationRelease"), VVValue(VVSymbol("L")), output);
        application = VVObject();
    }
    VVNodeDirectory& directory() {
        return *static_cast<VVApplication*>(application.instance())->getDirectory();
    }
    /// Registers object (a new holder when empty) at address; the node.
    VVNode* registerAt(const char* address, VVObject object = VVObject()) {
        if (!object.valid())
            object = VVHolder::make();
        VVNode* created = nullptr;
        bool renamed = false;
        EXPECT_EQ(directory().VVNodeCreate(VVAddress(address), object, nullptr, &created, &renamed),
                  kVVErrNone);
        return created;
    }
    void removeAt(const char* address) {
        EXPECT_EQ(directory().VVNodeRemove(VVAddress(address)), kVVErrNone);
    }

    VVObject manager{VVSymbol("ApplicationManager")};
    VVObject application;
};
