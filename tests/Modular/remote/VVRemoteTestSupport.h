/// Helpers of the remote suites: a local application "L" per test with the
/// shipped stand-in plug-ins loaded, parameters registered at addresses,
/// and recorders for what receivers and viewers report.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../DSP/VVDSPTestStart.h"
#include "VVAttribute.h"
#include "VVDSP.h"
#include "VVInput.h"
#include "VVCallback.h"
#include "VVList.h"
#include "VVModularTestSupport.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"

inline VVErr command(const VVObject& data, const VVValue& value) {
    VVValue ignored;
    return data.send(kVVSym_Command, value, ignored);
}
inline VVValue valueOf(const VVObject& object, VVSymbol attribute = kVVSym_value) {
    VVValue value;
    EXPECT_EQ(object.instance()->getAttributeValue(attribute, value), kVVErrNone);
    return value;
}
inline VVErr setAddress(const VVObject& object, const char* address) {
    return object.instance()->setAttributeValue(kVVSym_address, VVValue(VVSymbol(address)));
}
inline std::string addressOf(const VVObject& object) {
    VVValue value;
    object.instance()->getAttributeValue(kVVSym_address, value);
    return value.empty() ? std::string("<none>") : std::string(value[0].symbol().c_str());
}
/// Reads a boolean attribute.
inline bool flagOf(const VVObject& object, const char* attribute) {
    bool flag = false;
    object.instance()->getAttributeValue(VVSymbol(attribute), flag);
    return flag;
}

/// Sends "Send" with value; its code.
inline VVErr send(const VVObject& object, const VVValue& value) {
    VVValue ignored;
    return object.send(kVVSym_Send, value, ignored);
}

/// Registers observer on the attribute record of object.
inline void observe(const VVObject& object, VVSymbol attribute, const VVObject& observer) {
    VVAttribute* record = nullptr;
    ASSERT_EQ(object.instance()->findAttribute(attribute, &record), kVVErrNone);
    ASSERT_EQ(record->registerObserverForNotifications(observer), kVVErrNone);
}

/// A "callback" calling function with [baton].
inline VVObject makeCallback(VVCallbackFunction function, void* baton) {
    VVObject callback(VVSymbol("callback"));
    callback.instance()->setAttributeValue(kVVSym_function,
                                           VVValue(reinterpret_cast<void*>(function)));
    callback.instance()->setAttributeValue(kVVSym_baton, VVValue(baton));
    return callback;
}

/// A registered test class "MessageRecorder": its messages "value" and
/// "other" keep each input they get, in order.
class VVMessageRecorder : public VVObjectBase {
public:
    explicit VVMessageRecorder(const VVValue& arguments) : VVObjectBase(arguments) {
        registerMessage(kVVSym_value, &VVMessageRecorder::record);
        registerMessage(VVSymbol("other"), &VVMessageRecorder::record);
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new VVMessageRecorder(arguments);
    }
    static void registerClasses() {
        VVProbe::registerClasses();
        VVClassRegister(VVSymbol("MessageRecorder"), "test", &VVMessageRecorder::instantiate);
    }
    std::vector<VVValue> inputs;

private:
    VVErr record(const VVValue& input, VVValue&) {
        inputs.push_back(input);
        return kVVErrNone;
    }
};

/// A fixture with the local application "L" and its directory.
class VVRemoteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        VVStartDSPForTests(); // the audio classes the parameters' ramps build on
        VVStartModularForTests(ZELMIO_TEST_EXTENSIONS_DIR, &VVMessageRecorder::registerClasses);
    }
    void SetUp() override {
        VVValue output;
        ASSERT_EQ(manager().send(VVSymbol("ApplicationInstantiateLocal"), VVValue(VVSymbol("L")),
                                 output),
                  kVVErrNone);
        application = static_cast<VVObject>(output[0]);
    }
    void TearDown() override {
        release("L");
        application = VVObject();
    }
    /// The published manager as a handle.
    static VVObject manager() { return VVObject(VVModularApplicationManager); }
    static VVErr instantiateDistant(const char* name) {
        VVValue output;
        return manager().send(VVSymbol("ApplicationInstantiateDistant"), VVValue(VVSymbol(name)),
                              output);
    }
    static VVErr release(const char* name) {
        VVValue output;
        return manager().send(VVSymbol("ApplicationRelease"), VVValue(VVSymbol(name)), output);
    }
    static VVNodeDirectory* directoryOf(const char* name) {
        return VVModularApplicationManager->findApplicationDirectory(VVSymbol(name));
    }
    VVNodeDirectory& directory() { return *directoryOf("L"); }
    /// Registers object at address in the directory (the local one by default).
    static VVNode* registerAt(VVNodeDirectory& in, const char* address, const VVObject& object) {
        VVNode* created = nullptr;
        bool renamed = false;
        EXPECT_EQ(in.VVNodeCreate(VVAddress(address), object, nullptr, &created, &renamed),
                  kVVErrNone)
            << address;
        return created;
    }
    VVNode* registerAt(const char* address, const VVObject& object) {
        return registerAt(directory(), address, object);
    }
    /// A decimal parameter registered at address, holding value when given.
    VVObject addParameter(const char* address, const VVValue& value = VVValue()) {
        VVObject data(kVVSym_Data, VVValue(kVVSym_parameter));
        EXPECT_EQ(data.instance()->setAttributeValue(kVVSym_type, VVValue(VVSymbol("decimal"))),
                  kVVErrNone);
        if (!value.empty()) {
            EXPECT_EQ(command(data, value), kVVErrNone);
        }
        registerAt(address, data);
        return data;
    }
    static std::size_t cacheSize(const VVObject& object) {
        VVValue pointer;
        object.instance()->getAttributeValue(kVVSym_objectCache, pointer);
        return static_cast<VVList*>(pointer[0].pointer())->getSize();
    }

    /// The fixture's manager, published while it lives.
    VVObject ownManager{VVSymbol("ApplicationManager")};
    VVObject application;
};

/// The pairs a receiver reports to its two callbacks, as text: "address
/// <kinds>" per report.
class VVReportLog {
public:
    VVReportLog() : mAddress("notify"), mValue("notify") {}
    const VVObject& addressCallback() const { return mAddress.object(); }
    const VVObject& valueCallback() const { return mValue.object(); }
    /// The reports so far, "address value" each (a half that is missing
    /// shows as "-"), then forgets them.
    std::vector<std::string> take() {
        std::vector<std::string> lines;
        const std::size_t count = std::max(mAddress.received.size(), mValue.received.size());
        for (std::size_t i = 0; i < count; ++i) {
            std::string line = i < mAddress.received.size() ? describe(mAddress.received[i]) : "-";
            line += " | ";
            line += i < mValue.received.size() ? describe(mValue.received[i]) : "-";
            lines.push_back(line);
        }
        mAddress.received.clear();
        mValue.received.clear();
        return lines;
    }

private:
    VVRecorder mAddress;
    VVRecorder mValue;
};
