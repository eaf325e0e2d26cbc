/// Test helpers of the modular suites: the start-up, an observer that records
/// what it receives, and a probe class that records the messages it gets.
#pragma once

#include <string>
#include <vector>

#include "VVApplication.h"
#include "VVApplicationManager.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVModular.h"
#include "VVModularTestStart.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVValue.h"

/// A "callback" object that appends every value it receives (by default
/// through "notify") to received, object elements turned into pointer
/// elements holding the instance.
class VVRecorder {
public:
    explicit VVRecorder(const char* notification = "notify") : mCallback(VVSymbol("callback")) {
        VVObjectBase* callback = mCallback.instance();
        EXPECT_EQ(kVVErrNone,
                  callback->setAttributeValue(
                      VVSymbol("function"), VVValue(reinterpret_cast<void*>(&VVRecorder::record))));
        EXPECT_EQ(kVVErrNone, callback->setAttributeValue(VVSymbol("baton"),
                                                          VVValue(static_cast<void*>(this))));
        EXPECT_EQ(kVVErrNone, callback->setAttributeValue(VVSymbol("notification"),
                                                          VVValue(VVSymbol(notification))));
    }
    VVRecorder(const VVRecorder&) = delete;
    VVRecorder& operator=(const VVRecorder&) = delete;

    const VVObject& object() const { return mCallback; }
    std::vector<VVValue> received;

private:
    static VVErr record(const VVValue& baton, const VVValue& data) {
        // Objects are kept as plain pointers: a freeing notification carries
        // the dying object, whose handle must not outlive the call.
        VVValue kept;
        for (const VVElement& element : data)
            if (element.type() == kVVDataTypeObject)
                kept.append(static_cast<void*>(element.object()));
            else
                kept.push_back(element);
        static_cast<VVRecorder*>(baton[0].pointer())->received.push_back(kept);
        return kVVErrNone;
    }
    VVObject mCallback;
};

/// The probe's record of every message it received, "<tag> <message>".
inline std::vector<std::string>& probeEvents() {
    static std::vector<std::string> sEvents;
    return sEvents;
}

/// A registered test class: attributes "tag" (symbol), "priority" (int32)
/// and "rangeBounds" (value); messages "Init", "Command", "ping",
/// "AttributeCache" and "AttributeUncache", each recorded in probeEvents()
/// as "<tag> <message>" with the value kept in lastInput.
class VVProbe : public VVObjectBase {
public:
    explicit VVProbe(const VVValue& arguments) : VVObjectBase(arguments) {
        checkSetUp(registerAttribute(VVSymbol("tag"), kVVDataTypeSymbol, &tag));
        checkSetUp(registerAttribute(kVVSym_priority, kVVDataTypeInt32, &priority));
        checkSetUp(registerAttribute(VVSymbol("rangeBounds"), kVVDataTypeValue, &rangeBounds,
                                     &VVProbe::setRangeBounds));
        checkSetUp(registerMessage(VVSymbol("Init"), &VVProbe::init));
        checkSetUp(registerMessage(VVSymbol("Command"), &VVProbe::command));
        checkSetUp(registerMessage(VVSymbol("ping"), &VVProbe::ping));
        checkSetUp(registerMessage(VVSymbol("AttributeCache"), &VVProbe::cache));
        checkSetUp(registerMessage(VVSymbol("AttributeUncache"), &VVProbe::uncache));
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) { return new VVProbe(arguments); }
    /// Registers the probe as "Probe" and, while no library class has the
    /// name, as "Data".
    static void registerClasses() {
        EXPECT_EQ(kVVErrNone, VVClassRegister(VVSymbol("Probe"), "test", &VVProbe::instantiate));
        EXPECT_EQ(kVVErrNone, VVClassRegister(VVSymbol("Data"), "test", &VVProbe::instantiate));
    }
    /// A new probe of class className with the tag.
    static VVObject make(const char* tag, const char* className = "Probe") {
        VVObject object{VVSymbol(className)};
        EXPECT_EQ(kVVErrNone,
                  object.instance()->setAttributeValue(VVSymbol("tag"), VVValue(VVSymbol(tag))));
        return object;
    }

    VVSymbol tag;
    std::int32_t priority = 0;
    VVValue rangeBounds;
    VVValue lastInput;

private:
    VVErr note(const char* message, const VVValue& input) {
        probeEvents().push_back(std::string(tag.c_str()) + " " + message);
        lastInput = input;
        return kVVErrNone;
    }
    VVErr setRangeBounds(const VVValue& value) {
        rangeBounds = value;
        return kVVErrNone;
    }
    VVErr init(const VVValue& input, VVValue&) { return note("Init", input); }
    VVErr command(const VVValue& input, VVValue&) { return note("Command", input); }
    VVErr ping(const VVValue& input, VVValue&) { return note("ping", input); }
    VVErr cache(const VVValue& input, VVValue&) { return note("AttributeCache", input); }
    VVErr uncache(const VVValue& input, VVValue&) { return note("AttributeUncache", input); }
};

/// Starts the modular layer (once per process) and the probe classes.
/// The elements of a value, separated by blanks, each prefixed by its kind
/// ("f" float64, "i" int32, "u" uint32, "s" symbol, "?" any other), so a test
/// sees types as well as contents.
inline std::string describe(const VVValue& value) {
    std::string text;
    for (const VVElement& e : value) {
        if (!text.empty())
            text += ' ';
        switch (e.type()) {
        case kVVDataTypeFloat64:
            text += "f" + std::to_string(e.as<double>());
            break;
        case kVVDataTypeInt32:
            text += "i" + std::to_string(e.as<int>());
            break;
        case kVVDataTypeUInt32:
            text += "u" + std::to_string(e.as<unsigned>());
            break;
        case kVVDataTypeSymbol:
            text += "s" + std::string(e.symbol().c_str());
            break;
        default:
            text += "?";
        }
    }
    return text;
}

/// The application of an output [application].
inline VVApplication* applicationOf(const VVValue& output) {
    return output.empty() ? nullptr : dynamic_cast<VVApplication*>(output[0].object());
}
