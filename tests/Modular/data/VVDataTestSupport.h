/// Helpers of the data object suites: a data object whose host callback and
/// attribute observers all write to one log, in the order they are called,
/// and a text form of values that shows each element's kind.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "VVAttribute.h"
#include "VVData.h"
#include "VVGlobalsCache.h"
#include "VVModular.h"
#include "VVModularTestStart.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVValue.h"

/// The elements of value separated by blanks, each prefixed by its kind:
/// F float32, f float64, c int8, C uint8, h int16, H uint16, i int32,
/// u uint32, l int64, L uint64, b boolean, s symbol, p pointer, - none.
inline std::string kinds(const VVValue& value) {
    static constexpr char kPrefix[] = "-FfcChHiulLbs?p";
    std::ostringstream text;
    text.precision(10);
    bool first = true;
    for (const VVElement& e : value) {
        if (!first)
            text << ' ';
        first = false;
        const char prefix = e.type() < sizeof kPrefix - 1 ? kPrefix[e.type()] : '?';
        text << prefix;
        if (e.type() == kVVDataTypeSymbol)
            text << e.symbol().c_str();
        else if (e.isNumerical() || e.type() == kVVDataTypeBoolean)
            text << e.as<double>();
    }
    return text.str();
}

/// A data object with a host callback and observers writing to one log:
/// "host <kinds>" for the host, "<attribute> <kinds>" for an observer.
class VVDataProbe {
public:
    explicit VVDataProbe(const char* service = "parameter", const char* type = nullptr)
        : object(kVVSym_Data, VVValue(VVSymbol(service))) {
        VVObjectBase& data = *object.instance();
        EXPECT_EQ(kVVErrNone,
                  data.setAttributeValue(kVVSym_function,
                                         VVValue(reinterpret_cast<void*>(&VVDataProbe::host))));
        EXPECT_EQ(kVVErrNone,
                  data.setAttributeValue(kVVSym_baton, VVValue(static_cast<void*>(this))));
        observe("initialized");
        observe("value");
        if (type) {
            EXPECT_EQ(set("type", VVValue(VVSymbol(type))), kVVErrNone) << type;
        }
    }
    ~VVDataProbe() {
        // The observers go first: a data object released later (by a ramp
        // step, say) must not call into a probe that is gone.
        for (const auto& entry : mEntries)
            if (entry->record) {
                EXPECT_EQ(kVVErrNone,
                          entry->record->unregisterObserverForNotifications(entry->callback));
            }
    }
    VVDataProbe(const VVDataProbe&) = delete;
    VVDataProbe& operator=(const VVDataProbe&) = delete;

    VVData& data() { return *static_cast<VVData*>(object.instance()); }

    /// Logs what the observers of attribute receive.
    void observe(const char* attribute) {
        auto entry =
            std::make_unique<Entry>(Entry{this, attribute, VVObject(VVSymbol("callback"))});
        VVObjectBase* callback = entry->callback.instance();
        EXPECT_EQ(kVVErrNone,
                  callback->setAttributeValue(
                      kVVSym_function, VVValue(reinterpret_cast<void*>(&VVDataProbe::observed))));
        EXPECT_EQ(kVVErrNone, callback->setAttributeValue(
                                  kVVSym_baton, VVValue(static_cast<void*>(entry.get()))));
        ASSERT_EQ(object.instance()->findAttribute(VVSymbol(attribute), &entry->record), kVVErrNone)
            << attribute;
        EXPECT_EQ(kVVErrNone, entry->record->registerObserverForNotifications(entry->callback));
        mEntries.push_back(std::move(entry));
    }

    VVErr command(const VVValue& value) {
        VVValue output;
        return object.send(kVVSym_Command, value, output);
    }
    VVErr send(const char* message, const VVValue& value = VVValue()) {
        VVValue output;
        return object.send(VVSymbol(message), value, output);
    }
    VVErr set(const char* attribute, const VVValue& value) {
        return object.instance()->setAttributeValue(VVSymbol(attribute), value);
    }
    /// The attribute's kinds; "error <code>" when it cannot be read.
    std::string get(const char* attribute) {
        VVValue value;
        const VVErr err = object.instance()->getAttributeValue(VVSymbol(attribute), value);
        return err == kVVErrNone ? kinds(value) : "error " + std::to_string(err);
    }
    /// The log so far, emptied.
    std::vector<std::string> take() {
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }

    VVObject object;
    std::vector<std::string> log;
    /// Called by the host callback after it logged, when set.
    void (*onHost)(VVDataProbe& probe, const VVValue& value) = nullptr;

private:
    struct Entry {
        VVDataProbe* probe;
        std::string attribute;
        VVObject callback;
        VVAttribute* record = nullptr;
    };
    static VVErr host(const VVValue& baton, const VVValue& data) {
        auto* probe = static_cast<VVDataProbe*>(baton[0].pointer());
        probe->log.push_back("host " + kinds(data));
        if (probe->onHost)
            probe->onHost(*probe, data);
        return kVVErrNone;
    }
    static VVErr observed(const VVValue& baton, const VVValue& data) {
        auto* entry = static_cast<Entry*>(baton[0].pointer());
        entry->probe->log.push_back(entry->attribute + " " + kinds(data));
        return kVVErrNone;
    }
    std::vector<std::unique_ptr<Entry>> mEntries;
};

using Log = std::vector<std::string>;
