/// Helpers of the model suites: a local application per test, a context list
/// for subscriptions and a count of the objects still alive.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VVList.h"
#include "VVModularTestSupport.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"

/// Counts the objects handed to watch() until each one's freeing
/// notification arrives.
class VVLiveObjects {
public:
    VVLiveObjects() : mFreeing("objectFreeing") {}
    /// Watches the instance of object (once).
    void watch(const VVObject& object) {
        if (object.instance() == nullptr)
            return;
        for (VVObjectBase* known : mWatched)
            if (known == object.instance())
                return;
        mWatched.push_back(object.instance());
        EXPECT_EQ(kVVErrNone,
                  object.instance()->registerObserverForNotifications(mFreeing.object()));
    }
    /// The watched objects whose freeing was not announced yet.
    std::size_t alive() const { return mWatched.size() - mFreeing.received.size(); }

private:
    VVRecorder mFreeing;
    std::vector<VVObjectBase*> mWatched;
};

/// A fixture with the local application "L" and its directory.
class VVModelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VVStartModularForTests(nullptr, &VVProbe::registerClasses); }
    void SetUp() override {
        VVValue output;
        ASSERT_EQ(
            manager.send(VVSymbol("ApplicationInstantiateLocal"), VVValue(VVSymbol("L")), output),
            kVVErrNone);
        application = static_cast<VVObject>(output[0]);
        probeEvents().clear();
    }
    void TearDown() override {
        VVValue output;
        EXPECT_EQ(kVVErrNone,
                  manager.send(VVSymbol("ApplicationRelease"), VVValue(VVSymbol("L")), output));
        // The directory and what it holds go now, while the test's own
        // observers still live.
        application = VVObject();
    }
    VVNodeDirectory& directory() {
        return *static_cast<VVApplication*>(application.instance())->getDirectory();
    }
    /// The node at address, or null.
    VVNode* node(const char* address) {
        VVNode* found = nullptr;
        return directory().getVVNode(VVAddress(address), &found) == kVVErrNone ? found : nullptr;
    }
    /// The object registered at address (an empty handle when none).
    VVObject objectAt(const char* address) {
        VVNode* found = node(address);
        return found != nullptr ? found->getObject() : VVObject();
    }
    /// Registers object at address directly; answers the node.
    VVNode* registerAt(const char* address, const VVObject& object, void* context = nullptr) {
        VVNode* created = nullptr;
        bool renamed = false;
        EXPECT_EQ(kVVErrNone, directory().VVNodeCreate(VVAddress(address), object, context,
                                                       &created, &renamed));
        return created;
    }

    VVObject manager{VVSymbol("ApplicationManager")};
    VVObject application;
};

/// A context list of [name, context] items, top-level first.
class VVContextList {
public:
    VVContextList& add(const char* name, void* context) {
        EXPECT_EQ(kVVErrNone, list.append(VVValue(VVSymbol(name), context)));
        return *this;
    }
    VVValue asInput() { return VVValue(static_cast<void*>(&list)); }
    VVList list;
};

/// A new subscriber for object at the relative address.
inline VVObject makeSubscriber(const VVObject& object, const char* relativeAddress) {
    return VVObject(kVVSym_Subscriber, VVValue(object, VVSymbol(relativeAddress)));
}

/// Reads a symbol attribute as text.
inline std::string textOf(const VVObject& object, const char* attribute) {
    VVValue value;
    EXPECT_EQ(kVVErrNone, object.instance()->getAttributeValue(VVSymbol(attribute), value));
    return value.empty() ? std::string() : std::string(value[0].symbol().c_str());
}

/// Reads a boolean attribute.
inline bool flagOf(const VVObject& object, const char* attribute) {
    bool flag = false;
    EXPECT_EQ(kVVErrNone, object.instance()->getAttributeValue(VVSymbol(attribute), flag));
    return flag;
}
